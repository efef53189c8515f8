#pragma once
// Model curves: a named space curve of a model ("with curve;"), placed by a
// symbolic position, evaluated through one data object of four kinds
// (coordinate expressions of p, a planar contour, space points joined by a
// B-spline, the same points joined by a cubic spline). The curve answers
// points and derivatives at a parameter, curvature, arc length and the
// nearest point to a given point; contacts and cylinders use it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "model/basic_element.h"

namespace qw {

class TCustomContinuum;
class TCustomGraphicObject;
class TCubicSpline3D;
class TEvaluatorList;
class TSymbolicPosition;

// the kind of a model curve (TCurveType of the curve element; the contour
// segment kinds own that name)
enum TModelCurveType : int32_t { ctExpression, ct2DPoints, ct3DPoints, ct3DSpline };

// point, first and second derivative with respect to the curve parameter
struct TCurveDerivs {
  TVector3 Point{0.0, 0.0, 0.0};
  TVector3 D1{0.0, 0.0, 0.0};
  TVector3 D2{0.0, 0.0, 0.0};
};

// the data object of a curve: evaluates the curve in its own frame
class TQWCurveData : public TBasicElement {
 public:
  explicit TQWCurveData(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  TBasicElement* Parent = nullptr;  // the owning curve
  virtual TModelCurveType Kind() const = 0;
  virtual double PMin() = 0;
  virtual double PMax() = 0;
  // prepares the evaluation
  virtual void Init() {}
  virtual TVector3 GetCurvePoint(double p) = 0;
  virtual void GetCurvePointsAndDerivs(bool first, bool second, double p, TCurveDerivs& d) = 0;
};

// x(p), y(p), z(p) as expressions over the model's identifiers
class TQWCurveExpression : public TQWCurveData {
 public:
  explicit TQWCurveExpression(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TQWCurveExpression() override;
  std::string fPMin;
  std::string fPMax = "1";
  std::unique_ptr<TEvaluatorList> EvaluatorList;
  double LocalP = 0.0;
  double nPMin = 0.0, nPMax = 1.0;
  std::string X, Y, Z;

  TModelCurveType Kind() const override { return ctExpression; }
  double PMin() override { return nPMin; }
  double PMax() override { return nPMax; }
  void Init() override;
  TVector3 GetCurvePoint(double p) override;
  void GetCurvePointsAndDerivs(bool first, bool second, double p, TCurveDerivs& d) override;
  void SetPMin(const std::string& text);
  void SetPMax(const std::string& text);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// a planar contour in the curve's x-y plane
class TQWCurve2DPoints : public TQWCurveData {
 public:
  explicit TQWCurve2DPoints(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TQWCurve2DPoints() override;
  std::unique_ptr<TCustomContinuum> Curve;

  TModelCurveType Kind() const override { return ct2DPoints; }
  double PMin() override;
  double PMax() override;
  TVector3 GetCurvePoint(double p) override;
  void GetCurvePointsAndDerivs(bool first, bool second, double p, TCurveDerivs& d) override;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// Space points as the control points of a B-spline of the given order over
// 0..1 (clamped at both ends; closed by wrapping when periodic).
class TPointsBSpline {
 public:
  TPointsBSpline(const std::vector<TVector3>& points, int32_t order, bool periodic);
  void Evaluate(double u, TCurveDerivs& d) const;

 private:
  std::vector<TVector3> fControl;
  std::vector<double> fKnots;
  int32_t fDegree = 0;
  double fT0 = 0.0, fScale = 1.0;  // knot parameter = fT0 + fScale * u
};

class TQWCurve3DPoints : public TQWCurveData {
 public:
  explicit TQWCurve3DPoints(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TQWCurve3DPoints() override;
  int32_t fOrder = 4;
  TOOList<TBasicElement> Points;  // TQW3DPoint items
  std::unique_ptr<TPointsBSpline> PointsCurve;
  bool Periodic = false;
  std::string fActualTypeRdWr = "curve3dpoints";

  TModelCurveType Kind() const override { return ct3DPoints; }
  double PMin() override { return 0.0; }
  double PMax() override { return 1.0; }
  void Init() override;
  TVector3 GetCurvePoint(double p) override;
  void GetCurvePointsAndDerivs(bool first, bool second, double p, TCurveDerivs& d) override;
  // keeps the order within 1 to 10
  void SetOrder(int32_t order);
  // the evaluated points in list order
  std::vector<TVector3> NumericPoints();
  // points from a text file: three numbers x y z or two numbers x y per line
  bool ReadFromTextFile(const std::string& fileName);
  // appends a point with numeric coordinates
  void AddPoint(const TVector3& p);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TQWCurve3DSpline : public TQWCurve3DPoints {
 public:
  explicit TQWCurve3DSpline(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TQWCurve3DSpline() override;
  std::unique_ptr<TCubicSpline3D> SplineCurve;
  double TN = 0.0;  // the spline's last parameter value

  TModelCurveType Kind() const override { return ct3DSpline; }
  void Init() override;
  TVector3 GetCurvePoint(double p) override;
  void GetCurvePointsAndDerivs(bool first, bool second, double p, TCurveDerivs& d) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// the largest number of points of a curve's images ("npointsgo")
inline constexpr int32_t kMaxCurveImagePoints = 100000;

class TQWCurve : public TVisualElement {
 public:
  const char* DefaultName() const override { return "Curve"; }
  explicit TQWCurve(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TQWCurve() override;
  TModelCurveType fCurveType = ctExpression;
  int32_t fNPointsGO = 500;
  double fCylinderRadius = 0.0;
  // arc-length table: parameters and cumulative chord lengths; empty: none
  std::vector<double> LengthP, LengthS;
  double fOldP = 1e200;
  std::unique_ptr<TQWCurveData> CurveData;
  std::unique_ptr<TSymbolicPosition> sPosition;
  double CurrentP = 0.0;
  bool LockedLeft = true, LockedRight = true;
  // the polyline and the tube images in the model frame; owned, none until made
  std::unique_ptr<TCustomGraphicObject> CurveGO;
  std::unique_ptr<TCustomGraphicObject> CylinderGO;

  TModelCurveType GetCurveType() const { return fCurveType; }
  void SetCurveType(TModelCurveType kind);
  void Init();
  double PMin();
  double PMax();
  TVector3 GetCurvePoint(double p);
  void GetCurvePointsAndDerivs(bool first, bool second, double p, TCurveDerivs& d);
  TVector3 GetStartPoint() { return GetCurvePoint(PMin()); }
  TVector3 GetEndPoint() { return GetCurvePoint(PMax()); }
  bool IsClosed();
  bool IsPeriodic();
  double CurvatureByP(double p);
  // curvature at n points from PMin to PMax
  void Curvature(std::vector<double>& values, int32_t n);
  double ApproximateLength(int32_t n);
  // builds the arc-length table; tolerance in percent
  void SpecifyHoleLength(double tolerance);
  double GetLength(double p);
  double TotalLength();
  void FreeLengthFunction();
  double PByLength(double s);
  void SetOldP(double p) { fOldP = p; }
  // nearest point of the curve to X (model frame); found: an inner point
  void GetNearestPoint(const TVector3& X, TVector3& point, bool& found);
  // local Newton search from p; slope: the known slope of (C - X).C'
  bool CalcNearestPointSmooth(const TVector3& X, double& p, double slope);
  // bisection on [a, b], fb the value at b
  bool CalcNearestPointNonSmooth(const TVector3& X, double a, double b, double fb, double& p);
  void SetNPointsGO(int32_t n);
  void SetCylinderRadius(double r);
  // the points of the polyline image, equally spaced in the parameter
  std::vector<TVector3> ImagePoints();
  // the image's points into a text file, one per line: x, y and z separated
  // by two blanks; false when the file cannot be written
  bool SaveAsText(const std::string& path);
  // the polyline image through ImagePoints: made when missing, remade in
  // place when rebuild is set; fewer than two points (or no graphics) leave
  // no image
  void CreateGO(bool rebuild);
  // the tube image of that radius (stored as the curve's tube radius) around
  // the same points, made and remade the same way; a radius of zero or less
  // leaves no tube
  void CreateCylinderGO(bool rebuild, double radius);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  void Save(std::vector<std::string>& lines) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void Draw() override {}
  void Refresh() override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;

 private:
  // the position applied to a point (and derivatives turned)
  void ToModel(TCurveDerivs& d, bool derivs);
  double NearestF(const TVector3& X, double p);
  // the global sampled search; CurrentP is set
  void GlobalNearest(const TVector3& X, TVector3& point, bool& found);
};

}  // namespace qw
