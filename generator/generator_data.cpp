/*
 * Keeps the symbolic results of one equation generation and supplies the algebra that builds them.
 * The vector and matrix routines sum products into fresh polynomials, use indices 1 to 3 and treat
 * a null entry as zero. Their results belong to the caller, while a record frees its polynomials
 * when it is destroyed, so no polynomial may sit in two owners at once. The global lists own their
 * records, and plain pointers between records keep nothing alive. The reset sets the symbol
 * counter back to zero, so it has to come before a generation makes its symbols.
 */
#include "generator/generator_data.h"

#include <algorithm>
#include <cmath>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "generator/subexpressions.h"
#include "model/basic_element.h"
#include "modeltext/expressions/expression_text.h"

namespace qw {

TSyntParam SyntParam;

std::vector<std::unique_ptr<TSBody>> SBodyList;
std::vector<std::unique_ptr<TSyntSubsystem>> SyntSubsystemList;
std::vector<std::unique_ptr<TTimeFunctionS>> TimeFunctionList;
std::vector<std::unique_ptr<TForceFunction>> ForceFunctionList;
std::vector<std::unique_ptr<TContFunction>> ContFunctionList;
std::vector<std::unique_ptr<TZGOFunction>> ZGOFunctionList;
std::vector<std::unique_ptr<TNewSymbol>> NewSymbolList;
std::vector<std::unique_ptr<tSyntJoint>> SyntJointList;
const std::vector<std::string> KnownArrayPrefixes{"_bforce[",  "_bmoment[", "_equaternion[", "_bquaternion[",
                                                  "_mass[",    "_rcenter[", "_tinertia["};
std::vector<int32_t> GivenTrigMarks;

namespace {

// sum += a * b (a, b untouched)
void AddProduct(const Reihe* a, const Reihe* b, ReihePtr& sum) {
  ReihePtr p = nullptr;
  MulPoly(a, b, p);
  // The merge takes over the terms of p, so p is not freed here; a product that came out null
  // leaves the sum as it was.
  if (p) MergePoly(sum, p, sum);
}

// a1*b1 - a2*b2
ReihePtr CrossComponent(const Reihe* a1, const Reihe* b1, const Reihe* a2, const Reihe* b2) {
  ReihePtr sum = nullptr;
  AddProduct(a1, b1, sum);
  // The minus sign goes onto a copy because b2 still belongs to the caller; the holder frees that
  // copy on return.
  TPolyHolder nb(CopyPoly(b2));
  ScalePoly(*nb, -1.0);
  AddProduct(a2, nb.get(), sum);
  return sum;
}

}  // namespace

void FreeVec3(Coordin_& v) {
  for (auto& p : v) FreePoly(p);
}

void FreeMat3(TransMatr& m) {
  for (auto& row : m)
    for (auto& p : row) FreePoly(p);
}

ReihePtr DotVec3(const Coordin_& a, const Coordin_& b) {
  ReihePtr sum = nullptr;
  for (int i = 1; i <= 3; ++i) AddProduct(a[i], b[i], sum);
  return sum;
}

Coordin_ CrossVec3(const Coordin_& a, const Coordin_& b) {
  Coordin_ c{};
  c[1] = CrossComponent(a[2], b[3], a[3], b[2]);
  c[2] = CrossComponent(a[3], b[1], a[1], b[3]);
  c[3] = CrossComponent(a[1], b[2], a[2], b[1]);
  return c;
}

TransMatr MulMat3(const TransMatr& a, const TransMatr& b) {
  TransMatr c{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) AddProduct(a[i][k], b[k][j], c[i][j]);
  return c;
}

// Gives the transpose of a times b without building the transpose: a is read down its column i
// instead of along its row.
TransMatr MulMat3TA(const TransMatr& a, const TransMatr& b) {
  TransMatr c{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      for (int k = 1; k <= 3; ++k) AddProduct(a[k][i], b[k][j], c[i][j]);
  return c;
}

Coordin_ MulMat3Vec(bool transposed, const TransMatr& m, const Coordin_& v) {
  Coordin_ u{};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) AddProduct(transposed ? m[k][i] : m[i][k], v[k], u[i]);
  return u;
}

TransMatr RotationMatrix(int32_t s, int32_t kind, Coordin_& axis, bool small, int32_t b, double phi) {
  // the numeric axis, normalised
  double e[4] = {0, 0, 0, 0};
  for (int i = 1; i <= 3; ++i) {
    // This trims the caller's own axis, which is why the joint derivation passes a copy. Only the
    // first term's coefficient is read afterwards, so each component must be a plain number.
    DropSmallTerms(axis[i]);
    e[i] = axis[i] ? axis[i]->Coef : 0.0;
  }
  const double len = std::sqrt(e[1] * e[1] + e[2] * e[2] + e[3] * e[3]);
  if (len == 0.0) {
    AppMessageDlg("Internal error : zero vector of rotation. Object equations will be incorrect!", mtCustom, mbOK);
    e[1] = 1.0;
    e[2] = e[3] = 0.0;
  } else {
    // An axis of (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0).
    for (int i = 1; i <= 3; ++i) e[i] /= len;
  }
  // sine, cosine and versine
  ReihePtr S = nullptr, C = nullptr, V = nullptr;
  bool symbolic = true;
  if (kind == 3 || kind == 4) {
    if (!small) {
      // Trigonometric symbols are numbered by angle alone, so the translational coordinates are
      // taken off s. The small case below uses s as it stands.
      const int32_t j = s - TranslationalCount;
      S = MakeTrigPoly(j, 1, 1.0);
      C = MakeTrigPoly(j, 2, 1.0);
    } else {
      // For a small angle q the sine is q and the cosine 1 - q*q/2, which makes the versine q*q/2.
      // Symbol 0 stands for the constant 1.
      S = MakeSymbolPoly(s, 1);
      C = MakeSymbolPoly(0, 1);
      ReihePtr x2 = nullptr;
      MulPoly(S, S, x2);
      ScalePoly(x2, -0.5);
      MergePoly(C, x2, C);
    }
  } else if (b != 0) {
    // Marks the given cosine b+1 and sine b+2 as used; an index outside the mark table is skipped,
    // but its symbol still enters the matrix.
    for (int32_t k : {b + 1, b + 2})
      if (k >= 1 && static_cast<size_t>(k) < GivenTrigMarks.size()) GivenTrigMarks[static_cast<size_t>(k)] = 1;
    C = MakeSymbolPoly(b + 1, 1);
    S = MakeSymbolPoly(b + 2, 1);
  } else {
    symbolic = false;
    S = MakePoly(0, 0, std::sin(phi));
    C = MakePoly(0, 0, std::cos(phi));
    V = MakePoly(0, 0, 1.0 - std::cos(phi));
  }
  if (symbolic) {
    V = MakeSymbolPoly(0, 1);
    // The merge uses up its inputs, and C is still needed for the diagonal, so a copy is negated
    // to form 1 - C.
    ReihePtr mc = CopyPoly(C);
    ScalePoly(mc, -1.0);
    MergePoly(V, mc, V);
  }
  auto scaled = [](const Reihe* p, double c) {
    ReihePtr q = CopyPoly(p);
    ScalePoly(q, c);
    return q;
  };
  // Builds vf*V + sf*second from scaled copies, so that S, C and V survive all nine entries and
  // are freed once at the end.
  auto entry = [&](double vf, const Reihe* second, double sf) {
    ReihePtr a = scaled(V, vf);
    ReihePtr b2 = scaled(second, sf);
    ReihePtr r = nullptr;
    MergePoly(a, b2, r);
    return r;
  };
  const double x = e[1], y = e[2], z = e[3];
  TransMatr m{};
  // The matrix takes parent components to child components; its transpose leads back. About z by
  // 90 degrees, m[1][2] is 1 and m[2][1] is -1, so the parent's x axis reads (0, -1, 0) in the
  // child frame.
  m[1][1] = entry(x * x, C, 1.0);
  m[1][2] = entry(x * y, S, z);
  m[1][3] = entry(x * z, S, -y);
  m[2][1] = entry(x * y, S, -z);
  m[2][2] = entry(y * y, C, 1.0);
  m[2][3] = entry(y * z, S, x);
  m[3][1] = entry(x * z, S, y);
  m[3][2] = entry(y * z, S, -x);
  m[3][3] = entry(z * z, C, 1.0);
  FreePoly(S);
  FreePoly(C);
  FreePoly(V);
  return m;
}

TSBody::TSBody() = default;

TSBody::~TSBody() {
  FreePoly(mass);
  FreeMat3(InertiaMatrix);
  FreeMat3(Ai0);
  for (Coordin_* v : {&ri0, &vi0, &omi0, &ei0, &aci0, &Force, &Moment, &rc, &rc0}) FreeVec3(*v);
  for (auto& v : _hdMatr) FreeVec3(v);
}

TSyntSubsystem::TSyntSubsystem(TBasicElement* owner) : Owner(owner) {
  // Starts as the identity: ones on the diagonal, null for the zeros elsewhere.
  for (int i = 1; i <= 3; ++i) baseOrientation[i][i] = MakeSymbolPoly(0, 1);
}

TSyntSubsystem::~TSyntSubsystem() {
  FreeVec3(basePosition);
  FreeMat3(baseOrientation);
}

TQuaternionData::~TQuaternionData() {
  for (Coordin_& p : sAttachmentPoints) FreeVec3(p);
  FreeMat3(BQuaternion);
  FreeVec3(EQuaternion);
}

TForcePair::TForcePair(const Coordin_& force, const Coordin_& moment) {
  for (int i = 1; i <= 3; ++i) {
    eForce[i] = CopyPoly(force[i]);
    eMoment[i] = CopyPoly(moment[i]);
  }
}

TForcePair::~TForcePair() {
  FreeVec3(eForce);
  FreeVec3(eMoment);
}

void TForcePair::Optimize() {
  for (int i = 1; i <= 3; ++i) {
    OptimizePoly(eForce[i]);
    OptimizePoly(eMoment[i]);
  }
}

tSyntJoint::~tSyntJoint() {
  for (size_t k = 0; k < DJointMatrix.size(); ++k) {
    FreeVec3(DJointMatrix[k]);
    if (k < BJointMatrix.size()) FreeVec3(BJointMatrix[k]);
  }
  // The two lists may differ in length. With 3 D entries and 5 B entries, the first loop frees
  // three of each and this one the last two of B.
  for (size_t k = DJointMatrix.size(); k < BJointMatrix.size(); ++k) FreeVec3(BJointMatrix[k]);
  for (Coordin_& v : fdBdX) FreeVec3(v);
  for (Coordin_& v : fdDdX) FreeVec3(v);
}

namespace {
size_t TableIndex(int32_t i, int32_t j) {
  if (i < 1 || j < 1 || i > tSyntJoint::kMaxTable || j > tSyntJoint::kMaxTable)
    throw EQWError("A joint has more than 20 coordinates for the equations");
  // Row by row from zero: (1,1) gives 0, (2,3) gives 22 and (20,20) gives 399, the last element.
  return static_cast<size_t>(i - 1) * tSyntJoint::kMaxTable + static_cast<size_t>(j - 1);
}
}  // namespace

Coordin_& tSyntJoint::dBdX(int32_t i, int32_t j) { return fdBdX[TableIndex(i, j)]; }
Coordin_& tSyntJoint::dDdX(int32_t i, int32_t j) { return fdDdX[TableIndex(i, j)]; }

TQWFunction::~TQWFunction() { FreePoly(_Function); }

TTimeFunctionS::~TTimeFunctionS() {
  FreePoly(_dFunction);
  FreePoly(_ddFunction);
}

TContFunction::~TContFunction() {
  FreePoly(_dFunctionX);
  FreePoly(_dFunctionY);
}

// Replaces the text only; a polynomial already held in _Function stays as it is.
void SetFunctionExpression(TQWFunction& f, const std::string& text) {
  if (text.find('^') != std::string::npos) {
    std::string r;
    ReplacePowerOperators(text, "power", r);
    f.fExpression = r;
  } else {
    f.fExpression = text;
  }
}

// Each construction takes a fresh symbol and does not enter itself in NewSymbolList, so look the
// expression up first to reuse an existing symbol.
TNewSymbol::TNewSymbol(TQWCustomObject* owner, const std::string& expression)
    : P(NewSymbolPoly()), Owner(owner), Expression(expression) {}

TNewSymbol::~TNewSymbol() { FreePoly(P); }

ReihePtr FindNewSymbol(const std::string& expression, TQWCustomObject* owner) {
  const std::string key = LowerCase(Trim(expression));
  // Letter case is ignored, but the owner must be the same object: equal text under another owner
  // is a different symbol. The caller frees the returned copy.
  for (const auto& n : NewSymbolList)
    if (n->Owner == owner && LowerCase(n->Expression) == key) return CopyPoly(n->P);
  return nullptr;
}

int32_t GenerationProgressStep = 0;
std::vector<std::string>* GenerationLog = nullptr;

namespace {
std::string ProgressLine;  // the log's last line before the first step
}  // namespace

void ShowGenerationProgress(int32_t total) {
  if (total == 0) return;
  // Steps count even without a log. The percentage is cut to a whole number, so step 1 of 3 shows
  // 33%.
  ++GenerationProgressStep;
  if (!GenerationLog) return;
  if (GenerationProgressStep == 1) ProgressLine = GenerationLog->empty() ? std::string() : GenerationLog->back();
  const std::string text = ProgressLine + " " + std::to_string(GenerationProgressStep * 100 / total) + "%";
  if (GenerationLog->empty())
    GenerationLog->push_back(text);
  else
    GenerationLog->back() = text;
}

void ResetGeneratorGlobals() {
  // Destroys the bodies before the subsystems their Owner pointers refer to; the other record
  // lists are not touched here.
  SBodyList.clear();
  SyntSubsystemList.clear();
  SymbolCounter = 0;
  TimeSymbol = 0;
  SymbolsPerWord = 9;
  SmallOrderLimit = 2;
  MaxExponent = 2;  // the driver sets the packing constants next
  OptimizeEnabled = true;
  PairProductsFirst = false;
}

}  // namespace qw
