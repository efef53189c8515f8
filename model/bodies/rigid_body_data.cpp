#include "model/bodies/rigid_body_data.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/joints/joint_services.h"
#include "model/graphic_object_base.h"
#include "model/identifiers.h"
#include "model/input_options.h"
#include "model/model_core.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/statement_values.h"

namespace qw {

using std::string_view_literals::operator""sv;

namespace {

// renames an identifier in each text; the number of replacements
template <size_t N>
int32_t ReplaceIn(TTextArray<N>& texts, const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  for (size_t i = 0; i < N; ++i) {
    std::string t = texts[i];
    const int32_t k = ReplaceSymbol(oldName, newName, t);
    if (k > 0) texts.Set(i, t);
    n += k;
  }
  return n;
}

// keys of the seven Inert texts, in their order
constexpr std::string_view kInertKeys[7] = {"m", "ixx", "ixy", "ixz", "iyy", "iyz", "izz"};
constexpr std::string_view kCenterKeys[3] = {"rcx", "rcy", "rcz"};

// the place of key among the Inert keys (0..6) or the centre keys (7..9),
// told by its letters without a string comparison; -1 for any other key
int32_t MassKeyIndex(std::string_view key) {
  if (key.size() == 1) return key[0] == 'm' ? 0 : -1;
  if (key.size() != 3) return -1;
  if (key[0] == 'r' && key[1] == 'c') return key[2] >= 'x' && key[2] <= 'z' ? 7 + (key[2] - 'x') : -1;
  if (key[0] != 'i' || key[1] < 'x' || key[1] > 'z' || key[2] < key[1] || key[2] > 'z') return -1;
  // ixx ixy ixz iyy iyz izz
  static constexpr int32_t kFirst[3] = {1, 4, 6};
  return kFirst[key[1] - 'x'] + (key[2] - key[1]);
}

// Inert index of tensor entry (i, j), 1..3
int32_t InertIndex(int32_t i, int32_t j) {
  if (i > j) std::swap(i, j);
  static const int32_t index[3][3] = {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}};
  return index[i - 1][j - 1];
}

// at most n bytes, without splitting a UTF-8 character
void CutBodyText(std::string& text, size_t n) {
  if (text.size() <= n) return;
  size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

// "am" and two digits 1..6: row and column
bool AddedMassKey(const std::string& key, int32_t& row, int32_t& column) {
  if (key.size() != 4 || key[0] != 'a' || key[1] != 'm') return false;
  if (key[2] < '1' || key[2] > '6' || key[3] < '1' || key[3] > '6') return false;
  row = key[2] - '0';
  column = key[3] - '0';
  return true;
}

// an expression text stored with its check; a refusal is kept in the reader's code
void StoreExpression(TQWCustomObject* model, const std::string& value, int32_t& errorCode, std::string& target) {
  int32_t code = 0;
  // the check of an empty text leaves the status as it was
  CalcErrorStatus.err_code = 0;
  SetExpressionParameter(model, value, code, target, true);
  if (code != 0) errorCode = code;
}

}  // namespace

TRigidBodyData::TRigidBodyData(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  // the centre texts start empty and an empty text evaluates to zero
  Vec3Zero(rCenter);
  Mat3SetDiagonal(JMatrix, 0.0);
}

std::unique_ptr<TBasicElement> TRigidBodyData::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TRigidBodyData>(model);
}

double TRigidBodyData::EvalText(const std::string& text) const {
  std::string error;
  return EvalExpression(fElOwner ? fElOwner->IdentifierList.get() : nullptr, text, error);
}

void TRigidBodyData::SetAutoCalcInertia(bool value) {
  if (value == FAutoInertia) return;
  FAutoInertia = value;
  if (value) CalculateInertia();
}

bool TRigidBodyData::AddedMassPresented() const {
  if (!AddedMass) return false;
  for (const auto& row : *AddedMass)
    for (const std::string& t : row)
      if (!Trim(t).empty()) return true;
  return false;
}

std::string TRigidBodyData::GetAddedMass(int32_t i, int32_t j) const {
  if (i < 1 || i > 6 || j < 1 || j > 6 || !AddedMass) return {};
  return (*AddedMass)[i - 1][j - 1];
}

void TRigidBodyData::SetAddedMass(int32_t i, int32_t j, const std::string& text) {
  if (i < 1 || i > 6 || j < 1 || j > 6) return;
  if (!AddedMass) {
    if (text.empty()) return;
    AddedMass = std::make_unique<TAddedMassTexts>();
  }
  std::string& t = (*AddedMass)[i - 1][j - 1];
  t = text;
  CutBodyText(t, kAddedMassLength);
}

std::string TRigidBodyData::GetCenterExpression(int32_t i) const {
  return i >= 1 && i <= 3 ? fCenter[i - 1] : std::string();
}

void TRigidBodyData::SetCenterExpression(int32_t i, const std::string& text) {
  if (i < 1 || i > 3) return;
  fCenter.Set(static_cast<size_t>(i - 1), text);
  if (fElOwner) rCenter(i) = EvalText(text);
}

std::string TRigidBodyData::GetInertiaExpression(int32_t i, int32_t j) const {
  if (i < 1 || i > 3 || j < 1 || j > 3) return {};
  return Inert[InertIndex(i, j)];
}

void TRigidBodyData::SetInertiaExpression(int32_t i, int32_t j, const std::string& text) {
  if (i < 1 || i > 3 || j < 1 || j > 3) return;
  Inert.Set(static_cast<size_t>(InertIndex(i, j)), text);
}

bool TRigidBodyData::CanHaveZeroInertia() const {
  if (!Parent || !Parent->AdjustedJoint) return false;
  const bool fem = fElOwner && fElOwner->isFemObject;
  TBasicElement* joint = Parent->AdjustedJoint;
  // the parent has a tree joint, so it is in the tree
  TBody* base = BaseBody.get();
  const bool toBase = base && (JointBody1(joint) == base || JointBody2(joint) == base);
  if (toBase) return JointNDOF(joint) == 0 ? true : fem;
  return fem;
}

double TRigidBodyData::AxialMomentOfInertia(const TVector3& r, const TVector3& d) const {
  // J + m (|r|^2 I - r r^T), then d^T . d
  TMatrix3 a = JMatrix;
  const long double rr = Vec3Dot(r, r);
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) a(i, j) += nMass * ((i == j ? rr : 0.0L) - (long double)r(i) * r(j));
  TVector3 ad;
  Mat3MulVec(a, d, false, ad);
  return static_cast<double>(Vec3Dot(d, ad));
}

int32_t TRigidBodyData::MassOrCentrePlace(std::string_view name) { return MassKeyIndex(name); }

bool TRigidBodyData::ReadMassOrCentre(int32_t place, std::string_view value, int32_t& errorCode) {
  if (const int32_t k = place; k >= 0 && k < 7) {
    // computed values are kept while the inertia comes from the image
    if (!FAutoInertia) {
      // an empty text and one that the check and the calculator read alike
      // pass the check as they are: stored without a copy of their own
      if (double v = 0; fElOwner && (value.empty() || CheckedAdvancedConstValue(value, fElOwner, v))) {
        InputError = false;
        CalcErrorStatus.err_code = 0;
        Inert.Set(static_cast<size_t>(k), value);
        return true;
      }
      // the store sets the whole text (an exception leaves the old one)
      std::string text;
      StoreExpression(fElOwner, std::string(value), errorCode, text);
      Inert.Set(static_cast<size_t>(k), text);
    }
    return true;
  }
  if (const int32_t i = place - 6; i >= 1 && i <= 3) {
    if (!FAutoInertia) {
      // a text that the check and the calculator read alike is read once
      if (double v = 0; fElOwner && CheckedAdvancedConstValue(value, fElOwner, v)) {
        fCenter.Set(static_cast<size_t>(i - 1), value);
        rCenter(i) = v;
        return true;
      }
      std::string text;
      StoreExpression(fElOwner, std::string(value), errorCode, text);
      SetCenterExpression(i, text);
    }
    return true;
  }
  return false;
}

bool TRigidBodyData::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // the statement reader gives names in lower case: others are folded here
  const bool lower = std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const std::string folded = lower ? std::string() : LowerCase(name);
  const std::string& key = lower ? name : folded;
  if (key == "autocalcinertia"sv) {
    SetAutoCalcInertia(LowerCase(Trim(value)) == "true");
    return true;
  }
  if (ReadMassOrCentre(MassKeyIndex(key), value, errorCode)) return true;
  int32_t row = 0, column = 0;
  if (AddedMassKey(key, row, column)) {
    std::string text;
    StoreExpression(fElOwner, value, errorCode, text);
    SetAddedMass(row, column, text);
    return true;
  }
  return false;
}

void TRigidBodyData::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  lines.push_back("  ");
  // before "m": a model read back recomputes the values from the image
  if (FAutoInertia) WriteBoolParam(lines, true, "AutoCalcInertia");
  for (int32_t k = 0; k < 7; ++k) WriteStringParam(lines, Inert[k], std::string(kInertKeys[k]));
  for (int32_t i = 0; i < 3; ++i) WriteStringParam(lines, fCenter[i], std::string(kCenterKeys[i]));
  if (!AddedMassPresented()) return;
  // the upper triangle with the diagonal, about 80 characters of texts a line
  lines.emplace_back();
  size_t sum = 0;
  for (int32_t i = 1; i <= 6; ++i) {
    for (int32_t j = i; j <= 6; ++j) {
      const std::string& t = (*AddedMass)[i - 1][j - 1];
      if (t.empty()) continue;
      if (sum + t.size() > 80) {
        lines.emplace_back();
        sum = 0;
      }
      WriteStringParam(lines, t, "am" + IntToStr(i) + IntToStr(j));
      sum += t.size();
    }
    if (sum > 0) lines.emplace_back();
  }
}

void TRigidBodyData::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TRigidBodyData*>(source);
  if (!s) return;
  Inert = s->Inert;
  AddedMass = s->AddedMass ? std::make_unique<TAddedMassTexts>(*s->AddedMass) : nullptr;
  FAutoInertia = s->FAutoInertia;
  for (int32_t i = 1; i <= 3; ++i) SetCenterExpression(i, s->fCenter[i - 1]);
}

void TRigidBodyData::RefreshNumeric() {
  nMass = EvalText(Inert[0]);
  for (int32_t i = 1; i <= 3; ++i) {
    rCenter(i) = EvalText(fCenter[i - 1]);
    // with the rotational block of the added mass, from its upper triangle
    for (int32_t j = 1; j <= 3; ++j)
      JMatrix(i, j) = EvalText(GetInertiaExpression(i, j)) +
                      (AddedMass ? EvalText(GetAddedMass(3 + std::min(i, j), 3 + std::max(i, j))) : 0.0);
  }
}

int32_t TRigidBodyData::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  n += ReplaceIn(Inert, oldName, newName);
  if (AddedMass)
    for (auto& row : *AddedMass)
      for (std::string& t : row) {
        n += ReplaceSymbol(oldName, newName, t);
        CutBodyText(t, kAddedMassLength);
      }
  n += ReplaceIn(fCenter, oldName, newName);
  return n;
}

void TRigidBodyData::CalculateInertia() {
  if (!Parent) return;
  TQWCustomObject* model = Parent->fElOwner;
  const int32_t goCount = model ? model->GOList.Count() : 0;
  if (Parent->fGoIndex >= goCount) return;
  TCustomGraphicObject* image = Parent->BodyGO;
  if (Parent->fGoIndex >= 0 && model) image = model->GOList.GetItem(Parent->fGoIndex);
  if (!image) {
    FAutoInertia = false;
    return;
  }

  double m = 0;
  TVector3 c{0.0, 0.0, 0.0};
  TMatrix3 J;
  Mat3SetDiagonal(J, 0.0);
  image->CalcInertia(m, c, J);

  // the tensor about the centre of mass: J + m [c]x [c]x
  TMatrix3 cx, cc;
  Mat3SetSkew(cx, c);
  Mat3Mul(cx, cx, cc);
  for (int32_t k = 0; k < 9; ++k) J.m[k] += m * cc.m[k];

  // an image with inverted faces gives a negative tensor
  double trace = J(1, 1) + J(2, 2) + J(3, 3);
  if (trace < 0) {
    trace = -trace;
    for (double& v : J.m) v = -v;
  }
  // products that are round-off against the moments
  if (trace > 0) {
    static const int32_t off[3][2] = {{1, 2}, {1, 3}, {2, 3}};
    for (const auto& e : off)
      if (std::fabs(J(e[0], e[1]) / trace) < 1e-4) {
        J(e[0], e[1]) = 0;
        J(e[1], e[0]) = 0;
      }
  }
  // centre coordinates that are round-off against the image's extent
  TVector3 lo{0.0, 0.0, 0.0}, hi{0.0, 0.0, 0.0};
  image->CalcGabarites(lo, hi);
  for (int32_t i = 1; i <= 3; ++i) {
    const double extent = hi(i) - lo(i);
    if (extent > 0 && std::fabs(c(i) / extent) < 1e-3) c(i) = 0;
  }

  Inert = std::array<std::string, 7>{};
  Inert.Set(0, FloatToStrGeneral(std::fabs(m), 4));
  static const int32_t entries[6][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};
  for (int32_t k = 0; k < 6; ++k) {
    const double v = J(entries[k][0], entries[k][1]);
    if (v != 0) Inert.Set(static_cast<size_t>(k + 1), FloatToStrGeneral(v, 8));
  }
  for (int32_t i = 1; i <= 3; ++i) SetCenterExpression(i, c(i) != 0 ? FloatToStrGeneral(c(i), 4) : std::string());
  nMass = m;
  JMatrix = J;
}

void TRigidBodyData::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
  if (CanHaveZeroInertia()) return;
  const TInputOptions* options = InputOptions.get();
  std::string massSeverity, inertiaSeverity;
  if (options) {
    massSeverity = GetResText(options->ZeroMassIsError ? 272 : 271);
    inertiaSeverity = GetResText(options->ZeroInertiaMomentIsError ? 272 : 271);
  }
  auto add = [&](const std::string& severity, const std::string& message) {
    errors.push_back({severity + ": " + kindText + " - " + message, Parent});
  };
  const TbdType kind = Parent ? Parent->GetBodyType() : bdGeneral;
  const bool wheelWithoutMassChecks = kind == bdRWHyrostat || kind == bdRWRight;
  if (!wheelWithoutMassChecks && EvalText(Inert[0]) == 0) add(massSeverity, GetResText(258));
  if (!wheelWithoutMassChecks && EvalText(Inert[1]) == 0) add(inertiaSeverity, FormatOneArg(GetResText(259), "X"));
  if (kind != bdRWSimple && EvalText(Inert[4]) == 0) add(inertiaSeverity, FormatOneArg(GetResText(259), "Y"));
  if (!wheelWithoutMassChecks && EvalText(Inert[6]) == 0) add(inertiaSeverity, FormatOneArg(GetResText(259), "Z"));
  if (!Parent || Parent->fGoIndex < 0) add(GetResText(271), GetResText(270));
}

}  // namespace qw
