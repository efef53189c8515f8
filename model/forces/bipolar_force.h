#pragma once
// The bipolar force, acting between two bodies along the line through its
// two attachment points with a scalar law of their distance, its rate and
// the time, and the scalar torque, acting between a frame on each body with
// a law of their relative rotation.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/custom_object.h"
#include "model/two_body_element.h"

namespace qw {

class TScalarForce;
class TSymbolicPosition;
struct TResultVariableGroup;

class TBFrc : public TBiLinkElement {
 public:
  const char* ComponentFileExt() const override { return "bfc"; }
  explicit TBFrc(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBFrc() override;

  std::string DataFileName = "bfrc";  // keyword of the element's block
  std::unique_ptr<TScalarForce> BipolarForce;  // the law holder

  // the law object of the holder; null for the kind "none"
  TBasicElement* BFrcData() const;

  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  // a "with frclist;" section directly in the block is read by the law's force list
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void SetName(const std::string& name) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  using TBasicElement::ResultVariableList;
  // distance, rate and force
  void ResultVariableList(std::vector<TResultVariableGroup>& groups);
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void RefreshFromDrop() override {}
  bool CanAutoDetection() override { return true; }
  // the ordinal of the law kind
  int32_t GetElementType() override;
  using TBiLinkElement::AddScalarFrc;
  void AddScalarFrc(TNamedList& list) override;
  void RemoveScalarFrc(TBasicElement* law) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
  // the header line of the block
  void SaveHeader(std::vector<std::string>& lines);
};

class TSTrq : public TBFrc {
 public:
  const char* ComponentFileExt() const override { return "trq"; }
  explicit TSTrq(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TSTrq() override;

  int32_t PosIndex = 0;  // the position (1 or 2) that position statements fill
  // the frame on body 1 and the frame on body 2, at 0 and 1
  std::array<std::unique_ptr<TSymbolicPosition>, 2> Position;

  TSymbolicPosition& GetPosition(int32_t i) { return *Position.at(static_cast<size_t>(i - 1)); }

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  // the two-body refresh, then the frames; with automatic detection frame 2
  // is placed onto frame 1 in the reference configuration
  void Refresh() override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

}  // namespace qw
