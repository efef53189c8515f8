/*
 * Implements a force element between two bodies that owns one scalar-force holder, BipolarForce,
 * and a derived element that adds a frame on each body. Reading, saving, copying, scanning and
 * verifying run the base link element first and then pass on to the holder, whose Force is the
 * actual law and may be null. The derived element also keeps PosIndex, which decides the frame
 * that the parameters being read belong to. Its Refresh can compute the second frame from the
 * first, using the reference poses of the bodies.
 */
#include "model/forces/bipolar_force.h"

#include <algorithm>

#include "foundation/messages.h"
#include "model/bodies/body.h"
#include "model/forces/scalar_force.h"
#include "model/symbolic_position.h"
#include "model/model_core.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {
// a name in double quotes, its own double quotes written as single quotes
std::string QuotedElementName(const std::string& name) {
  // A name A"1 comes out as "A'1", so the original double quote is not restored when the text is
  // read back.
  std::string r = name;
  std::replace(r.begin(), r.end(), '"', '\'');
  return "\"" + r + "\"";
}
}  // namespace

// ---------------------------------------------------------------- TBFrc

TBFrc::TBFrc(TQWCustomObject* model, TReadWriteElement* owner) : TBiLinkElement(model, owner) {
  // The holder is made here once and never replaced in this code; later changes of law happen
  // inside it, so most methods use it without a null test.
  BipolarForce = std::make_unique<TScalarForce>(model);
  BipolarForce->SetBasicOwner(this);
  BipolarForce->SetName(GetName());
  CanCopy = true;
  fExternalEl = false;
  BasicElementType = etBFrc;
  SetNResults(3);
  fCanPointsFromImage = true;
  ClassList.AddClass("scalarforce", ElementClassOf<TScalarForce>());
  ClassList.AddSection("frclist", 1);
}

TBFrc::~TBFrc() = default;

std::unique_ptr<TBasicElement> TBFrc::CreateSameClass(TQWCustomObject* model) { return std::make_unique<TBFrc>(model); }

// Null while no law is chosen; the holder keeps ownership of the returned law.
TBasicElement* TBFrc::BFrcData() const { return BipolarForce ? BipolarForce->Force.get() : nullptr; }

void TBFrc::SetName(const std::string& name) {
  TBiLinkElement::SetName(name);
  if (BipolarForce) BipolarForce->SetName(GetName());
}

void TBFrc::SetElOwner(TQWCustomObject* model) {
  TBiLinkElement::SetElOwner(model);
  if (BipolarForce) BipolarForce->SetElOwner(model);
}

TReadWriteElement* TBFrc::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  // a nested law block fills the element's own holder
  if (dynamic_cast<TScalarForce*>(child.get())) {
    // The offered child is destroyed and the caller's pointer becomes null; the caller must go on
    // with the returned holder, which this element owns.
    child.reset();
    return BipolarForce.get();
  }
  return TBiLinkElement::AddClassVariable(child);
}

int32_t TBFrc::ReadClassParameters(TReadUtil& reader, std::string& command) {
  const int32_t k = TBiLinkElement::ReadClassParameters(reader, command);
  // The range test comes first because k indexes ClassList from 1. An entry that is a section, not
  // a class, goes to the force list when the law is one; otherwise k is returned unchanged.
  if (k >= 1 && k <= ClassList.Count() && !ClassList[k].IsClass()) {
    if (TBFrcList* list = BipolarForce->ForceList()) return list->ReadClassParameters(reader, command);
  }
  return k;
}

bool TBFrc::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBiLinkElement::ReadParameter(name, value, errorCode)) return true;
  // a law given in the element's own block (older texts)
  if (name == "type" || name == "ftype") {
    BipolarForce->SetStrForceType(value);
    return true;
  }
  // Names the base element does not take reach the law only if one exists, so in the element's own
  // block the type has to come before the law's parameters.
  if (TBasicElement* law = BFrcData()) return law->ReadParameter(name, value, errorCode);
  return false;
}

void TBFrc::SaveHeader(std::vector<std::string>& lines) {
  std::string line;
  if (!ComSaveType) line = "with " + DataFileName + "; name=" + QuotedElementName(GetName()) + ";";
  line += BodyStatements(*this);
  lines.push_back(line);
  // The index counts from 0 here and from 1 in the text: 0 is written as 1, and -1 means none and
  // writes nothing.
  if (fGoIndex != -1) WriteIntParam(lines, fGoIndex + 1, "igrobj");
}

void TBFrc::Save(std::vector<std::string>& lines) {
  SaveHeader(lines);
  TBiLinkElement::Save(lines);
  BipolarForce->Save(lines);
}

void TBFrc::ElAssign(TBasicElement* source, bool copyHandle) {
  TBiLinkElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrc*>(source);
  if (!s || s == this) return;
  BipolarForce->ElAssign(s->BipolarForce.get(), copyHandle);
  // Set again after the copy, so that the holder bears this element's name whatever the assignment
  // did to it.
  BipolarForce->SetName(GetName());
}

void TBFrc::ResultVariableList(std::vector<TResultVariableGroup>& groups) {
  // Three names, matching the SetNResults(3) of the constructor.
  groups.push_back({"",
                    {"x (" + GetResText(661) + ")", "v (" + GetResText(407) + ")", "F (" + GetResText(475) + ")"}});
}

void TBFrc::Scan(const TScanProc& callback, TScanRecord* data) {
  TBiLinkElement::Scan(callback, data);
  BipolarForce->Scan(callback, data);
}

// A missing law is itself reported as a problem. Both that entry and the law's own check are given
// this element, while the base check gets the caller's tag.
void TBFrc::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBiLinkElement::Verify(errors, kindText, tag);
  if (BFrcData())
    BipolarForce->Verify(errors, kindText, this);
  else
    errors.push_back({GetResText(272) + ": " + kindText + " - " + GetResText(253), this});
}

int32_t TBFrc::GetElementType() { return static_cast<int32_t>(BipolarForce->GetForceType()); }

void TBFrc::AddScalarFrc(TNamedList& list) {
  TBasicElement* law = BFrcData();
  if (!law) return;
  // A force list adds its own entries under this element's full name; a single law gives one
  // entry.
  if (TBFrcList* frcList = BipolarForce->ForceList()) {
    frcList->AddScalarFrc(GetFullName(), list);
    return;
  }
  list.push_back({GetFullName(), law, nullptr});
}

void TBFrc::RemoveScalarFrc(TBasicElement* law) {
  // Only this element's own single law is removed; a null or foreign pointer, or a law that is a
  // force list, changes nothing.
  if (!law || law != BFrcData() || BipolarForce->ForceList()) return;
  BipolarForce->SetForceType(sftNone);
}

// ---------------------------------------------------------------- TSTrq

TSTrq::TSTrq(TQWCustomObject* model, TReadWriteElement* owner) : TBFrc(model, owner) {
  BasicElementType = etSTrq;
  DataFileName = "strq";
  for (auto& p : Position) p = std::make_unique<TSymbolicPosition>(model);
}

TSTrq::~TSTrq() = default;

std::unique_ptr<TBasicElement> TSTrq::CreateSameClass(TQWCustomObject* model) { return std::make_unique<TSTrq>(model); }

bool TSTrq::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBFrc::ReadParameter(name, value, errorCode)) return true;
  if (name == "position") {
    // The index stays in force for the parameters that follow: after position=2, names refused by
    // the base and the law go to frame 2. With a value other than 1 or 2 they are refused.
    PosIndex = StrToIntValue(value, errorCode);
    return true;
  }
  if (PosIndex == 1 || PosIndex == 2) return GetPosition(PosIndex).ReadParameter(name, value, errorCode);
  return false;
}

void TSTrq::Save(std::vector<std::string>& lines) {
  // TBFrc::Save is not called, since it would write the law ahead of the frames. Each position
  // line must precede its frame's parameters, because reading picks the frame by it.
  SaveHeader(lines);
  TBiLinkElement::Save(lines);
  for (int32_t i = 1; i <= 2; ++i) {
    lines.push_back("  position=" + std::to_string(i) + ";");
    GetPosition(i).Save(lines);
  }
  BipolarForce->Save(lines);
}

void TSTrq::SetElOwner(TQWCustomObject* model) {
  TBFrc::SetElOwner(model);
  for (auto& p : Position)
    if (p) p->SetElOwner(model);
}

void TSTrq::ElAssign(TBasicElement* source, bool copyHandle) {
  TBFrc::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TSTrq*>(source);
  if (!s || s == this) return;
  for (int32_t i = 1; i <= 2; ++i) GetPosition(i).ElAssign(&s->GetPosition(i), copyHandle);
}

void TSTrq::Scan(const TScanProc& callback, TScanRecord* data) {
  TBFrc::Scan(callback, data);
  for (auto& p : Position) p->Scan(callback, data);
}

void TSTrq::Refresh() {
  TBFrc::Refresh();
  if (!Position[0] || !Position[1]) return;
  TSymbolicPosition& frame1 = GetPosition(1);
  TSymbolicPosition& frame2 = GetPosition(2);
  // Frame 1 is brought up to date first, as frame 2 may be derived from its position and
  // orientation below.
  frame1.Refresh();
  TBody* b1 = GetBody1();
  TBody* b2 = GetBody2();
  // With detection on, any frame 2 entered earlier is overwritten at each refresh; with a body
  // missing or the external body second, it stays as it was.
  if (fAutoDetection && b1 && b2 && b2 != ExternalBody.get()) {
    // frame 2 coincides with frame 1 in the reference configuration
    const TVector3 p = b1->Point0ToSC0(frame1.GetPosition());
    // The offset from body 2's origin is turned into body 2's axes. With p = (1.5, 0, 0), body 2
    // at (3, 0, 0) and unrotated, d and local are both (-1.5, 0, 0).
    TVector3 d, local;
    Vec3SetDiff(d, p, b2->Position0);
    Mat3MulVec(b2->Orientation0, d, true, local);
    frame2.SetPosition(local);
    // Frame 1's orientation is taken to the global axes by body 1's matrix, then into body 2's
    // axes by the transpose, which is the inverse of a rotation; the order of the products
    // matters.
    TMatrix3 a1o1, orientation, a2t;
    Mat3SetProduct(a1o1, b1->Orientation0, frame1.GetOrientation());
    Mat3Transpose(b2->Orientation0, a2t);
    Mat3SetProduct(orientation, a2t, a1o1);
    frame2.SetOrientation(orientation);
  }
  frame2.Refresh();
}

}  // namespace qw
