#pragma once
// The data objects of the special force kinds: gear pair, chain drive and
// rack and pinion (teeth), combined friction, cam and follower, coil spring
// (a linear force element of its own) and bushing. Each keeps a back
// reference to its special force, through which it reaches the bodies and
// attachment points; the run-time forces read their fields.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "model/basic_element.h"
#include "model/custom_object.h"
#include "model/graphic_object_base.h"
#include "model/forces/linear_force.h"

namespace qw {

class TBiLinkElement;
class TCustomContinuum;
class TScalarForce;
class TSymbolicPosition;
class TQWMBSObject;

// a visible drawn vector on the program's shared arrow image
std::unique_ptr<TAVector> NewSharedArrow();

// ---------------------------------------------------------------- gear pair

class TGearingFRC : public TBasicElement {
 public:
  explicit TGearingFRC(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TGearingFRC() override;

  TBiLinkElement* fParent = nullptr;
  double PointsDistance = 0;
  double alpha10 = 0, alpha20 = 0, alpha10h = 0, alpha20h = 0;
  int32_t Z1 = 0, Z2 = 0;
  double nGearRatio = 0;
  TMatrix3 Ac10, Ac20;
  bool Plane = false;
  TVector3 Normal{0.0, 0.0, 0.0};
  TVector3 ro1c{0.0, 0.0, 0.0}, ro2c{0.0, 0.0, 0.0}, ro1ch{0.0, 0.0, 0.0}, ro2ch{0.0, 0.0, 0.0};
  std::array<double, 2> Radii{0.0, 0.0};
  std::array<int32_t, 2> ZGear{0, 0};
  std::array<TVector3, 2> Vectors;
  std::string GearRatio = "1";
  std::string Clearance = "0";
  std::string cStiffness = "1.0e6";
  std::string cDamping = "1.0e4";
  bool ExternalGearing = true;
  bool ConeGearing = false;
  std::string FrictionAngle = "3";
  std::string GearAngle = "22.767";
  std::array<int32_t, 2> GearComponentIndex{0, 0};
  TObjectDragType ObjectDragType = odtSimpleElement;
  std::unique_ptr<TAVector> NormalImage;  // the drawn axis of an end

  // the axis of end 1 or 2 drawn at its attachment point; null without that
  // end's body or for the external body
  TAVector* GetNormalImage(int32_t end);

  // pitch radii from the body positions and the gear ratio
  void ComputeRadii();
  // mesh directions for the drag solver; true
  bool InitMeshGeometry();
  // the gear bodies and joints of a dropped component from two picks
  void ComputeFromDrop(TBasicElement* e1, TBasicElement* e2);
  // tooth counts, radii, image sizes and masses into the component
  void CorrectFromDrop();

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  bool Complete() override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
  // the global centres, axes and body orientations; false without both bodies
  bool MeshFrame(TVector3& p1, TVector3& p2, TVector3& e1, TVector3& e2, TMatrix3& a1, TMatrix3& a2);
  void SaveGearLines(std::vector<std::string>& lines);
};

// ---------------------------------------------------------------- chain drive

// GearRatio and Clearance hold the two sprocket radii
class TChainGearFrc : public TGearingFRC {
 public:
  explicit TChainGearFrc(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  TVector3 LocalEX{0.0, 0.0, 0.0}, LocalEY{0.0, 0.0, 0.0}, LocalEZ{0.0, 0.0, 0.0};
  double r12 = 0;
  double Alpha = 0;  // radians
  TVector3 eF1{0.0, 0.0, 0.0}, eF2{0.0, 0.0, 0.0};
  bool Visible = true;

  // the gear pair's test; the sprocket radii stay as they are
  bool Complete() override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// ---------------------------------------------------------------- rack and pinion

class TRackPinionForce : public TBasicElement {
 public:
  explicit TRackPinionForce(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TRackPinionForce() override;

  TBiLinkElement* fParent = nullptr;
  std::string PinionRadius = "0.1";
  std::array<TVector3, 2> Vectors;
  std::string Clearance = "0";
  std::string cStiffness = "1.0e6";
  std::string cDamping = "1.0e4";
  std::string FrictionAngle = "3";
  std::string GearAngle = "22.767";
  std::string SectorAngle1 = "0";
  std::string SectorAngle2 = "0";
  std::unique_ptr<TAVector> NormalImage;  // the drawn axis of an end

  double PinionRadiusValue();
  // the pinion axis (end 1) or rack direction (end 2) at its attachment
  // point; null without that end's body or for the external body
  TAVector* GetNormalImage(int32_t end);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// ---------------------------------------------------------------- combined friction

class TComboFriction : public TBasicElement {
 public:
  explicit TComboFriction(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TComboFriction() override;

  TBiLinkElement* fParent = nullptr;
  std::array<TVector3, 2> Normal;
  std::string f = "0.25";
  std::string F0 = "0.3";
  std::string cStiffness = "1.0e6";
  std::string cDamping = "1.0e4";
  bool Unilateral = false;
  bool FictitiousBody = false;
  std::unique_ptr<TScalarForce> ScalarForce;  // the normal force law
  bool Flat = false;
  bool ClearancePresented = false;
  std::string ClearanceXMin = "-1";
  bool ClearanceForFictBody = false;
  bool ContactPointSecondBody = true;
  std::string ClearanceYMin = "-1";
  std::string ClearanceXMax = "1";
  std::string ClearanceYMax = "1";
  std::string ClearanceStiff = "1.0e6";
  std::string ClearanceDiss = "1.0e4";
  std::string fLMax = "1";
  double nLMax = 1;
  bool FirstBodySC = true;
  std::unique_ptr<TAVector> NormalImage;  // the drawn normal of an end

  // the contact normal at point 1 (end 1) or at point 2 projected onto the
  // normal line through point 1 (end 2); null without body 1 or normal
  TAVector* GetNormalImage(int32_t end);
  void SetLMax(const std::string& text);
  bool ClearanceApplies() const { return Flat && FictitiousBody; }
  // (P2 - P1) along the normal; -1 when it cannot be formed
  double CurrentNormalDistance();
  void AddScalarFrc(const std::string& name, TNamedList& list);

  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// ---------------------------------------------------------------- cam

enum TPistonType : int32_t { pistonRoller, pistonPoint, pistonPlane };

class TCamForce : public TBasicElement {
 public:
  explicit TCamForce(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TCamForce() override;

  TBiLinkElement* fParent = nullptr;
  TPistonType fPistonType = pistonPlane;
  std::string fRadius = "0.05";
  double fCamAngle = 0;
  TMatrix3 A01Cam;
  double nRadius = 0.05;
  std::string f = "0.25";
  std::string F0 = "0.3";
  std::string cStiffness = "1.0e6";
  std::string cDamping = "1.0e4";
  bool Unilateral = true;
  std::array<TVector3, 2> Normal;
  std::unique_ptr<TCustomContinuum> CamProfile;
  bool CamProfileFromBodyGo = true;
  // the profile element of body 1's image, as its index among the elements
  // that can serve as a profile (an index, not a pointer: a copy or a
  // deleted image element can never leave a dangling reference); -1 none
  int32_t ProfileIndex = -1;
  bool RollingType = false;
  std::unique_ptr<TAVector> NormalImage;  // the drawn direction of an end

  // the cam normal (end 1) or follower normal (end 2) at its attachment
  // point; null without that end's body or for the external body
  TAVector* GetNormalImage(int32_t end);
  void SetPistonType(TPistonType kind) { fPistonType = kind; }
  void SetRadius(const std::string& text);
  void SetCamAngle(double degrees);
  void SetProfileIndex(int32_t i) { ProfileIndex = i < 0 ? -1 : i; }
  // the chosen profile element, re-validated against body 1's image: -1 (and
  // cleared) when the element is gone or there is no body 1 or image; kept
  // as stored while the image's elements cannot be told
  int32_t GetProfileIndex();
  // profile frame: the chosen profile element's section frame in body 1's
  // image, else attachment point 1 and A01Cam; in body 1's frame or, with
  // global, in the model frame
  void ProfilePosition(TVector3& position, TMatrix3& orientation, bool global);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// ---------------------------------------------------------------- coil spring

enum TSpringType : int32_t { smtBeam, smtExperiment };

class TSpringFrc : public TLFrc {
 public:
  explicit TSpringFrc(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TSpringFrc() override;

  TBiLinkElement* fParent = nullptr;
  std::string fHeight = "1";
  int32_t fElementAxis = 4;
  TSpringType fSpringType = smtBeam;
  std::string E = "2e+11";
  std::string Mu = "0.3";
  std::string Radius = "0.15";
  std::string diameter = "0.05";
  std::string NumOfCoil = "10";
  double sE = 0, sMu = 0, sHeight = 0, sHeight0 = 0, sZ0 = 0, sRadius = 0, sdiameter = 0, sNumOfCoil = 0;
  std::string Cs, Cl, CPhi, Ca;
  double SCs = 0, SCl = 0, SCPhi = 0, SCa = 0;
  TVector3 ElementVector{0.0, 0.0, 1.0};
  std::array<std::unique_ptr<TCustomContinuum>, 4> StiffnessCurves;

  void SetHeight(const std::string& text);
  void SetElementAxis(int32_t i);
  void SetSpringType(TSpringType kind) { fSpringType = kind; }
  bool IsBeamModel() const { return fSpringType == smtBeam; }
  // binds the spring to its special force and refreshes
  void AttachTo(TBiLinkElement* parent);
  // the four stiffnesses of the coil as an equivalent beam of length h
  void ComputeByEquivalentBeam(double h);
  // the same stiffnesses without storing them (the run keeps its own)
  void EquivalentBeam(double h, double& cs, double& cl, double& cphi, double& ca) const;

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void Refresh() override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// ---------------------------------------------------------------- bushing

enum TBushingType : int32_t { btLinear, btPoints, btGeneral };

class TBushingForce : public TBasicElement {
 public:
  explicit TBushingForce(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBushingForce() override;

  int32_t PosIndex = 1;
  int32_t ForceIndex = 0;
  TBushingType fBushingType = btLinear;
  bool OldStyle = false;
  TBiLinkElement* Parent = nullptr;
  std::array<std::unique_ptr<TSymbolicPosition>, 2> sPosition;
  std::array<std::string, 12> BushingParameters;
  std::array<std::unique_ptr<TCustomContinuum>, 6> StiffnessCurves;
  std::array<bool, 6> Blocked{true, true, true, true, true, true};
  std::array<std::string, 3> Offset, OffsetA, F0, M0;
  std::array<std::unique_ptr<TScalarForce>, 6> GeneralForces;

  int32_t DataCount() const;
  std::string GetParameterExpression(int32_t i);
  void SetParameterExpression(int32_t i, const std::string& text);
  std::string GetParameterName(int32_t i) const;
  void SetBushingType(TBushingType kind) { fBushingType = kind; }
  // the holder that the next nested law block fills; null after the sixth
  TScalarForce* NextGeneralForce();

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
  // the field behind parameter i of the current kind; null outside the table
  std::string* ParameterField(int32_t i);
};

}  // namespace qw
