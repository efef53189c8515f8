/*
 * Implements what all model elements share: reading and saving the common keys, copying, renaming
 * identifiers, keeping result histories and finding the model above an element. Rarely set values
 * live in a side record that SideFields() makes on first need, and shared empty constants stand in
 * for it until then. A renaming runs from ReplaceIdentifiers through Scan into
 * RenamingScanCallback, which collects its findings in one TScanRecord. Drag elements add a drop
 * point and a callback, visual elements an index into their model's GOList, and TDragElement
 * passes drops on to the element it carries.
 */
#include "model/basic_element.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <typeinfo>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/mbs_object.h"
#include "model/scan_record.h"
#include "modeltext/statement_values.h"

namespace qw {

// keys compare by length first, without a strlen each
using std::string_view_literals::operator""sv;

// The constructor takes the value before increasing it, so the first element made gets handle 0.
// ElAssign with copyHandle set gives two elements the same handle.
int32_t ElementHandleCounter = 0;

namespace {

// Ends a walk up an owner chain that went past kMaxModelDepth; owners that form a ring would
// otherwise keep the walk going for ever.
[[noreturn]] void ThrowCircular(const char* what) {
  throw EQWError(std::string("circular chain of ") + what);
}

// the stored text keeps its statement whole: a double quote would end the
// quoted value early when the text is read again
std::string QuotesToApostrophes(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (c == '"') c = '\'';
  return s;
}

// cut to at most n bytes without splitting a UTF-8 character
void CutText(std::string& text, size_t n) {
  if (text.size() <= n) return;
  // text[end] is the first byte to go, and while it is a continuation byte the cut moves back to
  // the lead byte. With n = 4 and "abc" followed by a two-byte character, end goes from 4 to 3 and
  // the whole character is dropped.
  size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

// the owning model of children made by an object while reading
TQWCustomObject* ModelOfOwner(TReadWriteElement* owner) {
  // A model is the owning model of its children, so this test comes before the one that would
  // answer with the model above it.
  if (auto* m = dynamic_cast<TQWCustomObject*>(owner)) return m;
  if (auto* e = dynamic_cast<TBasicElement*>(owner)) return e->fElOwner;
  return nullptr;
}

}  // namespace

std::unique_ptr<TReadWriteElement> TElementClass::operator()(TReadWriteElement* owner) const {
  if (!Make) return nullptr;
  return Make(ModelOfOwner(owner), owner);
}

// ---- TBasicElement ----

// the default name is made from its known length (no count of the literal
// for each of the many elements a model holds)
TBasicElement::~TBasicElement() = default;

// The downcast holds because NewSideRecord makes a TSideFields, and the constructor renews a
// record that the reader base made before this class was in place.
TBasicElement::TSideFields& TBasicElement::SideFields() {
  return static_cast<TSideFields&>(SideRecord());
}

// Without a record the comment already reads as empty, so an empty text need not make one. Once
// the record exists, the empty text must be stored to clear the old one.
void TBasicElement::SetPointComment(const std::string& text) {
  if (Side() || !text.empty()) SideFields().Comment = text;
}

// Lets the getter return a reference for an element without a record; as a local static it is
// built on the first call and does not depend on the element's lifetime.
const TSendInfo& TBasicElement::NoSendInfo() {
  static const TSendInfo none;
  return none;
}

const std::vector<std::vector<double>>& TBasicElement::NoResults() {
  static const std::vector<std::vector<double>> none;
  return none;
}

const TPoint3& TBasicElement::NoPoint() {
  static const TPoint3 none{0.0, 0.0, 0.0};
  return none;
}

const TQWNotificfation& TBasicElement::NoNotification() {
  static const TQWNotificfation none;
  return none;
}

// an empty value leaves an element without the record as it is
void TBasicElement::SetComments(const std::string& text) {
  if (Side() || !text.empty()) SideFields().Comments = text;
}

void TBasicElement::SetTAttribute(const std::string& text) {
  if (Side() || !text.empty()) SideFields().TAttribute = text;
}

void TBasicDragElement::SetonSendInfo(TSendInfo callback) {
  if (Side() || callback) SideFields().onSendInfo = std::move(callback);
}

void TBasicDragElement::SetElementPoint(const TPoint3& point) {
  // a point of plain zeros (not -0) is what an element without the record reads
  const bool zero = std::all_of(point.begin(), point.end(), [](double v) { return v == 0.0 && !std::signbit(v); });
  if (Side() || !zero) SideFields().ElementPoint = point;
}

void TVisualElement::SetOnImageDelete(TQWNotificfation event) {
  if (Side() || event) SideFields().OnImageDelete = std::move(event);
}

// Returns false for a key it does not know, so that a derived class can try its own keys
// afterwards, as TVisualElement does.
bool TBasicElement::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  std::string s;
  if (name == "name"sv) {
    SetName(UnquoteValue(value, s));
  } else if (name == "tattribute"sv) {
    SetTAttribute(UnquoteValue(value, s));
  } else if (name == "candelete"sv) {
    CanDelete = value == "true";
  } else if (name == "comments"sv) {
    SetComments(UnquoteValue(value, s));
  } else if (name == "internal_type"sv) {
    // An unknown role is not refused but falls back to itNoType, which Save leaves out.
    if (value == "train") fInternalType = itTrain;
    else if (value == "rail_vehicle") fInternalType = itRailVehicle;
    else if (value == "shock_absorber") fInternalType = itShockAbsorber;
    else fInternalType = itNoType;
  } else {
    return false;
  }
  return true;
}

// Writes only what differs from the defaults, so an element without such values adds no line. With
// CanDelete false and the comments a"b, the line is candelete=false; comments="a'b"; after two
// blanks.
void TBasicElement::Save(std::vector<std::string>& lines) {
  std::string line;
  if (!CanDelete) line += "candelete=false; ";
  switch (fInternalType) {
    case itTrain: line += "internal_type=train; "; break;
    case itRailVehicle: line += "internal_type=rail_vehicle; "; break;
    case itShockAbsorber: line += "internal_type=shock_absorber; "; break;
    default: break;
  }
  if (!GetComments().empty()) line += "comments=\"" + QuotesToApostrophes(GetComments()) + "\";";
  if (!line.empty()) lines.push_back("  " + line);
  if (!GetTAttribute().empty()) {
    // The inner quotes are replaced first, so a pair added below is the only one in the text.
    std::string a = QuotesToApostrophes(GetTAttribute());
    // a ";" would end the statement: such a text goes in quotes
    if (a.find(';') != std::string::npos) a = "\"" + a + "\"";
    lines.push_back("  tattribute=" + a + ";");
  }
}

TQWCustomObject* TBasicElement::ChildModel() {
  if (auto* m = AsCustomObject()) return m;
  return fElOwner;
}

std::unique_ptr<TReadWriteElement> TBasicElement::UpperClassCase(const TClassListEntry& childClass) {
  // target() finds the maker only when the entry holds a TElementClass itself; any other callable
  // gives null here. Make is then called directly with the known model, without the casts in
  // ModelOfOwner.
  const auto* maker = childClass.Factory.target<TElementClass>();
  if (!maker || !maker->Make) return nullptr;
  return maker->Make(ChildModel(), this);
}

TBasicElement* TBasicElement::GetRootBasicOwner() {
  TBasicElement* e = this;
  for (int32_t depth = 0; e->fBasicOwner; ++depth) {
    // depth equals the steps already taken, so a chain of kMaxModelDepth + 1 steps still passes
    // and the next one throws.
    if (depth > kMaxModelDepth) ThrowCircular("owning elements");
    e = e->fBasicOwner;
  }
  return e;
}

void TBasicElement::SetName(const std::string& name) {
  // the name kept here (a class that tells another name compares with that itself)
  if (name != fName) fName = name;
}

void TBasicElement::SetElOwner(TQWCustomObject* model) { fElOwner = model; }

TQWMBSObject* TBasicElement::MBSOwner() const { return fElOwner ? fElOwner->AsMBSObject() : nullptr; }

std::string TBasicElement::GetFullName() {
  if (!fElOwner) return GetName();
  std::string name;
  fElOwner->GetElementFullName(this, false, name);
  return name;
}

void TBasicElement::Activate() {
  if (fElOwner) fElOwner->SetActiveElement(this);
}

void TBasicElement::AddResults() {
  // an element without histories stays without the record
  if (!Side() && fNResults == 0) return;
  auto& results = SideFields().Results;
  // A history added later starts empty and stays shorter than the others: two histories of two
  // values, with the count raised to 3, have lengths 3, 3 and 1 after the next call.
  if (results.size() != static_cast<size_t>(fNResults)) results.resize(static_cast<size_t>(fNResults));
  for (auto& history : results) history.push_back(0.0);
}

void TBasicElement::Deactivate() {
  // The comparison keeps an element from clearing the active mark of another one.
  if (fElOwner && fElOwner->fActiveElement == this) fElOwner->SetActiveElement(nullptr);
}

// A derived class that sets CanCopy must override this, because ElCopy throws when the type made
// here differs from its own.
std::unique_ptr<TBasicElement> TBasicElement::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBasicElement>(model);
}

std::unique_ptr<TBasicElement> TBasicElement::ElCopy() {
  if (!CanCopy) return nullptr;
  std::unique_ptr<TBasicElement> copy = CreateSameClass(fElOwner);
  // a class that does not make its own kind would give a copy of another kind
  const TBasicElement& self = *this;
  if (!copy) throw EQWError(std::string("element class cannot be copied: ") + typeid(self).name());
  const TBasicElement& made = *copy;
  if (typeid(made) != typeid(self))
    throw EQWError(std::string("element class cannot be copied: ") + typeid(self).name());
  // With copyHandle false the copy keeps the new handle from its constructor.
  copy->ElAssign(this, false);
  return copy;
}

// Result histories, their count, the internal type and fBasicOwner are not copied; the target
// keeps its own.
void TBasicElement::ElAssign(TBasicElement* source, bool copyHandle) {
  if (!source) return;
  SetName(source->GetName());
  // A target that already has a model stays in it, even when the source belongs to another.
  if (!fElOwner) SetElOwner(source->fElOwner);
  CanCopy = source->CanCopy;
  CanDelete = source->CanDelete;
  if (copyHandle) fHandle = source->fHandle;
  SetComments(source->GetComments());
  SetTAttribute(source->GetTAttribute());
}

void TBasicElement::Scan(const TScanProc& callback, TScanRecord* data) {
  if (callback) callback(this, data);
}

// A name of blanks alone counts as empty. The problem line points to tag, which the caller
// chooses, not to this element.
void TBasicElement::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  if (Trim(GetName()).empty()) errors.push_back({GetResText(272) + ": " + kindText + " - " + GetResText(2), tag});
}

void TBasicElement::ClearResults() {
  if (!Side()) return;
  // Empties the histories but keeps their number.
  for (auto& history : Side()->Results) history.clear();
}

void TBasicElement::SetNResults(int32_t n) {
  if (n < 0) n = 0;
  fNResults = n;
  // histories already made follow the count; none are made before they fill
  if (TSideFields* side = Side(); side && !side->Results.empty()) side->Results.resize(static_cast<size_t>(n));
}

TQWCustomObject* TBasicElement::GetTopModel() const {
  // The walk starts at the owner, so a model without an owner yields null, not itself.
  TQWCustomObject* m = fElOwner;
  for (int32_t depth = 0; m && m->fElOwner; ++depth) {
    if (depth > kMaxModelDepth) ThrowCircular("owning models");
    m = m->fElOwner;
  }
  return m;
}

void RenamingScanCallback(TBasicElement* element, TScanRecord* record) {
  constexpr size_t kProtocolLength = 255;
  if (!element || !record) return;
  int32_t n = element->ReplaceIdent(record->OldName, record->NewName);
  if (n <= 0) return;
  TBasicElement* root = element->GetRootBasicOwner();
  // Added once for each element renamed in, so a root with several such parts appears several
  // times.
  if (record->Touched) record->Touched->push_back(root ? root : element);
  record->Count += n;
  // A full protocol takes no further entries, while Count and Touched go on. At 250 bytes, adding
  // ", joint1(2)" gives 261, which is cut back to 255.
  if (record->Protocol.size() < kProtocolLength) {
    if (!record->Protocol.empty()) record->Protocol += ", ";
    record->Protocol += element->GetDisplayName() + "(" + IntToStr(n) + ")";
    CutText(record->Protocol, kProtocolLength);
  }
}

// protocol goes in and out: text already in it is kept and extended, so several calls can build
// one protocol.
int32_t TBasicElement::ReplaceIdentifiers(const std::string& oldName, const std::string& newName,
                                          std::vector<TBasicElement*>* touched, std::string& protocol) {
  constexpr size_t kProtocolLength = 255;
  // the names travel in the scan record, so that a model can see them
  TScanRecord record;
  record.OldName = oldName;
  record.NewName = newName;
  record.Protocol = protocol;
  record.Touched = touched;
  Scan(RenamingScanCallback, &record);
  protocol = record.Protocol;
  // The callback cuts only after appending, so a protocol that came in too long is cut here.
  CutText(protocol, kProtocolLength);
  return record.Count;
}

TQWCustomObject* GetOwnerModel(TBasicElement* element) {
  if (!element) return nullptr;
  TQWCustomObject* model;
  if (auto* m = dynamic_cast<TQWMBSObject*>(element)) model = m;
  else if (element->BasicElementType == etSubsystem) model = element->SubsystemModel();
  else model = element->fElOwner;
  // up through the subsystems that include the model
  for (int32_t depth = 0; model; ++depth) {
    auto* mbs = dynamic_cast<TQWMBSObject*>(model);
    // Suppose C is included in B as an internal subsystem, and B in A as an external one: from C
    // the walk climbs to B and stops there, since B's own subsystem is external.
    if (!mbs || !mbs->fOwnerSubsystem || !mbs->fElOwner || mbs->fOwnerSubsystem->IsExternalSubsystem()) break;
    if (depth > kMaxModelDepth) ThrowCircular("subsystem models");
    model = mbs->fElOwner;
  }
  return model;
}

// ---- TBasicDragElement ----

std::unique_ptr<TBasicElement> TBasicDragElement::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBasicDragElement>(model);
}

void TBasicDragElement::AddDragHints(std::vector<std::string>& hints) { hints.push_back(GetResText(30008)); }

int32_t TBasicDragElement::DragEvent(const TPoint3& point, const TDropObject& target, const std::string& text,
                                     int32_t extra) {
  // A single drop is enough for the base class: it keeps the point and answers 2 at once, without
  // looking at the target.
  SetElementPoint(point);
  ++EventsCount;
  return 2;
}

bool TBasicDragElement::AcceptElement(const TDropObject& target, std::string& text) {
  text.clear();
  return target.Grid != nullptr;
}

void TBasicDragElement::SetNewIdentValue(const std::string& name, double factor) {
  TQWCustomObject* model = ChildModel();
  if (!model) return;
  double value = 0;
  // Each call scales the current value, so calls add up: 2.5 with factor 2 becomes 5, then 10.
  // When no numeric value is found, nothing is set.
  if (model->GetNumericIdentValue(name, value)) model->SetSingleIdentValue(name, value * factor);
}

// ---- TVisualElement ----

bool TVisualElement::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicDragElement::ReadParameter(name, value, errorCode)) return true;
  if (name != "igrobj"sv) return false;
  int64_t v = StrToIntValue(value, errorCode);
  // The text counts from 1, the index from 0, and the sign is dropped: 3 and -3 both give 2, while
  // 0 gives -1. With an owning model, the graphic object must already be in GOList, or SetGOIndex
  // turns the index into -1.
  SetGOIndex(static_cast<int32_t>(std::llabs(v) - 1));
  return true;
}

void TVisualElement::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicDragElement::ElAssign(source, copyHandle);
  // Copied without the range check of SetGOIndex; a source that is not a visual element leaves the
  // index as it was.
  if (auto* v = dynamic_cast<TVisualElement*>(source)) fGoIndex = v->fGoIndex;
}

int32_t TVisualElement::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  if (!fElOwner) return 0;
  TBasicElement* go = fElOwner->GOList.GetItem(fGoIndex);
  // an image does not rename inside itself
  if (!go || go == this) return 0;
  return go->ReplaceIdent(oldName, newName);
}

void TVisualElement::SetGOIndex(int32_t index) {
  if (fElOwner && (index < 0 || index >= fElOwner->GOList.Count())) index = -1;
  fGoIndex = index;
}

// ---- TDragElement ----

TDragElement::TDragElement(TBasicDragElement* element) : fElement(element) {
  // fonSendInfo is still empty here, so this clears a callback that an earlier drag left on the
  // element.
  if (fElement) fElement->SetonSendInfo(fonSendInfo);
}

void TDragElement::SetonSendInfo(TSendInfo callback) {
  fonSendInfo = std::move(callback);
  // The element gets its own copy, so assigning fonSendInfo directly would not reach it.
  if (fElement) fElement->SetonSendInfo(fonSendInfo);
}

void TDragElement::SetAutoPos(bool value) {
  fAutoPos = value;
  if (fElement) fElement->AutoPos = value;
}

int32_t TDragElement::DragEvent(const TPoint3& point, const TDropObject& target, int32_t extra) {
  // nothing to drop
  if (!fElement) return 1;
  int32_t answer = fElement->DragEvent(point, target, std::string(), extra);
  // Answers 0 and 2 use up the first hint, while a refusal keeps it for the next try. Of three
  // hints, two accepted drops leave the third in front.
  if (answer != 1 && !OperationHints.empty()) OperationHints.erase(OperationHints.begin());
  return answer;
}

}  // namespace qw
