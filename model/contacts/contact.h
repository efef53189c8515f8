#pragma once
// Contact elements of a model ("with cfrc;"): a primitive of body 1 (points,
// a sphere, a circle, a point) pressing on a primitive of body 2 (a plane, a
// sphere, a surface z(x, y), a curve, a cylinder), with the parameters of
// the normal reaction, of sliding and of rolling friction. The element owns
// one data object whose class follows the contact kind.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "model/two_body_element.h"

namespace qw {

class TCustomContinuum;
class TEvaluatorList;
class TQWCurve;
class TSoilDataSet;

// contact kinds (the two-body element type of a contact)
enum TContactKind : int32_t {
  ckNoType = -1,
  ckPlanePoint = 0,
  ckPlaneSphere = 1,
  ckPlaneCircle = 2,
  ckSphereSphere = 3,
  ckZPoints = 4,
  ckZSphere = 5,
  ckZCircle = 6,
  ckPointCurve = 7,
  ckCylinderCircle = 8,
  ckPointSphere = 11,
  ckPointCylinder = 12,
};

// the keyword of a kind after "type=" ("" for the kinds without one)
std::string ContactKindKeyword(int32_t kind);

enum TContactFunctionType : int32_t { cftSmall, cftLarge };
enum TNormalDirection : int32_t { ndCircle, ndSurface };

// surface function kinds
constexpr int32_t kZFunctionExpression = 7;
constexpr int32_t kZFunctionExternal = 8;
constexpr int32_t kZFunctionPolyGO = 18;

// the parameters common to every contact kind
class TBasicContact : public TBasicElement {
 public:
  explicit TBasicContact(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  TBiLinkElement* Parent = nullptr;  // the contact element, not owned
  std::string f = "0.25";
  std::string F0 = "0.3";
  std::string cStiff = "1E6";
  std::string cDiss = "1e4";
  std::string kRoll;
  std::string kSpin;
  std::string V_Stribeck = "0";
  std::string FormFactor = "1";
  std::string DissFactor = "0";
  std::string vStar = "0.01";

  void SetParent(TBiLinkElement* element) { Parent = element; }
  // a text evaluated in the owner model's identifiers
  double Value(const std::string& text) const;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  // reads an expression key into target; true when the key was taken
  bool ReadExpression(const std::string& value, std::string& target, int32_t& errorCode);
  void AddError(TProblemList& errors, const std::string& kindText, TBasicElement* tag, int32_t message,
                bool warning = false);
};

// a plane of body 2 (of body 1 for a fitted points contact)
class TPlaneContact : public TBasicContact {
 public:
  explicit TPlaneContact(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::array<std::string, 3> fPlanePoint;
  TVector3 fPlaneNormal{0.0, 0.0, 1.0};
  bool FUnlimitedPlane = true;
  TVector3 nPlanePoint{0.0, 0.0, 0.0};
  std::string minX, maxX;

  std::string GetPlanePointExpression(int32_t i) const { return fPlanePoint.at(static_cast<size_t>(i - 1)); }
  void SetPlanePointExpression(int32_t i, const std::string& text);
  const TVector3& PlaneNormal() const { return fPlaneNormal; }
  void SetPlaneNormal(const TVector3& n) { fPlaneNormal = n; }
  bool UnlimitedPlane() const { return FUnlimitedPlane; }
  void SetUnlimitedPlane(bool value);
  // the normal arrow placed on the plane's body: false without one
  bool AnimatedNormal(TVector3& position, TVector3& vector);
  virtual TBody* BodyForNormalCalc();
  // the rotation that turns the z axis into the plane normal
  virtual void AMatrix(TMatrix3& A);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
};

class TContPlaneSphere : public TPlaneContact {
 public:
  explicit TContPlaneSphere(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::array<std::string, 3> fCenterPoint{"0", "0", "0"};
  std::string fRadius = "0.5";
  TVector3 nCenterPoint{0.0, 0.0, 0.0};
  double nRadius = 0.5;

  std::string GetSphereExpression(int32_t i) const { return fCenterPoint.at(static_cast<size_t>(i - 1)); }
  void SetSphereExpression(int32_t i, const std::string& text);
  void SetRadius(const std::string& text);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TContPlaneCircle : public TContPlaneSphere {
 public:
  explicit TContPlaneCircle(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  TVector3 fCircleNormal{1.0, 0.0, 0.0};
  void SetCircleNormal(const TVector3& n) { fCircleNormal = n; }
  // the normal arrow placed at the circle of body 1: false without one
  bool CircleAnimatedNormal(TVector3& position, TVector3& vector);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TContCylinderCircle : public TContPlaneCircle {
 public:
  explicit TContCylinderCircle(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::string fCylinderRadius = "0.5";
  double nCylinderRadius = 0.5;
  TQWCurve* AxisCurve = nullptr;  // not owned
  bool Visible = true;
  void SetCylinderRadius(const std::string& text);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TContSphereSphere : public TBasicContact {
 public:
  explicit TContSphereSphere(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::array<std::string, 3> fCenterPoint1{"0", "0", "0"}, fCenterPoint2{"0", "0", "0"};
  std::string fRadius1 = "0.5", fRadius2 = "0.5";
  TVector3 nCenterPoint1{0.0, 0.0, 0.0}, nCenterPoint2{0.0, 0.0, 0.0};
  double nRadius1 = 0.5, nRadius2 = 0.5;
  bool InternalContact = false;

  void SetCenter1Expression(int32_t i, const std::string& text);
  void SetCenter2Expression(int32_t i, const std::string& text);
  void SetRadius1(const std::string& text);
  void SetRadius2(const std::string& text);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// the surface z(p1, p2) of the Z-surface contacts: an expression, an
// external function or a graphic object of the model
struct TZSurface {
  TZSurface();
  ~TZSurface();
  std::string fContactFunction;
  int32_t FFunctionDescription = kZFunctionExpression;
  int32_t fPolyGOIndex = -1;
  TContactFunctionType ContactFunctionType = cftSmall;
  double CurrentP1 = 0.0, CurrentP2 = 0.0;
  std::unique_ptr<TEvaluatorList> EvaluatorList;

  // a new kind empties the function text
  void SetFunctionDescription(int32_t value);
  // an index outside the model's graphic objects is -1
  void SetPolyGOIndex(TQWCustomObject* model, int32_t index);
  // z, dz/dp1 and dz/dp2 as three formulas; false when they cannot be formed
  bool InitRapidParser(TQWCustomObject* model);
  // the keys "functiontype", "z(x,y)", "functionname", "polygoindex"
  bool ReadParameter(TQWCustomObject* model, const std::string& name, const std::string& value, int32_t& errorCode);
  void Save(std::vector<std::string>& lines) const;
  void Assign(const TZSurface& source);
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName);
  // the checks of the surface: the message numbers and whether each is a warning
  void Verify(TQWCustomObject* model, TBasicElement* data, std::vector<std::pair<int32_t, bool>>& findings);
};

class TZContact : public TBasicContact {
 public:
  explicit TZContact(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  TZSurface Surface;
  TNormalDirection fNormalDirection = ndSurface;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
};

class TContZSphere : public TZContact {
 public:
  explicit TContZSphere(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::array<std::string, 3> fCenterPoint{"0", "0", "0"};
  std::string fRadius = "0.5";
  TVector3 nCenterPoint{0.0, 0.0, 0.0};
  double nRadius = 0.5;
  void SetSphereExpression(int32_t i, const std::string& text);
  void SetRadius(const std::string& text);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TContZCircle : public TContZSphere {
 public:
  explicit TContZCircle(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  TVector3 fCircleNormal{1.0, 0.0, 0.0};
  void SetCircleNormal(const TVector3& n) { fCircleNormal = n; }

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// a point of body 1
class TContPoint : public TBasicContact {
 public:
  explicit TContPoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::array<std::string, 3> fPoint{"0", "0", "0"};
  TVector3 nPoint{0.0, 0.0, 0.0};
  void SetPointExpression(int32_t i, const std::string& text);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
};

class TContPointCurve : public TContPoint {
 public:
  explicit TContPointCurve(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  TQWCurve* Curve = nullptr;  // not owned
  bool Visible = true;
  bool DisableIfOut = false;
  // the nearest curve point to the point of body 1, in body 2's frame
  bool GetCurvePointAndDistance(TVector3& X, double& d);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TContPointSphere : public TContPoint {
 public:
  explicit TContPointSphere(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  std::array<std::string, 3> fCenterPoint{"0", "0", "0"};
  std::string fRadius = "0.5";
  TVector3 nCenterPoint{0.0, 0.0, 0.0};
  double nRadius = 0.5;
  void SetRadius(const std::string& text);
  // the sphere as "sx", "sy", "sz", "sr" after the point
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TContPointCylinder : public TContPointSphere {
 public:
  explicit TContPointCylinder(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  TVector3 cAxis{0.0, 0.0, 1.0};
  // the axis as "cax", "cay", "caz" after the sphere
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// points of body 1 on a plane, possibly limited, one- or two-sided,
// locking, with a clearance; with close contact the plane is fitted to the points
class TContPlanePoint : public TPlaneContact {
 public:
  explicit TContPlanePoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TContPlanePoint() override;
  bool fCloseContact = false;
  bool fAutoNormal = false;
  std::vector<TVector3> PolyLimits;
  bool fLockingContact = false;
  std::string fPLimitXMin = "-0.5", fPLimitYMin = "-0.5";
  std::string fPCircleX, fPCircleY, fPCircleR = "1";
  std::string fPLimitXMax = "0.5", fPLimitYMax = "0.5";
  TOOList<TBasicElement> Points;  // TQW3DPoint items in body 1's frame
  std::string Clearance;
  std::array<std::string, 3> NormalDeviation;
  double LimitAngle = 0.0;  // radians
  bool Unilateral = true;
  std::unique_ptr<TCustomContinuum> PlaneFigure;
  std::unique_ptr<TCustomContinuum> Rectangle;
  int32_t CurveType = 0;  // 0 rectangle, 1 closed curve, 2 circle
  TVector3 CenterPoint{0.0, 0.0, 0.0};
  double Radius = 0.0;
  // deformable soil under the points ("groundcontact=soil;"): the patch of
  // each point ("patchsize", "patcharea") and the soil's parameters
  // ("soil_n", "soil_kc", ... in the order of kSoilKeys), each kept as the
  // text it was read from; an empty text leaves the soil's default
  bool SoilGround = false;
  std::string PatchSize, PatchArea;
  static constexpr int32_t kSoilCount = 8;
  static const char* const kSoilKeys[kSoilCount];
  std::array<std::string, kSoilCount> SoilValues;
  // the model's soil parameter set the soil takes ("soildata"); with one
  // chosen the contact's own soil_* numbers are not used
  std::string SoilDataName;
  // the chosen set in the contact's model (or the models that own it), or null
  TSoilDataSet* ChosenSoilData() const;

  bool CloseContact() const { return fCloseContact; }
  virtual void SetCloseContact(bool value) { fCloseContact = value; }
  bool AutoNormal() const { return fAutoNormal; }
  void SetAutoNormal(bool value) { fAutoNormal = value; }
  bool LockingContact() const { return fLockingContact; }
  void SetLockingContact(bool value);
  // the limit setters store the text and refresh
  void SetPLimitXMin(const std::string& t);
  void SetPLimitXMax(const std::string& t);
  void SetPLimitYMin(const std::string& t);
  void SetPLimitYMax(const std::string& t);
  void SetPCircleX(const std::string& t);
  void SetPCircleY(const std::string& t);
  void SetPCircleR(const std::string& t);
  // fits the plane to the points
  void CalcCloseContact();
  // appends the points of a brace list of quoted coordinate expressions
  void ReadPoints(const std::string& text, int32_t& errorCode);
  // appends a point with numeric coordinates
  void AddPoint(const TVector3& p);
  TVector3 NumericPoint(int32_t i);  // 0-based
  TBody* BodyForNormalCalc() override;
  void AMatrix(TMatrix3& A) override;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

class TContZPoints : public TContPlanePoint {
 public:
  explicit TContZPoints(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  TZSurface Surface;
  std::string fContactMaterialForZSurface, fContactMaterialForPoints;
  bool fContactMaterialsWasChanged = false;

  void SetCloseContact(bool value) override;
  void SetContactMaterialForZSurface(const std::string& name);
  void SetContactMaterialForPoints(const std::string& name);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// the contact element
class TContFrc : public TBiLinkElement {
 public:
  const char* DefaultName() const override { return "Contact"; }
  const char* ComponentFileExt() const override { return "cfrc"; }
  explicit TContFrc(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TContFrc() override;
  std::unique_ptr<TBasicContact> CFrcData;
  bool ReverseBodySequence = false;
  bool SteadyChecked = true, SteadySticking = true;

  void SetElementType(int32_t kind) override;
  // a curve of the model goes: the data forget it
  void CurveDeleted(TBasicElement* curve);
  // the model's graphic object at index goes: a surface index after it moves down, its own becomes -1
  void GODeleted(int32_t index);

  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void SetName(const std::string& name) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void RefreshFromDrop() override;
  void Refresh() override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// the data object of a contact element of that kind: null for other kinds
std::unique_ptr<TBasicContact> CreateContactData(int32_t kind, TQWCustomObject* model);

}  // namespace qw
