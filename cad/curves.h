#pragma once
// CAD edges and their curve parameters: straight segments, circles,
// ellipses, arcs, NURBS curves, natural cubic splines through points,
// polylines and splines with given tangents, each with its text and its
// evaluation at the normalised parameter t in [0, 1].
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/surfaces.h"
#include "foundation/vector3.h"
#include "modeltext/read_write_element.h"

namespace qw {

class T3DCurve;

// curve kinds of an edge
enum : int32_t {
  ckStraight = 0, ckArc = 1, ckCircle = 2, ckEllipse = 3, ckNurbs = 4, ckCSpline = 5, ckPointSet = 6, ckProeSpline = 7,
};

class T3DCurveParam : public T3DData {
 public:
  using T3DData::T3DData;
  int32_t fNDrawPoints = 0;
  std::vector<TVector3> dPoints;  // drawing points
  double TMin = 0.0, TMax = 0.0;
  int32_t Mirror = -1;            // 1, 2, 3: the coordinate whose sign is reversed

  TVector3 EndPoint() { return GetPoint(1.0); }
  TVector3 StartPoint() { return GetPoint(0.0); }
  virtual int32_t DrawPointCount() { return fNDrawPoints; }
  virtual TVector3 GetPoint(double t) { return {0.0, 0.0, 0.0}; }
  virtual void ComputePoints(double scale);
  virtual void Assign(const T3DCurveParam& other);
  void MirrorReflect(int32_t axis) { Mirror = axis == Mirror ? -1 : axis; }
  // copies the range of the edge that owns the parameters
  void Init() override;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;

 protected:
  void ApplyMirror(TVector3& p) const;
};

class TLineParam : public T3DCurveParam {
 public:
  explicit TLineParam(TReadWriteElement* owner = nullptr) : T3DCurveParam(owner) { fNDrawPoints = 2; }
  TVector3 r0{0.0, 0.0, 0.0}, r1{0.0, 0.0, 0.0};
  int32_t ValueCount() const override { return 6; }
  double GetValue(int32_t i) const override;
  void SetValue(int32_t i, double value) override;
  TVector3 GetPoint(double t) override;
  void Assign(const T3DCurveParam& other) override;
};

// origin R and turn A01 (row by row) of circles, ellipses and arcs
class TPlacementData : public T3DCurveParam {
 public:
  using T3DCurveParam::T3DCurveParam;
  TVector3 R{0.0, 0.0, 0.0};
  TMatrix3 A01;
  int32_t ValueCount() const override { return 12; }
  double GetValue(int32_t i) const override;
  void SetValue(int32_t i, double value) override;
  void Assign(const T3DCurveParam& other) override;
  TVector3 Place(const TVector3& q) const;
};

class TCircleParam : public TPlacementData {
 public:
  explicit TCircleParam(TReadWriteElement* owner = nullptr) : TPlacementData(owner) { fNDrawPoints = 51; }
  double Radius = 0.0;
  int32_t ValueCount() const override { return 13; }
  double GetValue(int32_t i) const override;
  void SetValue(int32_t i, double value) override;
  TVector3 GetPoint(double t) override;
  void Assign(const T3DCurveParam& other) override;
};

class TEllipseParam : public TCircleParam {
 public:
  using TCircleParam::TCircleParam;
  double Radius2 = 0.0;
  int32_t ValueCount() const override { return 14; }
  double GetValue(int32_t i) const override;
  void SetValue(int32_t i, double value) override;
  TVector3 GetPoint(double t) override;
  void Assign(const T3DCurveParam& other) override;
};

// an arc over the range TMin..TMax (radians); Radius2 holds the sweep in degrees
class TArcParam : public TEllipseParam {
 public:
  using TEllipseParam::TEllipseParam;
  TVector3 GetPoint(double t) override;
  void Init() override;
};

// the highest "degree" (the curve's order) a CAD text may give; its basis
// table grows with the square of it
constexpr int32_t kMaxNurbsOrder = 32;

class TNurbsParam : public T3DCurveParam {
 public:
  explicit TNurbsParam(TReadWriteElement* owner = nullptr) : T3DCurveParam(owner) {}
  int32_t nPoints = 0;
  int32_t Order = 0;  // degree + 1
  double UMin = 0.0, UMax = 0.0;
  int32_t Iposition = 0;
  std::vector<TVector3> Points, dPointsWork, ddPoints;
  std::vector<double> Weights, KnotVector;
  std::vector<std::vector<double>> N;
  int32_t Degree = 0;
  bool Closed = false, Periodic = false, SldWorksType = false;
  bool NurbsKey = true;

  int32_t ValueCount() const override { return 4 * static_cast<int32_t>(Points.size()); }
  double GetValue(int32_t i) const override;
  void SetValueCount(int32_t n) override;
  void SetValue(int32_t i, double value) override;
  void Init() override;
  int32_t DrawPointCount() override { return fNDrawPoints; }
  TVector3 GetPoint(double t) override;
  void Assign(const T3DCurveParam& other) override;
  // the point and, when wanted, the first and second derivatives by t
  void GetPointAndDeriv(bool wantFirst, bool wantSecond, TVector3& second, TVector3& first, TVector3& point, double t);
  // a curve through the points as control points, all weights 1
  void FromPointList(const std::vector<TVector3>& points, int32_t order, bool closed);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;

 private:
  void CorrectClosed();
  void ComputeN(double u);
  double Knot(int32_t i) const;
  int32_t Wrap(int32_t j) const { return nPoints > 0 && j >= nPoints ? j - nPoints : j; }
};

class TPointSetParam : public T3DCurveParam {
 public:
  using T3DCurveParam::T3DCurveParam;
  int32_t nPoints = 0;
  std::vector<TVector3> Points;
  bool VerticesOnly = false;
  int32_t ValueCount() const override { return 3 * static_cast<int32_t>(Points.size()); }
  double GetValue(int32_t i) const override;
  void SetValueCount(int32_t n) override;
  void SetValue(int32_t i, double value) override;
  void Init() override;
  int32_t DrawPointCount() override { return nPoints; }
  TVector3 GetPoint(double t) override;
  void ComputePoints(double scale) override;
  void Assign(const T3DCurveParam& other) override;
};

// segment record of a cubic: a + b u + c u^2 + d u^3
struct TCubicSegment {
  double a = 0, b = 0, c = 0, d = 0;
};

class TCSplineParam : public TPointSetParam {
 public:
  using TPointSetParam::TPointSetParam;
  std::array<std::vector<TCubicSegment>, 3> Segments;  // x, y, z
  int32_t DrawPointCount() override { return 10 * nPoints; }
  void Init() override;
  TVector3 GetPoint(double t) override;
  void Assign(const T3DCurveParam& other) override;
  virtual void ComputeCoefficients();
};

class TProeSplineParam : public TCSplineParam {
 public:
  using TCSplineParam::TCSplineParam;
  std::vector<double> fParams;
  std::vector<TVector3> Tangs;
  int32_t ValueCount() const override { return static_cast<int32_t>(fParams.size()); }
  double GetValue(int32_t i) const override;
  void SetValueCount(int32_t n) override;
  void SetValue(int32_t i, double value) override;
  void Init() override;
  TVector3 GetPoint(double t) override;
  void Assign(const T3DCurveParam& other) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
};

class T3DCurve : public TReadWriteElement {
 public:
  explicit T3DCurve(TReadWriteElement* owner = nullptr) : TReadWriteElement(owner) {}
  ~T3DCurve() override;

  int32_t fCurveType = -1;
  double TMin = 0.0, TMax = 0.0;
  std::unique_ptr<T3DCurveParam> CurveParam;
  int32_t iVertex1 = 0, iVertex2 = 0;
  bool Visible = true;

  void SetCurveType(int32_t code);
  std::string TypeName() const;
  static int32_t TypeByName(const std::string& name);
  void Assign(const T3DCurve& source);
  void MirrorReflect(int32_t axis) {
    if (CurveParam) CurveParam->MirrorReflect(axis);
  }
  bool EqualTo(const T3DCurve& other) const;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  void Save(std::vector<std::string>& lines) override;
};

}  // namespace qw
