#pragma once
// Joint data: the geometry a joint owns. The base of all joint data, the
// general data (an ordered chain of elementary transformations) with its
// counts and classification, the two-vector data, and the data of a
// rotational or translational joint whose chain has a fixed shape.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/bodies/body.h"
#include "model/custom_object.h"
#include "model/joints/elementary_transformation.h"
#include "model/two_body_element.h"

namespace qw {

class TScalarForce;
class TTimeFunction;
class TQW3DPoint;

// the joint kinds of a joint element (its element type)
enum : int32_t {
  jkNoType = -1, jkRotat = 0, jkTransl = 1, jk6Dof = 2, jkComm = 3, jkFict = 4, jkRod = 5,
  jkMate = 6, jkConVel = 7, jkNoType8 = 8, jkCont = 9,
};
// kinds whose data derive from the general data
inline bool IsGeneralKind(int32_t kind) { return kind >= 0 && kind <= 3; }
// kinds whose data keep attachment-point expressions of their own
inline bool IsPointKeepingKind(int32_t kind) {
  return kind == 0 || kind == 1 || kind == 4 || kind == 5 || kind == 7;
}

class TJointData : public TBiLinkElement {
 public:
  explicit TJointData(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  TBasicElement* jParent = nullptr;  // the joint that owns the data

  // the frame reached by the chain (zero and the identity here)
  virtual void GetJointPoint2(TVector3& position, TMatrix3& orientation);
  virtual bool CanDataRemove() { return false; }
  bool CanAutoDetection() override { return true; }

 protected:
  bool ChecksBodies() override { return false; }
};

class TGeneralizedJoint : public TJointData {
 public:
  explicit TGeneralizedJoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TGeneralizedJoint() override;

  int32_t fLocalGenJType = -1;
  std::unique_ptr<TET> ExtVector;  // translation to an external connection point
  TETList ETList;
  bool advConst = false;

  int32_t GetLocalGenJType() const { return fLocalGenJType; }
  // clears the chain and builds the shape of the kind
  virtual void SetLocalGenJType(int32_t kind);
  // the chain takes the attachment points and its owner
  virtual void JointModification();

  // ---- counts and lookups (0-based i) ----
  int32_t NDOF() const;
  int32_t ETVariableCount() const;
  int32_t ETEnabledVariableCount() const;
  int32_t JointForceCount() const;
  TET* GetNonConstantET(int32_t i) const;
  TET* GetDOFET(int32_t i) const;
  TET* GetVariableET(int32_t i) const;
  TET* GetEnabledVariableET(int32_t i) const;

  // ---- classification ----
  bool IsRotationalJoint() const;
  bool IsPrismaticJoint() const;
  bool IsCardanJoint() const;
  bool IsCylindricJointJoint() const;
  bool IsSphericalJoint() const;

  // ---- coordinates ----
  // the coordinate i (radians for rotations) of GetDOFET / GetNonConstantET
  double GetCoordValue(int32_t i) const;
  void SetCoordValue(int32_t i, double value);
  double GetNonConstCoordValue(int32_t i) const;
  void SetNonConstCoordValue(int32_t i, double value);
  void SetFirstAngle(double value);
  // the initial values of the enabled coordinates (translations only for six)
  void AppendCoorList(std::vector<TDragCoordinate>& list);
  bool SetTExpression(int32_t index, const std::string& text);
  bool SetDOF(int32_t index);
  bool SetJointForceExpression(int32_t index, const std::string& text);
  void RemoveEmptyET();
  void RevoluteToCylindrical();
  // transformations from a point (and its frame): inserted at the front
  // (first) or appended at the end
  void GetPositionFromPoint(TQW3DPoint* point, bool first);
  void GetPositionFromPointEx(TQW3DPoint* point, bool first);
  using TBiLinkElement::AddScalarFrc;
  void AddScalarFrc(const std::string& name, TNamedList& list);
  void RemoveScalarFrc(TBasicElement* law) override;

  // ---- element protocol ----
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  void SetBasicOwner(TBasicElement* element) override;
  void SetName(const std::string& name) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void GetJointPoint2(TVector3& position, TMatrix3& orientation) override;
  bool CanDataRemove() override;

  // a new transformation of the data's model, not yet in the list
  std::unique_ptr<TET> NewET(int32_t kind);
  TET* AppendET(int32_t kind);
  TET* InsertET(int32_t index, int32_t kind);

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TGeneralizedJoint>(model);
  }
};

class T2VectorJoint : public TGeneralizedJoint {
 public:
  explicit T2VectorJoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  std::array<TVector3, 2> JointVectors{};  // e1 (body 1), e2 (body 2)

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<T2VectorJoint>(model);
  }
};

// rotational or translational joint: TC, dof, RC, TC, RC, TC
class T1dofJoint : public T2VectorJoint {
 public:
  explicit T1dofJoint(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  bool fTimeDependent = false;
  double ConstX = 0.0;  // offset along the axis
  double ConstA = 0.0;  // angle about the axis, degrees

  // the degree-of-freedom transformation (position 1)
  TET* DofET() const { return ETList.GetItem(1); }
  bool GetTimeDependent() const { return fTimeDependent; }
  void SetTimeDependent(bool value);
  bool GetCanLinear() const;
  void SetCanLinear(bool value);
  // the coordinate's force law holder; null when time dependent
  TScalarForce* jointForce() const;
  TTimeFunction* TimeFunction() const;
  int32_t GetTimeFunctionType() const;
  double GetCoordinate() const;
  void SetCoordinate(double value);

  void SetLocalGenJType(int32_t kind) override;
  void JointModification() override;

  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override {
    return TBiLinkElement::ReplaceIdent(oldName, newName);
  }

 protected:
  bool SavesAutoDetection() override { return false; }
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<T1dofJoint>(model);
  }

 private:
  double fCoordinate = 0.0;  // kept while the chain is rebuilt
};

}  // namespace qw
