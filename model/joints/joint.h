#pragma once
// The joint element: two bodies, a joint kind with its owned joint data, the
// cut flag and weights of the kinematic tree, the counts of coordinates and
// constraints, the model text of a joint, its checks, and the relative
// position and kinematics of body 2 with respect to body 1.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "model/bodies/body.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_motion.h"
#include "model/two_body_element.h"

namespace qw {

// the written word of a joint kind, and the kind of a read word (-2 for none)
std::string JointKindWord(int32_t kind);
int32_t JointKindOfWord(const std::string& word);

class TJoint : public TBiLinkElement {
 public:
  const char* ComponentFileExt() const override { return "jnt"; }
  explicit TJoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TJoint() override;
  TJoint* AsJointElement() override { return this; }

  bool fCutJoint = false;
  TVector3 FJointPoint{0.0, 0.0, 0.0};
  std::array<TVector3, 2> FConnectPoint{};  // body-1 side, body-2 side
  double weight = 0.0;
  double UserWeight = 0.0;
  int32_t degree = 0;
  bool jflag = false;
  int32_t direction = 1;  // < 0: the tree runs from body 2 to body 1
  int32_t help_var = 0, gen_var = 0, t_var = 0, n_cnstr = 0, inpCoorIndex = 0;
  bool tofirstbd = true;
  std::unique_ptr<TJointData> JointData;
  // the placement of body 2 relative to body 1 (CalcRelativePosition) and
  // the initial one; the motion of a run or an assembly is a TJointMotion
  TVector3 r12{0.0, 0.0, 0.0};
  TMatrix3 A12;
  TVector3 r120{0.0, 0.0, 0.0};
  TMatrix3 A120;
  bool CanCut = true;
  bool JointOfBody = false;
  int32_t OfsetIndex = 0;
  std::vector<TBasicElement*> Mates, Parts;
  int32_t fJointForceCount = 0;
  double Residual = 0.0;  // the assembly solver's constraint residual
  // the motion the editor's assembly solver evaluates (never a run's), made at its first use
  TJointMotion& Assembly();
  // that motion; null while the solver has not used it
  const TJointMotion* AssemblyIfMade() const { return fAssembly.get(); }

  // ---- kind, data and flags ----
  int32_t Kind() { return GetElementType(); }
  void SetElementType(int32_t kind) override;
  bool GetCutJoint() const { return fCutJoint; }
  void SetCutJoint(bool value);
  void SetJointTypeSimple(int32_t code);
  TGeneralizedJoint* GeneralData() const;
  const TVector3& JointPoint() const { return FJointPoint; }
  bool Removed();

  // ---- counts and classification ----
  int32_t GetCoordNumber(bool all) const;
  int32_t NDOF() const { return GetCoordNumber(true); }
  int32_t JointForceCount();
  int32_t NContraints();
  bool IsCardanJoint() const;
  bool IsRotationalJoint() const;
  bool IsPrismaticJoint() const;
  bool IsCylindricJoint() const;
  bool IsFixedJoint() const;
  bool IsBallJoint() const;
  int32_t ETEnabledVariableCount() const;
  bool CanRemoveJoint() const;
  bool Correct();
  bool NeedConstraint();
  void AppendCoorList(std::vector<TDragCoordinate>& list);
  TVector3 GetFirstTranslation(bool first);
  // coordinate i (0-based); radians for rotations
  void SetCoordValue(int32_t index, double value);
  double GetCoordValue(int32_t index);
  void CorrectRC() {}
  void JointToGeneralized();
  void RefreshFromSimulation();
  // the force laws of the coordinates under the joint's full name
  void AddScalarFrc(TNamedList& list) override;
  // the law objects of the coordinates
  void AddScalarFrc(std::vector<TBasicElement*>& list) override;
  void RemoveScalarFrc(TBasicElement* law) override;
  // the result groups: coordinates, reactions, joint forces
  void ResultVariableList(std::vector<TResultVariableGroup>& groups);
  using TBasicElement::ResultVariableList;

  // ---- relative position and kinematics ----
  void CalcRelativePosition(bool initial, bool autoPlace);
  void GetETPosition(int32_t index, TVector3& position, TMatrix3& orientation);
  TMatrix3 CalcA12PartialMatrix();
  // axis, frame and point of the coordinate i; false when there is none
  bool CalcCoordinateVectorPoint(int32_t index, TVector3& axis, TMatrix3& frame, TVector3& point);

  // ---- two-body operations ----
  void GetLocalAttachmentPoint(int32_t i, TVector3& point) override;
  void GetAttachmentPoint(int32_t i, TVector3& point) override;
  void SetAutoDetection(bool value) override;
  bool CanAutoDetection() override;
  void SetBody1(TBody* body) override;
  void SetBody2(TBody* body) override;
  void Refresh() override;

  // ---- element protocol ----
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void SetName(const std::string& name) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void RefreshFromDrop() override;
  void AddDragHints(std::vector<std::string>& hints) override;
  bool AcceptElement(const TDropObject& target, std::string& text) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TJoint>(model);
  }

 private:
  // the position chain of a general joint
  void ChainPosition(bool initial, bool general);
  void FictPosition(bool initial);
  // positions with the transformations from..to disabled (keep: flags restored)
  void PositionWithDisabled(int32_t from, int32_t to);
  std::unique_ptr<TJointMotion> fAssembly;
};

}  // namespace qw
