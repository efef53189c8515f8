/*
 * Implements the special force as a shell around one data object chosen by kind. SetElementType
 * destroys the old data object, makes the new one and links it back to the element, so in model
 * text the type statement must come before the parameters of the kind. Reading, saving, renaming,
 * checking and copying run the two-body step first and then go on to SFrcData, which is null while
 * the kind is sfrcNone. Both refresh methods give the spring a full Refresh, while other kinds get
 * RefreshNumeric. DropCadGear fills a gear pair over two accepted calls, counted by EventsCount.
 */
#include "model/forces/sfrc_element.h"

#include <algorithm>
#include <cmath>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_data.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// Indexed by the ordinal of TSpecialForceType, so the order must follow the enum. Both Save and
// ReadParameter use this table, and a changed word would no longer match model text already saved.
const char* const kSpecialTypeWords[8] = {"notype", "gear", "chaingear", "combofriction", "cam", "spring", "rack", "bushing"};

// Double quotes inside the name become single quotes, since one left in place would end the quoted
// text early: a"b is written as "a'b".
std::string QuotedSpecialName(const std::string& name) {
  std::string r = name;
  std::replace(r.begin(), r.end(), '"', '\'');
  return "\"" + r + "\"";
}

// Returns null for sfrcNone and for values outside the enum. The object comes back without its
// link to the element; SetElementType adds that, because the field that holds it differs between
// kinds.
std::unique_ptr<TBasicElement> MakeSpecialData(TSpecialForceType kind, TQWCustomObject* model) {
  switch (kind) {
    case sfrcGearing: return std::make_unique<TGearingFRC>(model);
    case sfrcChainGear: return std::make_unique<TChainGearFrc>(model);
    case sfrcComboFriction: return std::make_unique<TComboFriction>(model);
    case sfrcCam: return std::make_unique<TCamForce>(model);
    case sfrcSpring: return std::make_unique<TSpringFrc>(model);
    case sfrcRack: return std::make_unique<TRackPinionForce>(model);
    case sfrcBushing: return std::make_unique<TBushingForce>(model);
    default: return nullptr;
  }
}

}  // namespace

std::string SpecialForceTypeWord(TSpecialForceType kind) {
  const int32_t k = static_cast<int32_t>(kind);
  return k >= 0 && k < 8 ? kSpecialTypeWords[k] : "notype";
}

// Shifts the ordinal down by one because sfrcNone takes ordinal 0: sfrcGearing (1) gives 0 and
// sfrcBushing (7) gives 6. SpecialForceKindByIndex is the inverse, and -1 leads back to sfrcNone.
int32_t SpecialForceKindIndex(TSpecialForceType kind) {
  const int32_t k = static_cast<int32_t>(kind);
  return k >= 1 && k <= 7 ? k - 1 : -1;
}

TSpecialForceType SpecialForceKindByIndex(int32_t index) {
  return index >= 0 && index <= 6 ? static_cast<TSpecialForceType>(index + 1) : sfrcNone;
}

int32_t ScalarForceKindIndex(TScalarForceType kind) { return static_cast<int32_t>(kind); }

TSpecialForceInfo SpecialForceInfoOf(TBasicElement* sfrc) {
  TSpecialForceInfo info;
  auto* f = dynamic_cast<TSpecialFrc*>(sfrc);
  if (!f) return info;
  info.Gearing = f->SFrcType == sfrcGearing;
  info.ChainGear = f->SFrcType == sfrcChainGear;
  // Completeness is looked up just for gear pairs and chain drives; for other kinds the field
  // keeps its default, even when their data is complete.
  if ((info.Gearing || info.ChainGear) && f->SFrcData) info.Complete = f->SFrcData->Complete();
  return info;
}

// Returns the enum ordinal, not the index of GetElementType: a gear pair is 1 here and 0 there.
// The data pointer is borrowed; the element keeps ownership, and a change of kind makes the
// pointer dangle.
int32_t SpecialForceKindOf(TBasicElement* sfrc, TBasicElement*& data) {
  data = nullptr;
  auto* f = dynamic_cast<TSpecialFrc*>(sfrc);
  if (!f || f->SFrcType == sfrcNone) return -1;
  data = f->SFrcData.get();
  return static_cast<int32_t>(f->SFrcType);
}

// ---------------------------------------------------------------- creation

TSpecialFrc::TSpecialFrc(TQWCustomObject* model, TReadWriteElement* owner) : TBiLinkElement(model, owner) {
  CanCopy = true;
  BasicElementType = etSFrc;
  // ReadClassParameters tests these entries with IsClass: it reads on after the two sections, but
  // a scalarforce entry stops its loop.
  ClassList.AddSection("axlefrc", 1);
  ClassList.AddSection("axletrq", 2);
  ClassList.AddClass("scalarforce", ElementClassOf<TScalarForce>());
}

TSpecialFrc::~TSpecialFrc() {
  // the data object refers to this element: it goes first
  SFrcData.reset();
}

std::unique_ptr<TBasicElement> TSpecialFrc::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TSpecialFrc>(model);
}

// ---------------------------------------------------------------- the kind

int32_t TSpecialFrc::GetElementType() { return SpecialForceKindIndex(SFrcType); }

void TSpecialFrc::SetElementType(int32_t index) {
  // Setting the current kind again keeps the data object with its values. A new element already
  // has index -1, so -1 changes nothing on it.
  if (index == GetElementType()) return;
  SFrcType = SpecialForceKindByIndex(index);
  TBiLinkElement::SetElementType(index);
  fCanPointsFromImage = false;
  // Without this separate reset the assignment below would build the new object before destroying
  // the old one, and both would exist at once with links to this element.
  SFrcData.reset();
  SFrcData = MakeSpecialData(SFrcType, fElOwner);
  // Each kind stores its link to the element in its own class, hence the casts; they are valid
  // because MakeSpecialData has just made the object from the same SFrcType. The spring uses
  // AttachTo, which also takes over the bodies and refreshes.
  switch (SFrcType) {
    case sfrcGearing:
      static_cast<TGearingFRC*>(SFrcData.get())->fParent = this;
      SetNResults(1);
      break;
    case sfrcChainGear: static_cast<TChainGearFrc*>(SFrcData.get())->fParent = this; break;
    case sfrcComboFriction: static_cast<TComboFriction*>(SFrcData.get())->fParent = this; break;
    case sfrcCam:
      static_cast<TCamForce*>(SFrcData.get())->fParent = this;
      SetNResults(2);
      break;
    case sfrcSpring: static_cast<TSpringFrc*>(SFrcData.get())->AttachTo(this); break;
    case sfrcRack: static_cast<TRackPinionForce*>(SFrcData.get())->fParent = this; break;
    case sfrcBushing: static_cast<TBushingForce*>(SFrcData.get())->Parent = this; break;
    default: break;
  }
  fCanPointsFromImage = SFrcType != sfrcNone && SFrcType != sfrcBushing;
  // A new data object starts without the element's name, so the name is handed over here; SetName
  // keeps the two equal afterwards.
  if (SFrcData) {
    SFrcData->SetName(GetName());
    SFrcData->SetBasicOwner(this);
  }
}

bool TSpecialFrc::CanAutoDetection() { return SFrcType == sfrcComboFriction || SFrcType == sfrcBushing; }

// ---------------------------------------------------------------- model text

TReadWriteElement* TSpecialFrc::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  // Where the data object already owns a scalar force, the freshly made child is deleted and the
  // owned one is returned, so the reader fills it in place. The returned pointer is not owned by
  // the caller in that case. Otherwise child keeps its object and ownership stays with the caller.
  if (dynamic_cast<TScalarForce*>(child.get())) {
    if (auto* combo = dynamic_cast<TComboFriction*>(SFrcData.get())) {
      child.reset();
      return combo->ScalarForce.get();
    }
    if (auto* bushing = dynamic_cast<TBushingForce*>(SFrcData.get())) {
      // blocks after the sixth are read into the made holder and dropped
      if (TScalarForce* next = bushing->NextGeneralForce()) {
        child.reset();
        return next;
      }
    }
    // any other kind: the block is read and dropped
    return child.get();
  }
  return TBiLinkElement::AddClassVariable(child);
}

int32_t TSpecialFrc::ReadClassParameters(TReadUtil& reader, std::string& command) {
  int32_t k = 0;
  // "axlefrc" and "axletrq" carry nothing that a kind uses: read on after them
  for (int32_t guard = 0; guard < 1000000; ++guard) {
    k = TBiLinkElement::ReadClassParameters(reader, command);
    // Stops when k is no entry of ClassList, when it names a class, or at the end of the text.
    // After a section the command is cleared so that the next pass starts afresh.
    if (k < 1 || k > ClassList.Count() || ClassList[k].IsClass() || reader.FlagEnd) break;
    command.clear();
  }
  // Many spring parameters are stored as text without a recalculation, so the numbers are brought
  // up to date once here, after the whole block has been read.
  if (SFrcData) SFrcData->RefreshNumeric();
  Refresh();
  return k;
}

bool TSpecialFrc::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBiLinkElement::ReadParameter(name, value, errorCode)) return true;
  // The statement counts as handled even if the owner is no TQWMBSObject; the body is then
  // ignored.
  if (name == "body3") {
    std::string body;
    UnquoteValue(value, body);
    if (auto* m = dynamic_cast<TQWMBSObject*>(fElOwner)) SetAutoDetectionRefBody1(m->GetBodyByName(body));
    return true;
  }
  if (name == "type" || name == "ftype") {
    const std::string word = LowerCase(Trim(value));
    int32_t ordinal = -1;
    for (int32_t i = 0; i < 8; ++i)
      if (word == kSpecialTypeWords[i]) ordinal = i;
    // An unknown word is reported through errorCode, yet the result is true because the name
    // itself was recognised. The kind and its data stay as they were.
    if (ordinal < 0) {
      errorCode = 10;
      return true;
    }
    // The word "notype" has ordinal 0, which becomes index -1 and so removes the data object.
    SetElementType(SpecialForceKindIndex(static_cast<TSpecialForceType>(ordinal)));
    // directions read later start from zero
    const TVector3 zero{0.0, 0.0, 0.0};
    if (auto* g = dynamic_cast<TGearingFRC*>(SFrcData.get())) g->Vectors = {zero, zero};
    if (auto* c = dynamic_cast<TComboFriction*>(SFrcData.get())) c->Normal = {zero, zero};
    if (auto* c = dynamic_cast<TCamForce*>(SFrcData.get())) c->Normal = {zero, zero};
    if (auto* r = dynamic_cast<TRackPinionForce*>(SFrcData.get())) r->Vectors = {zero, zero};
    return true;
  }
  // Names left over belong to the kind. Before a type statement has made a data object they are
  // reported as unknown.
  if (SFrcData) return SFrcData->ReadParameter(name, value, errorCode);
  return false;
}

void TSpecialFrc::Save(std::vector<std::string>& lines) {
  std::string line;
  // The header carries the element's place in SFrcList counted from 1: the third force is written
  // as "with sfrc3". The number is 0 if the list does not hold it. With ComSaveType set, the text
  // starts directly at the type.
  if (!ComSaveType) {
    int32_t position = 0;
    if (auto* m = dynamic_cast<TQWMBSObject*>(fElOwner))
      for (int32_t i = 0; i < m->SFrcList.Count(); ++i)
        if (m->SFrcList[i] == this) position = i + 1;
    line = "with sfrc" + std::to_string(position) + "; name=" + QuotedSpecialName(GetName()) + ";";
  }
  // The type goes out ahead of the data object's own lines, because ReadParameter can pass those
  // on only after the type has made the object.
  line += " type=" + SpecialForceTypeWord(SFrcType) + "; ";
  line += BodyStatements(*this);
  lines.push_back(line);
  // Stored from 0 but written from 1, so index 0 gives igrobj=1; a negative index means no graphic
  // object and writes nothing.
  if (fGoIndex >= 0) WriteIntParam(lines, fGoIndex + 1, "igrobj");
  TBiLinkElement::Save(lines);
  if (SFrcData) SFrcData->Save(lines);
}

void TSpecialFrc::SetName(const std::string& name) {
  TBiLinkElement::SetName(name);
  if (SFrcData) SFrcData->SetName(GetName());
}

void TSpecialFrc::SetElOwner(TQWCustomObject* model) {
  TBiLinkElement::SetElOwner(model);
  if (SFrcData) SFrcData->SetElOwner(model);
}

// ---------------------------------------------------------------- element protocol

bool TSpecialFrc::Complete() { return SFrcData && TBiLinkElement::Complete() && SFrcData->Complete(); }

void TSpecialFrc::ElAssign(TBasicElement* source, bool copyHandle) {
  TBiLinkElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TSpecialFrc*>(source);
  if (!s || s == this) return;
  // Data is copied only if both elements have some. The name is set again afterwards, so that the
  // data object carries this element's name whatever the copy brought along.
  if (SFrcData && s->SFrcData) SFrcData->ElAssign(s->SFrcData.get(), copyHandle);
  if (SFrcData) SFrcData->SetName(GetName());
}

void TSpecialFrc::RefreshNumeric() {
  if (!SFrcData) return;
  SFrcData->RefreshNumeric();
  if (auto* spring = dynamic_cast<TSpringFrc*>(SFrcData.get())) spring->Refresh();
}

void TSpecialFrc::Refresh() {
  TBiLinkElement::Refresh();
  if (!SFrcData) return;
  if (auto* spring = dynamic_cast<TSpringFrc*>(SFrcData.get()))
    spring->Refresh();
  else
    SFrcData->RefreshNumeric();
}

int32_t TSpecialFrc::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t count = TBiLinkElement::ReplaceIdent(oldName, newName);
  if (SFrcData) count += SFrcData->ReplaceIdent(oldName, newName);
  return count;
}

void TSpecialFrc::ResultVariableList(std::vector<TResultVariableGroup>& groups) {
  // The group is added for every kind, with no items unless it is a gear pair or a cam. The item
  // counts, one and two, match the SetNResults calls in SetElementType.
  TResultVariableGroup group;
  group.Caption = GetResText(970);
  if (SFrcType == sfrcGearing) group.Items = {"F"};
  if (SFrcType == sfrcCam)
    group.Items = {"N (" + GetResText(171) + ")", "Ffr (" + GetResText(796) + ")"};
  groups.push_back(group);
}

void TSpecialFrc::Scan(const TScanProc& callback, TScanRecord* data) {
  TBiLinkElement::Scan(callback, data);
  if (SFrcData) SFrcData->Scan(callback, data);
}

void TSpecialFrc::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBiLinkElement::Verify(errors, kindText, tag);
  // The data object reports its problems against this element, not against the tag passed in. An
  // element without a kind has no data and is itself listed as a problem.
  if (SFrcData)
    SFrcData->Verify(errors, kindText, this);
  else
    errors.push_back({GetResText(272) + ": " + kindText + " - " + GetResText(236), this});
}

void TSpecialFrc::AddScalarFrc(TNamedList& list) {
  if (auto* combo = dynamic_cast<TComboFriction*>(SFrcData.get())) combo->AddScalarFrc(GetFullName(), list);
}

void TSpecialFrc::RemoveScalarFrc(TBasicElement* law) { TBiLinkElement::RemoveScalarFrc(law); }

// ---------------------------------------------------------------- CAD gears dropped on a gear pair

int32_t TSpecialFrc::DragEvent(const TPoint3& point, const TDropObject& target, const std::string& text,
                               int32_t extra) {
  TCadGearDrop gear;
  if (SFrcType == sfrcGearing && target.Record &&
      CallService(model::Services().CadGearOfDrop, false, target.Record, gear))
    return DropCadGear(gear.Body, gear.Centre, gear.Axis, gear.Radius, gear.Teeth);
  return TBiLinkElement::DragEvent(point, target, text, extra);
}

// Tests the same conditions as DragEvent, so a CAD gear accepted here is one that DragEvent will
// hand to DropCadGear.
bool TSpecialFrc::AcceptElement(const TDropObject& target, std::string& text) {
  if (TBiLinkElement::AcceptElement(target, text)) return true;
  TCadGearDrop gear;
  if (SFrcType != sfrcGearing || !target.Record ||
      !CallService(model::Services().CadGearOfDrop, false, target.Record, gear))
    return false;
  text.clear();
  return true;
}

int32_t TSpecialFrc::DropCadGear(TBody* body, const TVector3& centre, const TVector3& axis, double radius,
                                 int32_t teeth) {
  auto* gear = SFrcType == sfrcGearing ? dynamic_cast<TGearingFRC*>(SFrcData.get()) : nullptr;
  // EventsCount is the number of ends already set: 0 fills end 1, 1 fills end 2, and anything
  // higher is refused.
  if (!gear || !body || EventsCount > 1) return 1;
  auto info = [this](const std::string& text) {
    if (GetonSendInfo()) GetonSendInfo()(text);
  };
  int32_t answer = 0;
  if (EventsCount == 0) {
    SetBody1(body);
    info("  OK: " + GetResText(671) + " " + body->GetName());
    info(GetResText(30003));
  } else {
    SetBody2(body);
    // both gears on one body: refused, the element still waits for its second gear
    if (GetBody2() == GetBody1()) {
      // Returning before EventsCount is raised, and before radius, teeth and axis are stored,
      // leaves the first gear untouched, so the next drop tries end 2 again.
      SetBody2(nullptr);
      info("Error: " + GetResText(244));
      return 1;
    }
    answer = 2;
    info("  OK: " + GetResText(672) + " " + body->GetName());
    info(GetResText(1114));
  }
  // the end being set takes the circle
  const int32_t end = EventsCount + 1;
  // Point expressions count ends from 1 while the gear arrays count from 0, hence both end and e.
  const size_t e = static_cast<size_t>(end - 1);
  for (int32_t j = 1; j <= 3; ++j) SetPointExpression(end, j, FloatToStrGeneral(centre(j), 15));
  gear->Radii[e] = radius;
  gear->ZGear[e] = teeth;
  TVector3 unit;
  Vec3Normalized(axis, unit);
  gear->Vectors[e] = unit;
  if (end == 2) {
    const auto& R = gear->Radii;
    // Tooth counts take precedence over radii when both are known: 20 and 40 teeth give 0.5. The
    // cast matters, since integer division would give 0. If the product of the radii is not
    // positive, the ratio is left alone.
    if (R[0] * R[1] > 0) {
      gear->GearRatio = FloatToStrGeneral(R[0] / R[1], 5);
      if (gear->ZGear[0] * gear->ZGear[1] > 0)
        gear->GearRatio = FloatToStrGeneral(static_cast<double>(gear->ZGear[0]) / gear->ZGear[1], 5);
    }
    // parallel axes: gear 2's point moves along its axis into the plane of gear 1's point
    TVector3& e1 = gear->Vectors[0];
    TVector3& e2 = gear->Vectors[1];
    const double c = static_cast<double>(Vec3Dot(e1, e2));
    TBody* b1 = GetBody1();
    TBody* b2 = GetBody2();
    // The vectors have unit length, so |c| near 1 means parallel or opposite axes; the tolerance
    // 1e-7 allows an angle of roughly 0.00045 rad.
    if (std::fabs(std::fabs(c) - 1) < 1e-7 && b1 && b2) {
      // e2 is a reference into gear->Vectors, so this turns the stored axis of gear 2 to point the
      // same way as that of gear 1.
      if (c < 0) Vec3Negate(e2);
      const TVector3 g = v3::Add(b1->Position, v3::Mul(b1->Orientation, nAttachmentPoints[0]));
      // g is gear 1's point in the common frame, and q is the same point seen from body 2, where
      // p2 and e2 are given.
      const TVector3 q = v3::MulT(b2->Orientation, v3::Sub(g, b2->Position));
      const TVector3 p2 = nAttachmentPoints[1];
      // Removes the part of p2 - q that lies along e2. With e2 = (0,0,1), q = (0,0,0.1) and p2 =
      // (0.2,0,0.3) the dot product is 0.2 and the point becomes (0.2,0,0.1); the distance between
      // the axes is kept.
      const TVector3 moved = v3::Sub(p2, v3::Scaled(e2, static_cast<double>(Vec3Dot(v3::Sub(p2, q), e2))));
      for (int32_t j = 1; j <= 3; ++j) SetPointExpression(2, j, FloatToStrGeneral(moved(j), 15));
    }
  }
  ++EventsCount;
  return answer;
}

}  // namespace qw
