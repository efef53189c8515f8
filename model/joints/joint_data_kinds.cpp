/*
 * Holds the geometry behind five joint kinds: it reads and saves it as key text, copies it, checks
 * it and turns it into numbers. Each ReadParameter offers a key to its base class first and then
 * handles its own keys. Derived results follow their source and have to be rebuilt after it
 * changes: the transformation chain through JointModification, the compiled length formulas at the
 * next RodLengthData, the order of the two mate sides through CorrectInverse. Attachment points
 * live both here and in the owning joint, so several methods write the two copies together.
 */
#include "model/joints/joint_data_kinds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/services.h"
#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/joints/time_function.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

constexpr double kKindDegToRad = std::numbers::pi / 180.0;

// the axes of the twelve sequences
const int32_t kSequenceAxes[12][3] = {{3, 1, 3}, {1, 2, 3}, {1, 3, 2}, {3, 2, 1}, {3, 1, 2}, {2, 1, 3},
                                      {2, 3, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 2}, {2, 3, 2}, {3, 2, 3}};

// Drops blanks and tabs and lowers the case, so that "Cardan (123)" and "cardan(123)" compare as
// equal.
std::string NoBlanksLower(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t') r += c;
  return LowerCase(r);
}

// The axis is 1-based, as vector components are: 1 gives (1, 0, 0) and 3 gives (0, 0, 1).
TVector3 AxisUnit(int32_t axis) {
  TVector3 e{0.0, 0.0, 0.0};
  e(axis) = 1.0;
  return e;
}

// In the order of GetVariableET: entries 0 to 2 are the translations, 3 to 5 the rotations.
// Reading and saving both index it that way.
const char* const kJointCoordKeys[6] = {"x0", "y0", "z0", "angle10", "angle20", "angle30"};

}  // namespace

// Entry i names row i of kSequenceAxes, so the two tables must keep the same order. Save writes
// these names and GetAnglesTypeIndexByString finds them again.
const char* const AnglesTypeNames[12] = {"Euler(313)", "Cardan(123)", "132", "321", "312", "213",
                                         "231",        "121",         "131", "212", "232", "323"};

// ---------------------------------------------------------------- T6DofJoint

T6DofJoint::T6DofJoint(TQWCustomObject* model, TReadWriteElement* owner) : TGeneralizedJoint(model, owner) {
  Position[0] = std::make_unique<TSymbolicPosition>(model);
  Position[1] = std::make_unique<TSymbolicPosition>(model);
}

T6DofJoint::~T6DofJoint() = default;

// Turns the axes of the three rotations to the chosen sequence; index 4 (312) gives axes 3, 1, 2.
// An index outside 0 to 11 changes nothing. The index is kept even while the chain has no
// rotations, so that SetLocalGenJType can apply it later.
void T6DofJoint::SetAnglesTypeIndex(int32_t index) {
  if (index < 0 || index > 11) return;
  for (int32_t k = 0; k < 3; ++k)
    if (TET* et = GetVariableET(3 + k)) et->SetAxis(AxisUnit(kSequenceAxes[index][k]));
  fAnglesTypeIndex = index;
}

// Tries the full names first, then the short forms of the first two. A text that matches nothing
// gives 0, the 313 sequence, without an error.
int32_t T6DofJoint::GetAnglesTypeIndexByString(const std::string& text) {
  const std::string t = NoBlanksLower(text);
  for (int32_t i = 0; i < 12; ++i)
    if (t == NoBlanksLower(AnglesTypeNames[i])) return i;
  if (t == "313" || t == "euler") return 0;
  if (t == "123" || t == "cardan") return 1;
  return 0;
}

// Clears the enabled state of the six coordinates but leaves their initial values and their places
// in the chain.
void T6DofJoint::MakeAllETDisabled() {
  for (int32_t k = 0; k < 6; ++k)
    if (TET* et = GetVariableET(k)) et->SetEnabled(false);
}

// Builds a chain of 16: items 0 to 4 are frame 1, 5 to 7 the translations, 8 to 10 the rotations,
// 11 to 15 frame 2. JointModification relies on these positions.
void T6DofJoint::SetLocalGenJType(int32_t kind) {
  TGeneralizedJoint::SetLocalGenJType(kind);
  // frame 1, three translations, three rotations, frame 2 inverted
  auto frame = [this] {
    // One end frame takes five items: a translation, three rotations about axes 1, 2, 3 and a
    // second translation. They are placeholders that JointModification fills from the position.
    AppendET(etTC);
    for (int32_t a = 1; a <= 3; ++a) AppendET(etRC)->SetAxis(AxisUnit(a));
    AppendET(etTC);
  };
  frame();
  for (int32_t a = 1; a <= 3; ++a) AppendET(etTV)->SetAxis(AxisUnit(a));
  for (int32_t a = 1; a <= 3; ++a) AppendET(etRV)->SetAxis(AxisUnit(a));
  frame();
  // The new rotations stand on axes 1, 2, 3, so the remembered sequence has to be applied again
  // after each rebuild.
  SetAnglesTypeIndex(fAnglesTypeIndex);
}

// Carries both positions into the constant ends of the chain. The variable part, items 5 to 10, is
// left alone, so coordinates and their enabled state survive.
void T6DofJoint::JointModification() {
  TGeneralizedJoint::JointModification();
  // The offsets below fit only the full shape; a chain that is empty or still being built is left
  // as it is.
  if (ETList.Count() != 16) return;
  // frame 1 as it stands, frame 2 inverted
  for (int32_t end = 0; end < 2; ++end) {
    const std::vector<TETDescription> items = Position[static_cast<size_t>(end)]->GetETDescriptions(end == 1);
    for (int32_t i = 0; i < 5 && i < static_cast<int32_t>(items.size()); ++i) {
      std::unique_ptr<TET> et = MakeETFromDescription(fElOwner, items[static_cast<size_t>(i)]);
      // The content is copied into the existing item instead of replacing it, so pointers to chain
      // items stay valid. Item i of position 2 lands at 11 + i, for example the last one, i = 4,
      // at 15.
      ETList[(end == 0 ? 0 : 11) + i]->ElAssign(et.get(), false);
    }
  }
}

// For an i other than 1 or 2 the caller's point keeps its value.
void T6DofJoint::GetLocalAttachmentPoint(int32_t i, TVector3& point) {
  if (i == 1 || i == 2) point = Position[static_cast<size_t>(i - 1)]->GetPosition();
}

// The coordinates are switched off first, because ReadParameter enables just those the text names;
// an absent key thus means a locked coordinate. After reading, the positions are evaluated before
// JointModification copies them into the chain.
int32_t T6DofJoint::ReadClassParameters(TReadUtil& reader, std::string& command) {
  MakeAllETDisabled();
  const int32_t k = TGeneralizedJoint::ReadClassParameters(reader, command);
  for (auto& p : Position) p->Refresh();
  JointModification();
  return k;
}

bool T6DofJoint::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBiLinkElement::ReadParameter(name, value, errorCode)) {
    // attachment points belong to the two positions
    for (int32_t i = 1; i <= 2; ++i)
      for (int32_t j = 1; j <= 3; ++j) {
        std::string& text = fAttachmentPoints[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
        if (text.empty()) continue;
        // The base class has parsed the point into fAttachmentPoints. The text moves on to the
        // position and the slot is emptied, so that the next key does not write the same text
        // again over a later value.
        Position[static_cast<size_t>(i - 1)]->ro1(j) = text;
        text.clear();
      }
    return true;
  }
  for (int32_t k = 0; k < 6; ++k) {
    // The keys angle1 to angle3 are ambiguous: with PosIndex 0 they are initial values of the
    // joint rotations, the same as angle10 to angle30, and with 1 or 2 they are passed to that
    // position.
    const bool shortAngle = k >= 3 && PosIndex == 0 && name == std::string("angle") + char('1' + k - 3);
    if (name == kJointCoordKeys[k] || shortAngle) {
      if (TET* et = GetVariableET(k)) {
        // Naming a coordinate is what frees it, so x0=0 still enables the first translation.
        et->SetEnabled(true);
        et->SetCoord0(StrToFloatValue(value, errorCode));
      }
      return true;
    }
  }
  if (name == "angles") {
    SetAnglesTypeIndex(GetAnglesTypeIndexByString(value));
    return true;
  }
  // Accepted and ignored, so that a text with this key still reads without being refused.
  if (name.find("canlinear") != std::string::npos) return true;
  if (name == "position") {
    PosIndex = StrToIntValue(value, errorCode);
    // The values -3 to -1 select position 1. Any other value outside 1 and 2, such as 0, closes
    // the position blocks, and unknown keys are then refused.
    if (PosIndex >= -3 && PosIndex <= -1) PosIndex = 1;
    return true;
  }
  if (PosIndex == 1 || PosIndex == 2)
    return Position[static_cast<size_t>(PosIndex - 1)]->ReadParameter(name, value, errorCode);
  return false;
}

// The order matters to ReadParameter: each position=N line directs the keys after it, and
// position=0 must come before the joint's own keys.
void T6DofJoint::Save(std::vector<std::string>& lines) {
  lines.push_back("  with jnt6dof; ");
  lines.push_back("  position=1;");
  Position[0]->Save(lines);
  lines.push_back("  position=2;");
  Position[1]->Save(lines);
  lines.push_back("  position=0;");
  const bool allOff = ETList.Count() > 6 && !ETList[4]->GetEnabled() && !ETList[5]->GetEnabled() &&
                      !ETList[6]->GetEnabled();
  if (!allOff) lines.push_back(std::string("  angles=") + AnglesTypeNames[fAnglesTypeIndex] + "; ");
  for (int32_t k = 0; k < 6; ++k) {
    TET* et = GetVariableET(k);
    // A disabled coordinate is left out together with its value; on reading, the missing key keeps
    // it disabled.
    if (!et || !et->GetEnabled()) continue;
    lines.push_back("  ");
    WriteFloatParam(lines, kJointCoordKeys[k], et->Coord0());
  }
}

void T6DofJoint::SetElOwner(TQWCustomObject* model) {
  TGeneralizedJoint::SetElOwner(model);
  for (auto& p : Position) p->SetElOwner(model);
}

// Copies the chain through the base class, then restores what belongs to this kind: sequence,
// positions and their mirror axle. JointModification comes last because it needs the copied
// positions.
void T6DofJoint::ElAssign(TBasicElement* source, bool copyHandle) {
  auto* s = dynamic_cast<T6DofJoint*>(source);
  if (!s || s == this) {
    TGeneralizedJoint::ElAssign(source, copyHandle);
    return;
  }
  // Cleared only after the test for self-assignment, since otherwise copying an object onto itself
  // would lose its chain.
  ETList.Clear();
  TGeneralizedJoint::ElAssign(source, copyHandle);
  SetAnglesTypeIndex(s->fAnglesTypeIndex);
  for (size_t i = 0; i < 2; ++i) {
    Position[i]->ElAssign(s->Position[i].get(), copyHandle);
    Position[i]->fMirrorAxle = s->Position[i]->fMirrorAxle;
  }
  JointModification();
}

// With automatic detection, position 2 is not taken from its own data but computed so that both
// frames coincide for the current placement of the bodies. It needs two bodies, the second not
// being the external one.
void T6DofJoint::RefreshNumeric() {
  TGeneralizedJoint::RefreshNumeric();
  Position[0]->Refresh();
  bool moved = false;
  auto* joint = dynamic_cast<TBiLinkElement*>(GetRootBasicOwner());
  if (joint && joint->GetAutoDetection()) {
    TBody* b1 = joint->GetBody1();
    TBody* b2 = joint->GetBody2();
    if (b1 && b2 && b2 != ExternalBody.get()) {
      // position 2 onto position 1 as the bodies stand
      const TMatrix3& a1 = b1->Orientation;
      const TMatrix3& a2 = b2->Orientation;
      TVector3 w, d, v;
      // The point goes from body 1 to global axes, w = A1 p1 + r1, and then into body 2, v = A2'
      // (w - r2), where ' is the transpose. With unturned bodies at x = 0 and x = 1 and p1 at x =
      // 3, position 2 gets x = 2.
      Mat3MulVec(a1, Position[0]->GetPosition(), false, w);
      Vec3AddTo(w, b1->Position0);
      Vec3Sub(w, b2->Position0, d);
      Mat3MulVec(a2, d, true, v);
      Position[1]->SetPosition(v);
      TMatrix3 m1, m2;
      Mat3Mul(a1, Position[0]->GetOrientation(), m1);
      TMatrix3 a2t;
      Mat3Transpose(a2, a2t);
      // The orientation follows the same path, A2' A1 M1; the transpose serves as the inverse
      // because these are rotation matrices.
      Mat3Mul(a2t, m1, m2);
      Position[1]->SetOrientation(m2);
      moved = true;
    }
  }
  Position[1]->Refresh();
  // The chain still holds the former frame 2, so it is filled again once position 2 has moved and
  // been refreshed.
  if (moved) JointModification();
}

int32_t T6DofJoint::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return Position[0]->ReplaceIdent(oldName, newName) + Position[1]->ReplaceIdent(oldName, newName);
}

// ---------------------------------------------------------------- TRodJoint

TRodJoint::TRodJoint(TQWCustomObject* model, TReadWriteElement* owner)
    : TJointData(model, owner), TimeFunction(std::make_unique<qw::TTimeFunction>(this)) {
  TimeFunction->SetTimeFunctionType(tfExpression);
}

TRodJoint::~TRodJoint() = default;

int32_t TRodJoint::GetTimeFunctionType() const { return TimeFunction->GetTimeFunctionType(); }

// Any change of kind or formula drops the compiled evaluators; RodLengthData compiles them again
// when they are next needed.
void TRodJoint::SetTimeFunctionType(int32_t kind) {
  TimeFunction->SetTimeFunctionType(kind);
  EvaluatorList.reset();
}

// The compiled formulas are given the address of fTimeCell, so they belong to this object and
// cannot be shared with a copy.
void TRodJoint::InitRapidParser() {
  EvaluatorList = CompileTimeFormulas(*TimeFunction, GetOwnerModel(this), &fTimeCell);
}

void TRodJoint::RodLengthData(double& value, double& d1, double& d2, double t) {
  const int32_t kind = TimeFunction->GetTimeFunctionType();
  // Compiles on first use and only for the kinds that are given by formulas. For other kinds a
  // null evaluator list is passed on unless an earlier one is present.
  if (!EvaluatorList && (kind == tfExpression || kind == tfLight || kind == tfSchedule)) InitRapidParser();
  // without symbolic derivatives the rates come by central differences
  EvaluateTimeFormulas(*TimeFunction, EvaluatorList.get(), fTimeCell, t, value, d1, d2);
}

bool TRodJoint::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TJointData::ReadParameter(name, value, errorCode)) return true;
  int32_t position = 0;
  if (name == "functiontype") {
    EvaluatorList.reset();
    return TimeFunction->ReadParameter(name, value, errorCode);
  }
  if (name == "function") {
    // A schedule is not a single expression and skips the check, so functiontype has to precede
    // function in the text. A formula that fails sets error 12 and the old function stays; the key
    // still counts as taken.
    if (TimeFunction->GetTimeFunctionType() != tfSchedule &&
        !VerifyExpression(value, etTimeFunction, fElOwner, false, position)) {
      errorCode = 12;
      return true;
    }
    EvaluatorList.reset();
    return TimeFunction->ReadParameter(name, value, errorCode);
  }
  if (name == "functionname") {
    SetIdentifierExpression(value, errorCode, TimeFunction->sExternal);
    return true;
  }
  if (name == "length" || name == "d") {
    // Unlike for function, the text is stored even when the check sets error 12, so the entered
    // formula is not lost.
    if (!VerifyExpression(value, etTimeFunction, fElOwner, false, position)) errorCode = 12;
    TimeFunction->sExpression = value;
    EvaluatorList.reset();
    return true;
  }
  return name == "cbd";
}

void TRodJoint::Save(std::vector<std::string>& lines) {
  lines.push_back("  with rod; ");
  TimeFunction->Save(lines);
  TJointData::Save(lines);
}

void TRodJoint::ElAssign(TBasicElement* source, bool copyHandle) {
  TJointData::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<TRodJoint*>(source); s && s != this) {
    TimeFunction->ElAssign(s->TimeFunction.get());
    // The copied formulas have to be compiled anew against this object's own time cell.
    EvaluatorList.reset();
  }
}

int32_t TRodJoint::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = TJointData::ReplaceIdent(oldName, newName);
  const int32_t k = TimeFunction->ReplaceIdent(oldName, newName);
  // Only a real replacement makes the compiled formulas stale; the point expressions counted in n
  // do not enter them.
  if (k > 0) EvaluatorList.reset();
  return n + k;
}

void TRodJoint::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TJointData::Verify(errors, kindText, tag);
  // The time function does not know the element that owns it, so errors added after this mark and
  // lacking an element are given the tag. Earlier entries are not touched.
  const size_t before = errors.size();
  TimeFunction->Verify(errors, kindText);
  for (size_t i = before; i < errors.size(); ++i)
    if (!errors[i].Element) errors[i].Element = tag;
}

void TRodJoint::SetPointExpression(int32_t i, int32_t j, const std::string& text) {
  TJointData::SetPointExpression(i, j, text);
  // Keeps the joint's copy of the point in step. The comparison also ends the exchange if the
  // joint hands the same text back to its data.
  if (Parent && Parent->GetPointExpression(i, j) != text) Parent->SetPointExpression(i, j, text);
}

bool TRodJoint::Connected() { return Parent ? Parent->Connected() : TJointData::Connected(); }

void TRodJoint::RefreshNumeric() {
  TJointData::RefreshNumeric();
  TimeFunction->RefreshNumeric();
}

// ---------------------------------------------------------------- TFictJoint

TFictJoint::TFictJoint(TQWCustomObject* model, TReadWriteElement* owner) : TJointData(model, owner) {
  for (auto& point : fAttachmentPoints)
    for (std::string& s : point) s.clear();
}

int32_t TFictJoint::DisabledTranslations() const {
  int32_t n = 0;
  for (bool e : TranslationsEnabled)
    if (!e) ++n;
  return n;
}

// A cut joint has no coordinates of its own and acts through constraints instead. With x and y
// fixed, an uncut joint has 4 degrees of freedom, 5 coordinates and no constraints; a cut one has
// 0, 0 and 2.
int32_t TFictJoint::NDOF() const { return CutJoint ? 0 : 6 - DisabledTranslations(); }

// One more than NDOF, because the rotation is described by four Euler parameters for three
// freedoms.
int32_t TFictJoint::CoordNumber() const { return CutJoint ? 0 : 7 - DisabledTranslations(); }

int32_t TFictJoint::ConstrNumber() const { return CutJoint ? DisabledTranslations() : 0; }

// Cut and with no direction fixed, the joint has neither coordinates nor constraints, so its data
// have no effect.
bool TFictJoint::CanDataRemove() { return CutJoint && DisabledTranslations() == 0; }

// Coordinates are numbered as they are counted: the free translations in
// the order x, y, z, then the four Euler parameters.
double TFictJoint::GetCoordinate(int32_t i) const {
  for (int32_t k = 0; k < 3; ++k) {
    if (!TranslationsEnabled[static_cast<size_t>(k)]) continue;
    // Each free translation uses up one count of i, so after the loop i numbers the Euler
    // parameters. With y fixed, 0 is x, 1 is z and 2 is the cosine term. An index out of range
    // ends in the default and gives 0.
    if (i-- == 0) return Coordinates(k + 1);
  }
  const double phi = angle * kKindDegToRad;
  TVector3 e = SimEVector;
  Vec3Normalize(e);
  switch (i) {
    case 0: return std::cos(phi / 2);
    case 1: return std::sin(phi / 2) * e.x;
    case 2: return std::sin(phi / 2) * e.y;
    case 3: return std::sin(phi / 2) * e.z;
    default: return 0.0;
  }
}

// Uses the numbering of GetCoordinate. The four Euler parameters are gathered in QVector, and only
// the fourth updates axis and angle, so a caller must set all four and the last one last. Until
// then GetCoordinate still returns the old rotation.
void TFictJoint::SetCoordinate(int32_t i, double value) {
  for (int32_t k = 0; k < 3; ++k) {
    if (!TranslationsEnabled[static_cast<size_t>(k)]) continue;
    if (i-- == 0) {
      Coordinates(k + 1) = value;
      return;
    }
  }
  if (i < 0 || i > 3) return;
  QVector[static_cast<size_t>(i)] = value;
  if (i != 3) return;
  // the last parameter sets the rotation
  TMatrix3 m;
  QuaternionToMat3(m, QVector[0], QVector[1], QVector[2], QVector[3]);
  double a = 0;
  TVector3 axis{1.0, 0.0, 0.0};
  MkVectAng(&a, &axis, &m);
  SimEVector = axis;
  angle = -a / kKindDegToRad;
}

// Evaluates the six point expressions into numbers; it has to run again after an expression or a
// model identifier changes.
void TFictJoint::Refresh() {
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 1; j <= 3; ++j)
      nAttachmentPoints[static_cast<size_t>(i)](j) =
          EvalInModel(fElOwner, fAttachmentPoints[static_cast<size_t>(i)][static_cast<size_t>(j - 1)]);
}

int32_t TFictJoint::ReadClassParameters(TReadUtil& reader, std::string& command) {
  // Components of the axis that the text does not name are thereby zero and not left over from
  // before.
  SimEVector = {0.0, 0.0, 0.0};
  return TJointData::ReadClassParameters(reader, command);
}

bool TFictJoint::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TJointData::ReadParameter(name, value, errorCode)) return true;
  if (name == "ex") SimEVector.x = StrToFloatValue(value, errorCode);
  else if (name == "ey") SimEVector.y = StrToFloatValue(value, errorCode);
  else if (name == "ez") SimEVector.z = StrToFloatValue(value, errorCode);
  else if (name == "angle") angle = StrToFloatValue(value, errorCode);
  else if (name == "x0") Coordinates.x = StrToFloatValue(value, errorCode);
  else if (name == "y0") Coordinates.y = StrToFloatValue(value, errorCode);
  else if (name == "z0") Coordinates.z = StrToFloatValue(value, errorCode);
  else if (name == "fixed") {
    // Letters may come in either case and any order, "XZ" fixing x and z; other characters are
    // skipped. Reading only switches directions off, it does not free one again.
    for (char c : value) {
      const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (l >= 'x' && l <= 'z') TranslationsEnabled[static_cast<size_t>(l - 'x')] = false;
    }
  }
  // every key of the block is taken
  return true;
}

void TFictJoint::Save(std::vector<std::string>& lines) {
  lines.push_back("  with fict; ");
  TJointData::Save(lines);
  WriteFloatParam(lines, "ex", SimEVector.x);
  WriteFloatParam(lines, "ey", SimEVector.y);
  WriteFloatParam(lines, "ez", SimEVector.z);
  WriteFloatParam(lines, "angle", angle);
  static const char* const kKeys[3] = {"x0", "y0", "z0"};
  std::string fixed;
  for (int32_t k = 0; k < 3; ++k) {
    if (TranslationsEnabled[static_cast<size_t>(k)])
      WriteFloatParam(lines, kKeys[k], Coordinates(k + 1));
    else
      fixed += static_cast<char>('x' + k);
  }
  // Joined to the last line, which exists because the header was added above. A fixed direction
  // appears here in place of its initial value: with y fixed, x0 and z0 are written and then
  // fixed=y.
  if (!fixed.empty()) lines.back() += " fixed=" + fixed + ";";
}

void TFictJoint::ElAssign(TBasicElement* source, bool copyHandle) {
  TJointData::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TFictJoint*>(source);
  if (!s || s == this) return;
  SimEVector = s->SimEVector;
  Coordinates = s->Coordinates;
  angle = s->angle;
  TranslationsEnabled = s->TranslationsEnabled;
  fAttachmentPoints = s->fAttachmentPoints;
}

// Works on the joint's point expressions as well as on its own, because either copy left with the
// old name would no longer match the other. The count covers each replacement once, not once per
// copy.
int32_t TFictJoint::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  auto* joint = dynamic_cast<TBiLinkElement*>(jParent);
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 1; j <= 3; ++j) {
      std::string s = GetPointExpression(i, j);
      const int32_t k = ReplaceSymbol(oldName, newName, s);
      if (k == 0) continue;
      n += k;
      SetPointExpression(i, j, s);
      if (joint) joint->SetPointExpression(i, j, s);
    }
  return n;
}

void TFictJoint::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TJointData::Verify(errors, kindText, tag);
  auto* mbs = dynamic_cast<TQWMBSObject*>(fElOwner);
  // This kind is reported as an error in a model whose equations are linear.
  if (mbs && mbs->EquationType == etLinear) AddJointError(errors, kindText, 282, tag);
}

// ---------------------------------------------------------------- TConVelJoint

TConVelJoint::TConVelJoint(TQWCustomObject* model, TReadWriteElement* owner) : TJointData(model, owner) {}

bool TConVelJoint::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TJointData::ReadParameter(name, value, errorCode)) return true;
  if (name.size() == 3 && name[0] == 'e' && (name[1] == '1' || name[1] == '2') && name[2] >= 'x' &&
      name[2] <= 'z') {
    // The second character picks the vector and the third the component: e2z sets component 3 of
    // JointVectors[1].
    JointVectors[static_cast<size_t>(name[1] - '1')](name[2] - 'x' + 1) = StrToFloatValue(value, errorCode);
    return true;
  }
  return false;
}

void TConVelJoint::Save(std::vector<std::string>& lines) {
  lines.push_back("  with convel;");
  TJointData::Save(lines);
  lines.push_back("  ");
  static const char* const kKeys[6] = {"e1x", "e1y", "e1z", "e2x", "e2y", "e2z"};
  for (int32_t k = 0; k < 6; ++k) WriteFloatParam(lines, kKeys[k], JointVectors[static_cast<size_t>(k / 3)](k % 3 + 1));
}

void TConVelJoint::ElAssign(TBasicElement* source, bool copyHandle) {
  TJointData::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<TConVelJoint*>(source)) JointVectors = s->JointVectors;
}

void TConVelJoint::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TJointData::Verify(errors, kindText, tag);
  // A zero vector gives no axis direction. The test is for exact zero, so the vectors need not
  // have unit length.
  if (Vec3Length(JointVectors[0]) == 0 || Vec3Length(JointVectors[1]) == 0)
    AddJointError(errors, kindText, 1456, tag);
}

}  // namespace qw

namespace qw {

// ---------------------------------------------------------------- TMateJoint

namespace {
const char* const kMateTypeWords[7] = {"coincident", "concentric", "perpendicular", "parallel",
                                       "tangent",    "distance",   "angle"};
constexpr double kMateTolerance = 1e-7;
}  // namespace

TMateJoint::TMateJoint(TQWCustomObject* model, TReadWriteElement* owner)
    : T2VectorJoint(model, owner), NormalImage(std::make_unique<TAVector>()) {
  NormalImage->GO = CallService(model::Services().ArrowImage, static_cast<TCustomGraphicObject*>(nullptr));
  NormalImage->Visible = true;
}

// Places the single arrow at the attachment point of one side, in global axes. The joint owns the
// arrow and uses it for both sides, so the next call overwrites what an earlier one returned. Null
// means there is nothing to draw: no joint or body, a wrong side, a point, or a zero vector.
TAVector* TMateJoint::GetNormalImage(int32_t side) {
  if (!Parent || (side != 1 && side != 2) || fManifoldType[side - 1] == mfPoint) return nullptr;
  TBody* body = side == 1 ? Parent->GetBody1() : Parent->GetBody2();
  if (side == 2 && body == ExternalBody.get()) body = GetBody1();
  const TVector3& e = JointVectors[side - 1];
  const double length = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
  if (!body || length == 0) return nullptr;
  const TVector3 unit{e.x / length, e.y / length, e.z / length};
  TVector3 p, d;
  Mat3MulVec(body->Orientation, nAttachmentPoints[side - 1], false, p);
  Mat3MulVec(body->Orientation, unit, false, d);
  NormalImage->Position = {body->Position.x + p.x, body->Position.y + p.y, body->Position.z + p.z};
  NormalImage->Vector = d;
  NormalImage->fColor = side == 1 ? 0x0000FF : 0xFF0000;  // red, blue
  return NormalImage.get();
}

std::string TMateJoint::MateTypeWord(int32_t type) {
  return type >= 0 && type <= 6 ? kMateTypeWords[type] : "unknown";
}

// The word must match exactly, in lower case. "unknown", which Save writes for an unset type,
// matches nothing and so reads back as mtUnknown.
int32_t TMateJoint::MateTypeOfWord(const std::string& word) {
  for (int32_t k = 0; k <= 6; ++k)
    if (word == kMateTypeWords[k]) return k;
  return mtUnknown;
}

std::string TMateJoint::ManifoldWord(int32_t kind) {
  static const char* const kWords[6] = {"point", "line", "plane", "cylinder", "cone", "sphere"};
  return kind >= 1 && kind <= 6 ? kWords[kind - 1] : "unknown";
}

std::string TMateJoint::AlignWord(int32_t align) { return align == 1 ? "same" : align == 2 ? "against" : "none"; }

int32_t TMateJoint::AlignOfWord(const std::string& word) { return word == "against" ? 2 : word == "same" ? 1 : 0; }

// The one place that changes text and value together; setting fMateParam alone would leave
// nMateParam stale until the next Refresh.
void TMateJoint::SetMateParam(const std::string& text) {
  fMateParam = text;
  nMateParam = EvalInModel(fElOwner, fMateParam);
}

int32_t TMateJoint::GetManifoldType(int32_t side) const {
  return side == 1 || side == 2 ? fManifoldType[static_cast<size_t>(side - 1)] : mfNone;
}

// Reduces the entity to point, line or plane, the three kinds ManifoldPair tells apart. An
// unlisted entity kind leaves the side as it was.
void TMateJoint::SetManifoldFromCad(int32_t side, int32_t entityKind) {
  if (side != 1 && side != 2) return;
  int32_t& kind = fManifoldType[static_cast<size_t>(side - 1)];
  switch (entityKind) {
    case 1: case 6: kind = mfPoint; break;
    case 2: case 4: case 5: kind = mfLine; break;
    case 3: kind = mfPlane; break;
    default: break;
  }
}

// A code for the two kinds that does not depend on which side holds which. It relies on the
// constants rising from point over line to plane. Line with plane gives 9, plane with plane 10.
int32_t TMateJoint::ManifoldPair() const {
  const int32_t a = std::min(fManifoldType[0], fManifoldType[1]);
  const int32_t b = std::max(fManifoldType[0], fManifoldType[1]);
  if (a == mfPoint) return b == mfPoint ? 105 : b == mfLine ? 6 : b == mfPlane ? 7 : 0;
  if (a == mfLine) return b == mfLine ? 8 : 9;
  if (a == mfPlane) return 10;
  return 0;
}

// Reduces the chosen type to the one the equations use and leaves the matching number in
// NumericMateData. It is not a plain query, since it can rewrite the stored type and parameter.
int32_t TMateJoint::FinalMateType() {
  NumericMateData = nMateParam;
  if (fMateType == mtCoincident || fMateType == mtConcentric || fMateType == mtParallel) NumericMateData = 0;
  if (fMateType == mtPerpendicular) {
    // A perpendicular mate is turned into an angle of 90 degrees for good, so a later Save writes
    // matetype=angle.
    SetMateParam("90");
    nMateParam = 90;
    NumericMateData = 90;
    fMateType = mtAngle;
  }
  int32_t r = fMateType;
  const int32_t pair = ManifoldPair();
  if (fMateType == mtAngle) {
    const double x = NumericMateData;
    if (std::fabs(x) < kMateTolerance) r = mtCoincident;
    if (pair == 9 && std::fabs(std::fabs(x) - 90) < 1) r = mtPerpendicular;
    // For a line and a plane the angle to the plane's normal is the complement, hence the sine. At
    // 30 degrees this pair gets 0.5, two lines get about 0.866.
    NumericMateData = pair == 9 ? std::sin(nMateParam * kKindDegToRad) : std::cos(nMateParam * kKindDegToRad);
  }
  // Two lines or two points at zero distance coincide. Concentric lines arrive here too, as their
  // number was set to 0 above.
  if (std::fabs(NumericMateData) < kMateTolerance && (pair == 8 || pair == 105) && fMateType != mtParallel &&
      fMateType != mtAngle)
    r = mtCoincident;
  return r;
}

// Rows are coincident, parallel, distance and angle. Two concentric lines become coincident, row
// 0, pair 8, which gives 4 equations; a point at a distance from a plane gives row 2, pair 7 and 1
// equation. A type without a row or a pair without a column gives 0. The call shares the side
// effects of FinalMateType.
int32_t TMateJoint::NMateEquations() {
  const int32_t type = FinalMateType();
  // columns: 105, 6, 7, 8, 9, 10
  static const int32_t kPairs[6] = {105, 6, 7, 8, 9, 10};
  static const int32_t kCounts[4][6] = {{3, 2, 1, 4, 2, 3}, {0, 0, 0, 2, 1, 2}, {1, 1, 1, 3, 2, 3}, {1, 1, 1, 1, 1, 1}};
  const int32_t row = type == mtCoincident ? 0 : type == mtParallel ? 1 : type == mtDistance ? 2 : type == mtAngle ? 3 : -1;
  if (row < 0) return 0;
  const int32_t pair = ManifoldPair();
  for (int32_t c = 0; c < 6; ++c)
    if (kPairs[c] == pair) return kCounts[row][c];
  return 0;
}

// Concentric needs a line on at least one side. The types that compare directions exclude a point,
// which has none.
bool TMateJoint::CanSetMateType(int32_t type) const {
  const bool line = fManifoldType[0] == mfLine || fManifoldType[1] == mfLine;
  const bool point = fManifoldType[0] == mfPoint || fManifoldType[1] == mfPoint;
  if (type == mtConcentric) return line;
  if (type == mtPerpendicular || type == mtParallel || type == mtTangent || type == mtAngle) return !point;
  return true;
}

// The same rules seen from the other choice, with the type given and a kind to be picked; changes
// here and in CanSetMateType belong together.
bool TMateJoint::CanSetManifoldType(int32_t kind) const {
  if (kind == mfPoint)
    return !(fMateType == mtConcentric || fMateType == mtPerpendicular || fMateType == mtParallel ||
             fMateType == mtTangent || fMateType == mtAngle);
  if (kind == mfPlane) return fMateType != mtConcentric;
  return true;
}

// Keeps the side with the higher kind first, so a point on body 1 and a plane on body 2 change
// places. Everything that belongs to a side must move with it: body, kind, vector, radius and both
// copies of the point. A second call finds the order right and does nothing.
void TMateJoint::CorrectInverse() {
  if (fManifoldType[0] >= fManifoldType[1]) return;
  // bodies: body 1 becomes the former effective body 2
  if (Parent) {
    TBody* b1 = Parent->GetBody1();
    TBody* b2 = Parent->GetBody2();
    Parent->SetBody1(b2);
    Parent->SetBody2(b1);
  }
  std::swap(fManifoldType[0], fManifoldType[1]);
  std::swap(JointVectors[0], JointVectors[1]);
  std::swap(fAttachmentPoints[0], fAttachmentPoints[1]);
  if (Parent) std::swap(Parent->fAttachmentPoints[0], Parent->fAttachmentPoints[1]);
  std::swap(Radii[0], Radii[1]);
  // The expressions have changed places but the numbers have not, so they are evaluated again.
  if (Parent) Parent->Refresh();
}

void TMateJoint::Refresh() {
  // The points of the data take precedence: a change made only in the joint's copy is overwritten
  // here.
  if (Parent) Parent->fAttachmentPoints = fAttachmentPoints;
  TBiLinkElement::Refresh();
  nMateParam = EvalInModel(fElOwner, fMateParam);
}

int32_t TMateJoint::ReadClassParameters(TReadUtil& reader, std::string& command) {
  const int32_t k = T2VectorJoint::ReadClassParameters(reader, command);
  // Runs after the whole block, because the order of the sides can be judged only when both kinds
  // are known.
  CorrectInverse();
  return k;
}

bool TMateJoint::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (T2VectorJoint::ReadParameter(name, value, errorCode)) return true;
  if (name == "manifold1" || name == "manifold2") {
    const std::string w = value;
    const int32_t side = name.back() - '0';
    // A sphere counts as a point, a cylinder or cone as a line, and Save then writes the reduced
    // word. An unknown word leaves the kind unchanged, yet the key is taken.
    if (w == "point" || w == "sphere") SetManifoldFromCad(side, 1);
    else if (w == "line" || w == "cylinder" || w == "cone") SetManifoldFromCad(side, 2);
    else if (w == "plane") SetManifoldFromCad(side, 3);
    return true;
  }
  if (name == "mateparam") {
    std::string text;
    SetExpressionParameter(fElOwner, value, errorCode, text, true);
    SetMateParam(text);
    return true;
  }
  if (name == "align") {
    MateAlign = AlignOfWord(value);
    return true;
  }
  if (name == "matetype") {
    fMateType = MateTypeOfWord(value);
    return true;
  }
  return false;
}

void TMateJoint::Save(std::vector<std::string>& lines) {
  lines.push_back("  with matejoint; matetype=" + MateTypeWord(fMateType) + ";");
  lines.push_back("  align=" + AlignWord(MateAlign) + ";");
  lines.push_back("  manifold1=" + ManifoldWord(fManifoldType[0]) + "; manifold2=" + ManifoldWord(fManifoldType[1]) + ";");
  WriteStringParam(lines, fMateParam, "mateparam");
  T2VectorJoint::Save(lines);
}

void TMateJoint::ElAssign(TBasicElement* source, bool copyHandle) {
  T2VectorJoint::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TMateJoint*>(source);
  if (!s || s == this) return;
  fMateType = s->fMateType;
  // a side without a kind is copied too
  fManifoldType = s->fManifoldType;
  SetMateParam(s->fMateParam);
  MateAlign = s->MateAlign;
}

void TMateJoint::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  T2VectorJoint::Verify(errors, kindText, tag);
  // At most one mate error is reported, the most basic first: no type, then a type that does not
  // suit the kinds, then a zero vector. The vector of a point side is not tested because a point
  // needs no direction.
  if (fMateType == mtUnknown) {
    AddJointError(errors, kindText, 1285, tag);
  } else if (!CanSetMateType(fMateType) || !CanSetManifoldType(fManifoldType[0]) ||
             !CanSetManifoldType(fManifoldType[1])) {
    AddJointError(errors, kindText, 1282, tag);
  } else if ((fManifoldType[0] != mfPoint && Vec3Length(JointVectors[0]) == 0) ||
             (fManifoldType[1] != mfPoint && Vec3Length(JointVectors[1]) == 0)) {
    AddJointError(errors, kindText, 1287, tag);
  }
}

}  // namespace qw
