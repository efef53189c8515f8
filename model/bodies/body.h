#pragma once
// A rigid body of a model: mass data, points, frames and vectors, an image,
// an optional contact surface and an optional body joint to the ground.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "model/basic_element.h"
#include "model/bodies/points.h"
#include "model/bodies/rigid_body_data.h"

namespace qw {

class TCustomGraphicObject;
class TBody;

enum TbdType : int32_t { bdNoType, bdGeneral, bdRWSimple, bdRWHyrostat, bdRWRight };
enum TContactManifoldType : int32_t { cmPolyhedron, cmZSurface };

// one joint coordinate of a drag chain: its value, read and written
struct TDragCoordinate {
  std::function<double()> Get;
  std::function<void(double value)> Set;
};

// one group of result variables: its caption and the captions of its items
struct TResultVariableGroup {
  std::string Caption;
  std::vector<std::string> Items;
};

// a point of the body frame in the model frame (the drawing hook of the input mode)
void BodyPointToGlobal(TBody* body, const TVector3& point, TVector3& global);

class TBody : public TVisualElement {
 public:
  const char* ComponentFileExt() const override { return "bdy"; }
  // (first: it fills the end of the element)
  int32_t fContactGoIndex = -1;

 private:
  // the fields of a drag under way, in a record made on their first change
  // (a body read or built holds none)
  struct TDragFields {
    TVector3 StartPoint{0.0, 0.0, 0.0};
    std::function<TVector3(const TVector3& point)> onCalcNearestPosition;
    std::vector<double> StartValues;
  };
  TDragFields& DragFields();
  std::unique_ptr<TDragFields> fDrag;

 public:
  explicit TBody(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBody() override;

  // joint coordinates and joints of the drag chain, while a drag is prepared
  std::unique_ptr<std::vector<TDragCoordinate>> CoorList;
  std::unique_ptr<std::vector<TBasicElement*>> JntList;

  TVector3 Position{0.0, 0.0, 0.0};
  TMatrix3 Orientation;
  TVector3 Position0{0.0, 0.0, 0.0};
  TMatrix3 Orientation0;
  TCustomGraphicObject* BodyGO = nullptr;  // not owned
  // the tree joint that places the body, set by the kinematic tree
  TBasicElement* AdjustedJoint = nullptr;
  // the placement down the tree that placed the body last (its number)
  uint64_t PlacedMark = 0;
  // the tree search that numbered the body last (its number), and the body's
  // first position in that search's body list (TreeIndex)
  uint64_t TreeMark = 0;
  // the list of tree joints by parent that numbered the body last, and its slot there
  uint64_t ChildMark = 0;
  // (the two positions side by side, 4 bytes each: a model holds far fewer bodies)
  uint32_t TreeIndex = 0;
  uint32_t ChildSlot = 0;
  TBodyPointList<TQW3DPoint> Points;
  TBodyPointList<TQW3dOrientedPoint> OrientedPoints;
  TBodyPointList<TQW3DVector> Vectors;
  std::unique_ptr<TRigidBodyData> BodyData;  // null for bdNoType
  std::vector<TBasicElement*> ConnectedJoints;
  // the body joint; its class is the joint's
  std::unique_ptr<TBasicElement> BodyJoint;
  std::vector<TBasicElement*> Parts;  // parts of an imported assembly, not owned
  std::vector<std::string> PartNameList;
  TContactManifoldType fContactGOType = cmPolyhedron;
  bool BodyVisible = true;
  bool Wired = false;
  int32_t StoredGOIndex = -1;

  TbdType GetBodyType() const { return fBodyType; }
  void SetBodyType(TbdType kind);
  int32_t GetContactGOIndex() const { return fContactGoIndex; }
  void SetContactGOIndex(int32_t index);
  TContactManifoldType GetContactGOType() const { return fContactGOType; }
  void SetContactGOType(TContactManifoldType type) { fContactGOType = type; }
  // the point where the drag started; zero unless set. Setting it drops the start values
  TVector3 GetDragStartPoint() const { return fDrag ? fDrag->StartPoint : TVector3{0.0, 0.0, 0.0}; }
  void SetDragStartPoint(const TVector3& point);
  // the joint coordinates at the start of the drag, which UNDrag restores; empty unless set
  const std::vector<double>& GetDragStartValues() const;
  void SetDragStartValues(std::vector<double> values);
  // the nearest-position hook of the input window; empty unless set
  const std::function<TVector3(const TVector3& point)>& GetonCalcNearestPosition() const;
  void SetonCalcNearestPosition(std::function<TVector3(const TVector3& point)> hook);

  // ---- mass ----
  // the mass for a body of kind 1..3 with data and a model, else 0
  double nMass() const;
  double MassNumeric() const;
  // the evaluated m, Ixx, Iyy, Izz, Ixy, Ixz, Iyz, rcx, rcy, rcz for k = 0..9
  double GetInertiaParameter(int32_t k) const;
  // the texts of the rigid-body data (empty without data)
  std::string GetMassBody() const;
  void SetMassBody(const std::string& text);
  std::string GetIXBody() const { return InertiaText(1, 1); }
  std::string GetIYBody() const { return InertiaText(2, 2); }
  std::string GetIZBody() const { return InertiaText(3, 3); }
  std::string GetIXYBody() const { return InertiaText(1, 2); }
  std::string GetIXZBody() const { return InertiaText(1, 3); }
  std::string GetIYZBody() const { return InertiaText(2, 3); }
  void SetIXBody(const std::string& text) { SetInertiaText(1, 1, text); }
  void SetIYBody(const std::string& text) { SetInertiaText(2, 2, text); }
  void SetIZBody(const std::string& text) { SetInertiaText(3, 3, text); }
  void SetIXYBody(const std::string& text) { SetInertiaText(1, 2, text); }
  void SetIXZBody(const std::string& text) { SetInertiaText(1, 3, text); }
  void SetIYZBody(const std::string& text) { SetInertiaText(2, 3, text); }
  std::string GetCXBody() const { return CenterText(1); }
  std::string GetCYBody() const { return CenterText(2); }
  std::string GetCZBody() const { return CenterText(3); }
  void SetCXBody(const std::string& text) { SetCenterText(1, text); }
  void SetCYBody(const std::string& text) { SetCenterText(2, text); }
  void SetCZBody(const std::string& text) { SetCenterText(3, text); }

  // ---- kind and image ----
  bool IsRoadWheel() const;
  bool IsRoadWheelWithJoint() const;
  // BodyGO, else the model's graphic object at GOIndex
  TCustomGraphicObject* BodyImage() const;
  // points + vectors + oriented points
  int32_t NPoints() const;

  // ---- tree and joints ----
  // the kinematic tree reaches the body: it has a tree joint
  bool InTree() const { return AdjustedJoint != nullptr; }
  bool CanDrag() const;
  TBody* PrevBody() const;
  bool IsKinematicAncestorOf(TBody* body) const;
  TBody* IsFixedTo() const;
  void SimIndex(int32_t& index, int32_t& subsystem) const;
  void GetConnectedJoints(std::vector<TBasicElement*>& list) const;
  TBody* GroupBody();

  // ---- frames ----
  TVector3 PointToSC0(const TVector3& p) const;
  TVector3 Point0ToSC0(const TVector3& p) const;
  TVector3 PointToSC1(const TVector3& p) const;

  // ---- points ----
  TQW3DPoint* GetPointByName(const std::string& name) const;
  TQW3dOrientedPoint* GetOrientedPointByName(const std::string& name) const;
  TQW3DPoint* GetPointByIndex(int32_t i) const;
  bool PointExists(const TVector3& p) const;
  void RemoveEqualPoints(const TVector3& p);
  bool GetNearestPoint(const TVector3& p, TVector3& q) const;
  bool GetSphereFromImage(TVector3& centre, double& radius) const;
  virtual TVector3 CalcNearestPosition(const TVector3& p, const TVector3& byDefault);

  // ---- body joint and drag ----
  void CreateBodyJoint();
  void SetPosition(const TVector3& p);
  void SetOrientation(const TMatrix3& m);
  // appends the coordinates of the joints that place body to the drag chain
  void GetCoorList(TBody* body, bool firstJointOnly);
  void CancelNearestPosition();
  void UNDrag(const std::vector<double>& values, const TVector3& point);

  // ---- model text ----
  // (final: the statements taken in place are those that this one takes)
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) final;
  // the mass data and the point lists, the most of a body's statements
  bool ReadParameterInPlace(std::string_view name, std::string_view value, int32_t& errorCode) final;
  bool MayBeModel() const override { return false; }
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  void Save(std::vector<std::string>& lines) override;

  // ---- element protocol ----
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  using TBasicElement::ResultVariableList;
  // five groups, 33 items
  void ResultVariableList(std::vector<TResultVariableGroup>& groups);
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void RefreshNumeric() override;

  // ---- drop ----
  void RefreshFromDrop() override;
  void AddDragHints(std::vector<std::string>& hints) override;
  int32_t DragEvent(const TPoint3& point, const TDropObject& target, const std::string& text, int32_t extra) override;
  bool AcceptElement(const TDropObject& target, std::string& text) override;

  void Draw() override {}
  void Refresh() override {}

 protected:
  TbdType fBodyType = bdNoType;

  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
  std::string InertiaText(int32_t i, int32_t j) const;
  void SetInertiaText(int32_t i, int32_t j, const std::string& text);
  std::string CenterText(int32_t i) const;
  void SetCenterText(int32_t i, const std::string& text);
  void AddDefaultLSC();
  // appends the items of a point list to a body list, with this body as parent
  template <class T>
  void AppendPointList(std::string_view value, TBodyPointList<T>& target, TPointListKind kind, bool named,
                       int32_t& errorCode);
  // the statements of the four point lists ("points", "cpoints", "opoints",
  // "vectors"); false for any other name
  bool ReadPointListStatement(std::string_view name, std::string_view value, int32_t& errorCode);
};

}  // namespace qw
