// The bushing of a special force: two frames, six component laws (linear,
// tabulated or general), preloads and offsets.
#include <sstream>

#include "foundation/contours/contour.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/contour_text.h"
#include "model/formula_lists.h"
#include "model/forces/scalar_force.h"
#include "model/forces/scalar_force_util.h"
#include "modeltext/expressions/expression_text.h"
#include "model/forces/sfrc_data.h"
#include "model/model_core.h"
#include "model/symbolic_position.h"
#include "model/two_body_element.h"
#include "modeltext/statement_values.h"

namespace qw {

using namespace v3;

namespace {

// Statement names of the component curves, in the same order as StiffnessCurves: entries 0 to 2
// are translations, 3 to 5 rotations. Reading and saving both index the two arrays together, so
// their order must stay equal.
const char* const kCurveKeys[6] = {"cx", "cy", "cz", "cax", "cay", "caz"};
// One name for each of the 24 linear slots: 0 to 5 stiffness, 6 to 11 damping, 12 to 14 F0, 15 to
// 17 M0, 18 to 20 Offset, 21 to 23 OffsetA. ParameterField splits the same index range, so a
// change here needs one there.
const char* const kParameterNames[24] = {"CX", "CY", "CZ", "CAX", "CAY", "CAZ", "DX",  "DY",   "DZ",   "DAX",  "DAY",  "DAZ",
                                         "FX", "FY", "FZ", "MX",  "MY",  "MZ",  "d_x", "d_y",  "d_z",  "d_ax", "d_ay", "d_az"};
// Indexed by the value of fBushingType when saving and cast back from the index when reading, so
// the order must follow the values of TBushingType.
const char* const kBushingTypeWords[3] = {"linear", "nonlinear", "general"};

// a polyline through (k * step, k * slope * step), k = -2..2
void SetLineCurve(TCustomContinuum& c, double step, double force) {
  std::string text;
  // With step 0.001 and force 10000 the five points run from (-0.002, -20000) to (0.002, 20000), a
  // slope of 1.0e7.
  for (int32_t k = -2; k <= 2; ++k)
    text += ContourNumberText(k * step) + "\t" + ContourNumberText(k * force) + "\n";
  ReadFromString(c, text);
}

}  // namespace

TBushingForce::TBushingForce(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  for (auto& p : sPosition) p = std::make_unique<TSymbolicPosition>(model);
  // Slots 0 to 5 get stiffness texts and 6 to 11 damping texts; k % 6 < 3 picks the translations
  // in both halves.
  for (size_t k = 0; k < 12; ++k) {
    const bool translation = k % 6 < 3;
    if (k < 6)
      BushingParameters[k] = translation ? "1.0e7" : "1.0e5";
    else
      BushingParameters[k] = translation ? "1.0e4" : "1.0e3";
  }
  // The default curves have the same slopes as the default linear stiffnesses: 10000 / 0.001 =
  // 1.0e7 for translations and 100 / 0.001 = 1.0e5 for rotations.
  for (size_t k = 0; k < 6; ++k) {
    StiffnessCurves[k] = std::make_unique<TCustomContinuum>();
    SetLineCurve(*StiffnessCurves[k], 0.001, k < 3 ? 10000.0 : 100.0);
  }
  for (auto& g : GeneralForces) {
    g = std::make_unique<TScalarForce>(model);
    g->SetBasicOwner(this);
  }
}

TBushingForce::~TBushingForce() = default;

std::unique_ptr<TBasicElement> TBushingForce::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBushingForce>(model);
}

// ---------------------------------------------------------------- parameters

int32_t TBushingForce::DataCount() const {
  // The nonlinear kind has six fewer because curves replace its stiffnesses. The general kind
  // answers 1, but ParameterField gives null for it, so a loop over this count runs once without
  // effect.
  switch (fBushingType) {
    case btLinear: return 24;
    case btPoints: return 18;
    default: return 1;
  }
}

// Maps an index of the current kind to the stored text, and gives null for the general kind or an
// index out of range. The same index means different things per kind: 6 is the first damping when
// linear, but k = 12, the first F0, when nonlinear. The pointer refers to a member, so writing
// through it changes the bushing.
std::string* TBushingForce::ParameterField(int32_t i) {
  if (fBushingType == btGeneral || i < 0 || i >= DataCount()) return nullptr;
  // the nonlinear kind has no stiffnesses: its index 0 is the first damping
  const int32_t k = fBushingType == btPoints ? i + 6 : i;
  if (k < 12) return &BushingParameters[static_cast<size_t>(k)];
  if (k < 15) return &F0[static_cast<size_t>(k - 12)];
  if (k < 18) return &M0[static_cast<size_t>(k - 15)];
  if (k < 21) return &Offset[static_cast<size_t>(k - 18)];
  return &OffsetA[static_cast<size_t>(k - 21)];
}

std::string TBushingForce::GetParameterExpression(int32_t i) {
  const std::string* f = ParameterField(i);
  return f ? *f : std::string();
}

void TBushingForce::SetParameterExpression(int32_t i, const std::string& text) {
  if (std::string* f = ParameterField(i)) *f = text;
}

std::string TBushingForce::GetParameterName(int32_t i) const {
  if (fBushingType == btGeneral || i < 0 || i >= DataCount()) return {};
  return kParameterNames[fBushingType == btPoints ? i + 6 : i];
}

// Hands out the six general laws in order, one per call, by advancing ForceIndex; after the sixth
// it answers null. The bushing keeps ownership of the law.
TScalarForce* TBushingForce::NextGeneralForce() {
  if (ForceIndex < 0 || ForceIndex >= 6) return nullptr;
  return GeneralForces[static_cast<size_t>(ForceIndex++)].get();
}

// ---------------------------------------------------------------- model text

bool TBushingForce::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // An unknown word leaves the kind unchanged, yet the statement still counts as read.
  if (name == "bushing_type") {
    const std::string w = LowerCase(Trim(value));
    for (int32_t k = 0; k < 3; ++k)
      if (w == kBushingTypeWords[k]) fBushingType = static_cast<TBushingType>(k);
    return true;
  }
  // Selects the older layout of "parameters", so it must come before that statement. It also sets
  // the linear kind, whose count of 24 pads the list far enough for the twelve items that layout
  // takes. Fewer than six numbers leave the flags as they are.
  if (name == "blocked") {
    OldStyle = true;
    fBushingType = btLinear;
    std::istringstream in(value);
    std::vector<int32_t> numbers;
    for (std::string item; in >> item;) numbers.push_back(StrToIntValue(item, errorCode));
    if (numbers.size() >= 6)
      for (size_t k = 0; k < 6; ++k) Blocked[k] = numbers[k] != 0;
    return true;
  }
  // The texts are spread according to the current kind, so "bushing_type" has to be read first;
  // Save writes them in that order. Missing items at the end become "0".
  if (name == "parameters") {
    std::vector<std::string> items;
    size_t from = 0;
    for (;;) {
      const size_t at = value.find(',', from);
      items.push_back(Trim(value.substr(from, at == std::string::npos ? std::string::npos : at - from)));
      if (at == std::string::npos) break;
      from = at + 1;
    }
    while (static_cast<int32_t>(items.size()) < DataCount()) items.push_back("0");
    // The older layout pairs stiffness and damping per component: items 2 and 3 go to slots 1 and
    // 7, both for y.
    if (OldStyle) {
      for (size_t k = 0; k < 6; ++k) {
        BushingParameters[k] = items[2 * k];
        BushingParameters[k + 6] = items[2 * k + 1];
      }
    } else {
      for (int32_t i = 0; i < DataCount(); ++i) SetParameterExpression(i, items[static_cast<size_t>(i)]);
    }
    // A component whose flag is 0 loses both its stiffness and its damping, in either layout.
    for (size_t k = 0; k < 6; ++k)
      if (!Blocked[k]) BushingParameters[k] = BushingParameters[k + 6] = "0";
    return true;
  }
  for (size_t k = 0; k < 6; ++k)
    if (name == kCurveKeys[k]) {
      ReadCurveValue(*StiffnessCurves[k], value, errorCode);
      return true;
    }
  // Chooses the frame that receives the statements passed on at the end of this method. A number
  // other than 1 or 2 selects frame 1.
  if (name == "position") {
    PosIndex = StrToIntValue(value, errorCode);
    if (PosIndex != 1 && PosIndex != 2) PosIndex = 1;
    return true;
  }
  return sPosition[static_cast<size_t>(PosIndex == 2 ? 1 : 0)]->ReadParameter(name, value, errorCode);
}

void TBushingForce::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  // Each frame is preceded by its "position" statement, because both frames write through the same
  // class and reading tells them apart only by PosIndex.
  for (int32_t i = 1; i <= 2; ++i) {
    lines.push_back("  position=" + std::to_string(i) + ";");
    sPosition[static_cast<size_t>(i - 1)]->Save(lines);
  }
  lines.push_back(std::string("  bushing_type=") + kBushingTypeWords[fBushingType] + ";");
  if (fBushingType != btGeneral) {
    std::string line = "  parameters=";
    for (int32_t i = 0; i < DataCount(); ++i) line += (i ? "," : "") + GetParameterExpression(i);
    lines.push_back(line + ";");
  }
  if (fBushingType == btPoints)
    for (size_t k = 0; k < 6; ++k) SaveCurveStatement(lines, kCurveKeys[k], *StiffnessCurves[k]);
  if (fBushingType == btGeneral)
    for (auto& g : GeneralForces) g->Save(lines);
}

void TBushingForce::SetElOwner(TQWCustomObject* model) {
  TBasicElement::SetElOwner(model);
  for (auto& p : sPosition)
    if (p) p->SetElOwner(model);
  for (auto& g : GeneralForces)
    if (g) g->SetElOwner(model);
}

// ---------------------------------------------------------------- element protocol

void TBushingForce::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBushingForce*>(source);
  if (!s || s == this) return;
  // The kind is copied first, since DataCount and ParameterField below depend on it.
  fBushingType = s->fBushingType;
  for (size_t i = 0; i < 2; ++i) sPosition[i]->ElAssign(s->sPosition[i].get(), copyHandle);
  for (int32_t i = 0; i < DataCount(); ++i) SetParameterExpression(i, s->GetParameterExpression(i));
  for (size_t k = 0; k < 6; ++k) {
    Assign(*StiffnessCurves[k], *s->StiffnessCurves[k]);
    GeneralForces[k]->ElAssign(s->GeneralForces[k].get(), copyHandle);
  }
  RefreshNumeric();
}

void TBushingForce::RefreshNumeric() {
  TSymbolicPosition& frame1 = *sPosition[0];
  TSymbolicPosition& frame2 = *sPosition[1];
  // Frame 1 is refreshed before its position and orientation are used to derive frame 2.
  frame1.Refresh();
  TBody* b1 = Parent ? Parent->GetBody1() : nullptr;
  TBody* b2 = Parent ? Parent->GetBody2() : nullptr;
  // Frame 2 is derived only when both bodies are set and body 2 is neither the base nor the
  // external body; otherwise it keeps its own values.
  if (Parent && Parent->GetAutoDetection() && b1 && b2 && b2 != BaseBody.get() && b2 != ExternalBody.get()) {
    // frame 2 describes the place of frame 1 in the initial configuration
    const TVector3 p = Add(b1->Position0, Mul(b1->Orientation0, frame1.GetPosition()));
    // The point goes from body 1 to the global frame and back into body 2. With unrotated bodies
    // at x = 1 and x = 3 and frame 1 at x = 0.5, p is at x = 1.5 and frame 2 gets x = -1.5.
    frame2.SetPosition(MulT(b2->Orientation0, Sub(p, b2->Position0)));
    frame2.SetOrientation(Mul(Transposed(b2->Orientation0), Mul(b1->Orientation0, frame1.GetOrientation())));
  }
  frame2.Refresh();
}

int32_t TBushingForce::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t count = 0;
  for (auto& p : sPosition) count += p->ReplaceIdent(oldName, newName);
  // Only the parameter texts of the current kind are renamed, while the curves and the six general
  // laws are renamed whatever the kind. The result is the sum of all replacements.
  for (int32_t i = 0; i < DataCount(); ++i)
    if (std::string* f = ParameterField(i)) count += ReplaceSymbol(oldName, newName, *f);
  for (auto& c : StiffnessCurves) count += RenameIdentInPoints(c.get(), oldName, newName);
  for (auto& g : GeneralForces) count += g->ReplaceIdent(oldName, newName);
  return count;
}

void TBushingForce::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
  // The component laws are checked for the general kind only, and a component without a law is
  // accepted without a finding.
  if (fBushingType == btGeneral)
    for (auto& g : GeneralForces)
      if (g->Force) g->Verify(errors, kindText, tag);
}

}  // namespace qw
