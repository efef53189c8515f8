#pragma once
// The special force: a two-body element whose physics is a small device
// (gear pair, chain drive, combined friction, cam, coil spring, rack and
// pinion, bushing). The element keeps the bodies, points and graphic
// object; one owned data object of the kind's class holds the rest and
// reads, writes, checks and copies it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/forces/scalar_force.h"
#include "model/services.h"
#include "model/two_body_element.h"

namespace qw {

struct TResultVariableGroup;

enum TSpecialForceType : int32_t {
  sfrcNone,
  sfrcGearing,
  sfrcChainGear,
  sfrcComboFriction,
  sfrcCam,
  sfrcSpring,
  sfrcRack,
  sfrcBushing,
};

// the word after "type=" of a kind ("notype" for a kind outside the table)
std::string SpecialForceTypeWord(TSpecialForceType kind);
// index of a kind among the offered kinds (ordinal - 1); -1 for sfrcNone
int32_t SpecialForceKindIndex(TSpecialForceType kind);
// the offered kind at an index; sfrcNone outside 0..6
TSpecialForceType SpecialForceKindByIndex(int32_t index);
// index of a law kind among the offered law kinds (all are offered)
int32_t ScalarForceKindIndex(TScalarForceType kind);

class TSpecialFrc : public TBiLinkElement {
 public:
  const char* ComponentFileExt() const override { return "sfc"; }
  explicit TSpecialFrc(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TSpecialFrc() override;

  TSpecialForceType SFrcType = sfrcNone;
  std::unique_ptr<TBasicElement> SFrcData;  // null for sfrcNone

  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  void SetName(const std::string& name) override;
  void SetElOwner(TQWCustomObject* model) override;
  bool Complete() override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  void RefreshNumeric() override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  using TBasicElement::ResultVariableList;
  void ResultVariableList(std::vector<TResultVariableGroup>& groups);
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  bool CanAutoDetection() override;
  int32_t GetElementType() override;
  void SetElementType(int32_t index) override;
  void Refresh() override;
  using TBiLinkElement::AddScalarFrc;
  void AddScalarFrc(TNamedList& list) override;
  void RemoveScalarFrc(TBasicElement* law) override;
  // a gear of an imported CAD assembly dropped on a gear pair: the body of
  // its part (null when the part has none), the circle's centre in that
  // body's frame, its axis, radius and tooth count; 0 continue (first gear),
  // 1 refused, 2 complete
  int32_t DropCadGear(TBody* body, const TVector3& centre, const TVector3& axis, double radius, int32_t teeth);
  // a CAD gear dropped on a gear pair takes one end (DropCadGear); every
  // other drop is the two-body element's
  int32_t DragEvent(const TPoint3& point, const TDropObject& target, const std::string& text, int32_t extra) override;
  // the two-body answer, or true for a CAD gear dropped on a gear pair
  bool AcceptElement(const TDropObject& target, std::string& text) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// what the model core asks of an element of a model's special force list
// (an element that is no special force answers the neutral values)
TSpecialForceInfo SpecialForceInfoOf(TBasicElement* sfrc);
// the kind (1 gearing .. 7 bushing) and data object; -1 and null for none
int32_t SpecialForceKindOf(TBasicElement* sfrc, TBasicElement*& data);

}  // namespace qw
