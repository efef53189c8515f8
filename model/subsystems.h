#pragma once
// Subsystems of a model and connections to them. A subsystem element owns
// the model of the subsystem: included (its text stands inside the owner's
// text) or external (read from a model folder of its own). A connection ties
// a two-body element of a subsystem to a body of the owner at a point.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/mbs_object.h"

namespace qw {

class TBiLinkElement;

enum TSubsystemType : int32_t { ssNoType, ssMBSIncluded, ssMBSExternal };

class TMBSSubsystem;

class TSubsystem : public TBasicDragElement {
 public:
  const char* DefaultName() const override { return "sbs"; }
  explicit TSubsystem(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TSubsystem() override;

  std::unique_ptr<TQWCustomObject> fSubSystem;  // the subsystem's model
  TSubsystemType fSubsType = ssNoType;
  bool CanHaveElements = true;

  TSubsystemType GetSubsType() const { return fSubsType; }
  void SetSubsType(TSubsystemType type);
  void SetSubSystem(std::unique_ptr<TQWCustomObject> model);
  TMBSSubsystem* GetMBSModel() const;

  // placement of the model in the owner: expression (i 1..2, j 1..3), rotations k 1..3
  std::string GetPositionExpression(int32_t i, int32_t j) const;
  void SetPositionExpression(int32_t i, int32_t j, const std::string& text);
  int32_t GetAxis(int32_t k) const;
  void SetAxis(int32_t k, int32_t axis);
  double GetAngle(int32_t k) const;
  void SetAngle(int32_t k, double angle);
  std::string GetObjectIdentifier() const;
  void SetObjectIdentifier(const std::string& text);

  // element protocol
  void SetName(const std::string& name) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void ElAssignBase(TSubsystem* source);
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  void Save(std::vector<std::string>& lines) override;

  TQWCustomObject* SubsystemModel() override { return fSubSystem.get(); }
  bool IsExternalSubsystem() override { return fSubsType == ssMBSExternal; }
  bool SubsystemCanHaveElements() override { return CanHaveElements; }

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TSubsystem>(model);
  }
};

class TMBSSubsystem : public TQWMBSObject {
 public:
  explicit TMBSSubsystem(TQWCustomObject* model, TReadWriteElement* owner = nullptr);

  bool SceneVisible = false;
  std::string ParentName;  // the folder name of an external subsystem's model

  std::string GetModelFolder() override;
  // the folder that holds an external subsystem's model folder
  std::string GetExternalPath();
  bool ReadFromParent(const std::string& parentName);
  // writes the model back to its external folder
  bool SaveToParent();
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  bool ReadFromFile(const std::string& path) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override {
    return std::make_unique<TMBSSubsystem>(model);
  }
};

class TConnection : public TBasicElement {
 public:
  explicit TConnection(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TConnection() override;

  TBiLinkElement* fElement = nullptr;  // not owned
  std::unique_ptr<TQW3dOrientedPoint> fPoint;
  TElementType felType = etNoType;
  int32_t ExtBodyHandle = -2;
  int32_t ElementHandle = -2;

  void SetElement(TBiLinkElement* element);
  // a copy of point (same body, texts and rotations) becomes the connection's point
  void SetPoint(TQW3DPoint* point);
  void CorrectPoint();
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void SetElOwner(TQWCustomObject* model) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
};

// the element kind of a connection's "type" (a class name, any letter case)
TElementType ConnectionElementKind(const std::string& className);
// the class name written for an element kind ("TJoint", "TBFrc", ...)
std::string ConnectionClassName(TElementType kind);

}  // namespace qw
