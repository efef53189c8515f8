// The law classes of the scalar force kinds: parameters, statements, checks.
#include <algorithm>
#include <memory>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "foundation/number_lists.h"
#include "foundation/text_utils.h"
#include "model/bodies/points.h"
#include "model/contour_text.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/forces/scalar_force.h"
#include "model/forces/scalar_force_util.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/point_lists.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// finding messages
constexpr int32_t kMsgNoCurvePoints = 225;
constexpr int32_t kMsgNoExpression = 226;
constexpr int32_t kMsgNoFunctionName = 227;
constexpr int32_t kMsgBadBFrcExpression = 189;
constexpr int32_t kMsgTooFewPoints = 210;
constexpr int32_t kMsgNoStiffness = 254;
constexpr int32_t kMsgNoNormalForce = 255;
constexpr int32_t kMsgNoFrictionCoef = 256;
constexpr int32_t kMsgNoLineIdentifier = 988;
constexpr int32_t kMsgMainBranch = 994;
constexpr int32_t kMsgSideBranch = 995;
constexpr int32_t kMsgReturnBranch = 996;
constexpr int32_t kMsgBranchIndices = 997;
constexpr int32_t kMsgBranchesJoin = 998;
constexpr int32_t kMsgBranchNotFunction = 999;
constexpr int32_t kMsgLibraryNotLoaded = 1372;
constexpr int32_t kMsgNoVariable = 1389;
constexpr int32_t kMsgImpactParameters = 1459;
constexpr int32_t kMsgSpringSegments = 1583;
constexpr int32_t kMsgSpringDecreases = 1585;
constexpr int32_t kMsgDamperDecreases = 1586;
constexpr int32_t kMsgSpringNotStrict = 1587;
constexpr int32_t kMsgDamperNotStrict = 1588;
constexpr int32_t kMsgNotSymbolic = 1604;
constexpr int32_t kMsgNoCurves = 1650;

std::unique_ptr<TCustomContinuum> TwoPointCurve(double x1, double y1, double x2, double y2) {
  auto c = std::make_unique<TCustomContinuum>();
  RCurve line = CurveClasses()[ctLine];
  c->Add(line->Create(x1, y1));
  c->Add(line->Create(x2, y2));
  c->Refresh();
  return c;
}

TIdentifierList* IdentifiersOf(TBasicElement* law) {
  TQWCustomObject* m = law->GetElOwner();
  return m ? m->IdentifierList.get() : nullptr;
}

void CopyCurve(TCustomContinuum& to, const TCustomContinuum& from) { Assign(to, from); }

// the x of the curve's points never decrease (strict: always increase)
bool XIncreases(const TCustomContinuum& c, bool strict) {
  for (int32_t i = 1; i < c.Count(); ++i) {
    const double a = c.GetCurve(i - 1)->X(), b = c.GetCurve(i)->X();
    if (strict ? !(b > a) : b < a) return false;
  }
  return true;
}

}  // namespace

// ---- linear ----

TBFrcLinear::TBFrcLinear(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

bool TBFrcLinear::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // an old text gives one coefficient and says whether it acts on x or v
  auto moveToDamping = [this] {
    if (OldStyle && !Elastic) {
      cDiss = cStiff;
      cStiff.clear();
    }
  };
  if (name == "f0") SetLawExpression(this, value, errorCode, F0);
  else if (name == "k") {
    SetLawExpression(this, value, errorCode, cStiff);
    moveToDamping();
  } else if (name == "l0" || name == "x0") SetLawExpression(this, value, errorCode, x0);
  else if (name == "d") SetLawExpression(this, value, errorCode, cDiss);
  else if (name == "q") SetLawExpression(this, value, errorCode, Q0);
  else if (name == "w") SetLawExpression(this, value, errorCode, Omega);
  else if (name == "a") SetLawExpression(this, value, errorCode, Alpha);
  else if (name == "var" || name == "argument") {
    OldStyle = true;
    Elastic = LowerCase(value) == "x";
    moveToDamping();
  } else {
    return false;
  }
  return true;
}

void TBFrcLinear::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  BeginPairLine(lines);
  AppendPair(lines, "f0", F0);
  AppendPair(lines, "k", cStiff);
  AppendPair(lines, "l0", x0);
  AppendPair(lines, "d", cDiss);
  AppendPair(lines, "q", Q0);
  AppendPair(lines, "w", Omega);
  AppendPair(lines, "a", Alpha);
}

void TBFrcLinear::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcLinear*>(source);
  if (!s) return;
  F0 = s->F0;
  cStiff = s->cStiff;
  x0 = s->x0;
  cDiss = s->cDiss;
  Q0 = s->Q0;
  Omega = s->Omega;
  Alpha = s->Alpha;
  Elastic = s->Elastic;
  OldStyle = s->OldStyle;
}

int32_t TBFrcLinear::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ReplaceInTexts(oldName, newName, {&F0, &cStiff, &x0, &cDiss, &Q0, &Omega, &Alpha});
}

void TBFrcLinear::Verify(TProblemList&, const std::string&, TBasicElement*) {}

std::unique_ptr<TBasicElement> TBFrcLinear::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcLinear>(model);
}

// ---- friction ----

TBFrcFriction::TBFrcFriction(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

bool TBFrcFriction::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "n") SetLawExpression(this, value, errorCode, NForce);
  else if (name == "ffr") SetLawExpression(this, value, errorCode, fFriction);
  else if (name == "ffr0") SetLawExpression(this, value, errorCode, fFriction0);
  else if (name == "c") SetLawExpression(this, value, errorCode, cStiff);
  else if (name == "d") SetLawExpression(this, value, errorCode, cDiss);
  else return false;
  return true;
}

void TBFrcFriction::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  BeginPairLine(lines);
  AppendPair(lines, "n", NForce);
  AppendPair(lines, "ffr", fFriction);
  AppendPair(lines, "ffr0", fFriction0);
  AppendPair(lines, "c", cStiff);
  AppendPair(lines, "d", cDiss);
}

void TBFrcFriction::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcFriction*>(source);
  if (!s) return;
  NForce = s->NForce;
  fFriction = s->fFriction;
  fFriction0 = s->fFriction0;
  cStiff = s->cStiff;
  cDiss = s->cDiss;
}

int32_t TBFrcFriction::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ReplaceInTexts(oldName, newName, {&NForce, &fFriction, &fFriction0, &cStiff, &cDiss});
}

void TBFrcFriction::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  if (IsBlank(NForce)) AddFinding(errors, kMsgWarning, kindText, GetResText(kMsgNoNormalForce), tag);
  if (IsBlank(fFriction)) AddFinding(errors, kMsgWarning, kindText, GetResText(kMsgNoFrictionCoef), tag);
  if (IsBlank(cStiff)) AddFinding(errors, kMsgWarning, kindText, GetResText(kMsgNoStiffness), tag);
  if (IsBlank(cDiss)) AddFinding(errors, kMsgWarning, kindText, GetResText(kMsgNoStiffness), tag);
}

std::unique_ptr<TBasicElement> TBFrcFriction::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcFriction>(model);
}

// ---- elastic friction ----

TBFrcElastFriction::TBFrcElastFriction(TQWCustomObject* model, TReadWriteElement* owner)
    : TBFrcFriction(model, owner) {}

bool TBFrcElastFriction::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBFrcFriction::ReadParameter(name, value, errorCode)) return true;
  if (name == "autoinitials") {
    AutoInitials = value == "true";
    return true;
  }
  return false;
}

void TBFrcElastFriction::Save(std::vector<std::string>& lines) {
  TBFrcFriction::Save(lines);
  if (AutoInitials) lines.push_back("  autoinitials = true;");
}

void TBFrcElastFriction::ElAssign(TBasicElement* source, bool copyHandle) {
  TBFrcFriction::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<TBFrcElastFriction*>(source)) AutoInitials = s->AutoInitials;
}

std::unique_ptr<TBasicElement> TBFrcElastFriction::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcElastFriction>(model);
}

// ---- second elastic friction ----

TBFrcElastFriction2::TBFrcElastFriction2(TQWCustomObject* model, TReadWriteElement* owner)
    : TBFrcElastFriction(model, owner) {
  fFriction = "0.25";
  fFriction0 = "0.3";
  cDiss = "1.0e5";
}

bool TBFrcElastFriction2::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBFrcElastFriction::ReadParameter(name, value, errorCode)) return true;
  if (name == "l0") {
    SetLawExpression(this, value, errorCode, L0);
    return true;
  }
  return false;
}

void TBFrcElastFriction2::Save(std::vector<std::string>& lines) {
  TBFrcElastFriction::Save(lines);
  AppendPair(lines, "l0", L0);
}

void TBFrcElastFriction2::ElAssign(TBasicElement* source, bool copyHandle) {
  TBFrcElastFriction::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<TBFrcElastFriction2*>(source)) L0 = s->L0;
}

int32_t TBFrcElastFriction2::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TBFrcElastFriction::ReplaceIdent(oldName, newName) + ReplaceInTexts(oldName, newName, {&L0});
}

std::unique_ptr<TBasicElement> TBFrcElastFriction2::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcElastFriction2>(model);
}

// ---- elastic-plastic ----

TBElastPlast::TBElastPlast(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

bool TBElastPlast::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "c") SetLawExpression(this, value, errorCode, cStiff);
  else if (name == "c1") SetLawExpression(this, value, errorCode, cStiff1);
  else if (name == "d") SetLawExpression(this, value, errorCode, cDissLinear);
  else if (name == "l0") SetLawExpression(this, value, errorCode, L0);
  else if (name == "d2") SetLawExpression(this, value, errorCode, cDissSquare);
  else if (name == "v1") SetLawExpression(this, value, errorCode, vStar);
  else return false;
  return true;
}

void TBElastPlast::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  BeginPairLine(lines);
  AppendPair(lines, "c", cStiff);
  AppendPair(lines, "c1", cStiff1);
  AppendPair(lines, "d", cDissLinear);
  AppendPair(lines, "l0", L0);
  AppendPair(lines, "d2", cDissSquare);
  AppendPair(lines, "v1", vStar);
}

void TBElastPlast::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBElastPlast*>(source);
  if (!s) return;
  cStiff = s->cStiff;
  cStiff1 = s->cStiff1;
  cDissLinear = s->cDissLinear;
  L0 = s->L0;
  cDissSquare = s->cDissSquare;
  vStar = s->vStar;
}

int32_t TBElastPlast::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ReplaceInTexts(oldName, newName, {&cStiff, &cStiff1, &cDissLinear, &L0, &cDissSquare, &vStar});
}

void TBElastPlast::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
  if (IsBlank(cStiff)) AddFinding(errors, kMsgWarning, kindText, GetResText(kMsgNoStiffness), tag);
  if (IsBlank(cDissLinear) && IsBlank(cDissSquare))
    AddFinding(errors, kMsgWarning, kindText, GetResText(kMsgNoStiffness), tag);
}

std::unique_ptr<TBasicElement> TBElastPlast::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBElastPlast>(model);
}

// ---- nonlinear elastic-plastic ----

TBElastPlastNonL::TBElastPlastNonL(TQWCustomObject* model, TReadWriteElement* owner)
    : TBasicElement(model, owner),
      SpringPoints(TwoPointCurve(-0.1, -1.0e6, 0.1, 1.0e6)),
      DamperPoints(TwoPointCurve(-0.1, -10000, 0.1, 10000)) {}

TBElastPlastNonL::~TBElastPlastNonL() = default;

bool TBElastPlastNonL::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicElement::ReadParameter(name, value, errorCode)) return true;
  if (name == "spring") ReadCurveValue(*SpringPoints, value, errorCode);
  else if (name == "damper") ReadCurveValue(*DamperPoints, value, errorCode);
  else return false;
  return true;
}

void TBElastPlastNonL::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  SaveCurveStatement(lines, "spring", *SpringPoints);
  SaveCurveStatement(lines, "damper", *DamperPoints);
}

void TBElastPlastNonL::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBElastPlastNonL*>(source);
  if (!s || s == this) return;
  CopyCurve(*SpringPoints, *s->SpringPoints);
  CopyCurve(*DamperPoints, *s->DamperPoints);
}

int32_t TBElastPlastNonL::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return RenameIdentInPoints(SpringPoints.get(), oldName, newName) +
         RenameIdentInPoints(DamperPoints.get(), oldName, newName);
}

void TBElastPlastNonL::RefreshNumeric() {
  EvalSymbolicPoints(IdentifiersOf(this), SpringPoints.get());
  EvalSymbolicPoints(IdentifiersOf(this), DamperPoints.get());
}

void TBElastPlastNonL::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
  RefreshNumeric();
  // only the first finding of the curves
  if (SpringPoints->Count() < 2)
    AddFinding(errors, kMsgError, kindText, GetResText(kMsgSpringSegments), tag);
  else if (!XIncreases(*SpringPoints, false))
    AddFinding(errors, kMsgError, kindText, GetResText(kMsgSpringDecreases), tag);
  else if (!XIncreases(*DamperPoints, false))
    AddFinding(errors, kMsgError, kindText, GetResText(kMsgDamperDecreases), tag);
  else if (!XIncreases(*SpringPoints, true))
    AddFinding(errors, kMsgWarning, kindText, GetResText(kMsgSpringNotStrict), tag);
  else if (!XIncreases(*DamperPoints, true))
    AddFinding(errors, kMsgWarning, kindText, GetResText(kMsgDamperNotStrict), tag);
}

std::unique_ptr<TBasicElement> TBElastPlastNonL::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBElastPlastNonL>(model);
}

// ---- tabulated base ----

TBFrcCustomPoints::TBFrcCustomPoints(TQWCustomObject* model, TReadWriteElement* owner)
    : TBasicElement(model, owner) {}

bool TBFrcCustomPoints::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "argument" || name == "var") ForceDescriptionType = ArgumentOfWord(value);
  else if (name == "variable") Variable = value;
  else if (name == "compressionpositive") CompressionPositive = value == "true";
  else if (name == "periodic") Periodic = value == "true";
  else if (name == "adjustment") XAdjustment = value == "x";
  else if (name == "origin_x") SetLawExpression(this, value, errorCode, OriginXValue);
  else if (name == "origin_y") SetLawExpression(this, value, errorCode, OriginYValue);
  else return false;
  return true;
}

void TBFrcCustomPoints::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  AppendPair(lines, "argument", ArgumentWord(ForceDescriptionType));
  if (ForceDescriptionType == bfdtVar) lines.push_back("  variable = " + ValueForText(Variable) + ";");
  if (CompressionPositive) lines.push_back("  compressionpositive = true;");
  if (Periodic) lines.push_back("  periodic = true;");
  lines.push_back(XAdjustment ? "  adjustment=x;" : "  adjustment=f;");
  AddStatementLine(lines, "origin_x", OriginXValue);
  if (!IsBlank(OriginXValue)) AddStatementLine(lines, "origin_y", OriginYValue);
}

void TBFrcCustomPoints::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcCustomPoints*>(source);
  if (!s) return;
  ForceDescriptionType = s->ForceDescriptionType;
  Variable = s->Variable;
  CompressionPositive = s->CompressionPositive;
  Periodic = s->Periodic;
  XAdjustment = s->XAdjustment;
  OriginXValue = s->OriginXValue;
  OriginYValue = s->OriginYValue;
}

int32_t TBFrcCustomPoints::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ReplaceInTexts(oldName, newName, {&OriginXValue, &OriginYValue});
}

void TBFrcCustomPoints::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
  if (ForceDescriptionType != bfdtVar) return;
  TQWCustomObject* model = GetElOwner();
  if (!model || !model->GetElementByFullName(etVariable, Variable, false))
    AddFinding(errors, kMsgError, kindText, GetResText(kMsgNoVariable), tag);
}

// ---- point table ----

TBFrcPoints::TBFrcPoints(TQWCustomObject* model, TReadWriteElement* owner)
    : TBFrcCustomPoints(model, owner), Curve(std::make_unique<TCustomContinuum>()) {}

TBFrcPoints::~TBFrcPoints() = default;

bool TBFrcPoints::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBFrcCustomPoints::ReadParameter(name, value, errorCode)) return true;
  if (name == "curve") ReadCurveValue(*Curve, value, errorCode);
  else if (name == "multiplier") SetLawExpression(this, value, errorCode, Multiplier);
  else return false;
  return true;
}

void TBFrcPoints::Save(std::vector<std::string>& lines) {
  TBFrcCustomPoints::Save(lines);
  AppendPair(lines, "multiplier", Multiplier);
  if (Curve->Count() > 0) SaveCurveStatement(lines, "curve", *Curve);
}

void TBFrcPoints::ElAssign(TBasicElement* source, bool copyHandle) {
  TBFrcCustomPoints::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcPoints*>(source);
  if (!s || s == this) return;
  CopyCurve(*Curve, *s->Curve);
  Multiplier = s->Multiplier;
}

int32_t TBFrcPoints::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TBFrcCustomPoints::ReplaceIdent(oldName, newName) + ReplaceInTexts(oldName, newName, {&Multiplier}) +
         RenameIdentInPoints(Curve.get(), oldName, newName);
}

void TBFrcPoints::RefreshNumeric() { EvalSymbolicPoints(IdentifiersOf(this), Curve.get()); }

void TBFrcPoints::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBFrcCustomPoints::Verify(errors, kindText, tag);
  if (Curve->Count() < 2) AddFinding(errors, kMsgError, kindText, GetResText(kMsgNoCurvePoints), tag);
}

std::unique_ptr<TBasicElement> TBFrcPoints::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcPoints>(model);
}

// ---- expression point table ----

TBFrcPointsSymb::TBFrcPointsSymb(TQWCustomObject* model, TReadWriteElement* owner)
    : TBFrcCustomPoints(model, owner) {}

TBFrcPointsSymb::~TBFrcPointsSymb() = default;

bool TBFrcPointsSymb::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBFrcCustomPoints::ReadParameter(name, value, errorCode)) return true;
  if (name != "points") return false;
  TOOList<TBasicElement> read;
  TPointListClass cls{TPointListKind::Point,
                      [](TQWCustomObject* model, TReadWriteElement* owner) -> std::unique_ptr<TBasicElement> {
                        return std::make_unique<TQW3DPoint>(model, owner);
                      },
                      PointListItemOf};
  int32_t code = 0;
  try {
    ReadPointList(value, read, cls, this, false, code);
  } catch (const std::exception&) {
    // a list that does not scan: the table stays as it was
    errorCode = 13;
    return true;
  }
  if (code != 0) errorCode = code;
  Points.Clear();
  while (read.Count() > 0) {
    std::unique_ptr<TBasicElement> item = read.Extract(read[0]);
    auto* p = dynamic_cast<TQW3DPoint*>(item.get());
    if (!p) continue;
    item.release();
    std::unique_ptr<TQW3DPoint> owned(p);
    owned->SetParent(this);
    Points.Add(std::move(owned));
  }
  return true;
}

void TBFrcPointsSymb::Save(std::vector<std::string>& lines) {
  TBFrcCustomPoints::Save(lines);
  if (Points.Count() == 0) return;
  lines.push_back("    points={");
  for (TQW3DPoint* p : Points) {
    if (!p) continue;
    std::string line = "      ";
    for (int32_t i = 1; i <= 3; ++i) line += "'" + p->GetCoordExpression(i) + "' ";
    lines.push_back(line);
  }
  lines.push_back("    };");
}

void TBFrcPointsSymb::ElAssign(TBasicElement* source, bool copyHandle) {
  TBFrcCustomPoints::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcPointsSymb*>(source);
  if (!s || s == this) return;
  Points.Clear();
  for (TQW3DPoint* from : s->Points) {
    if (!from) continue;
    auto p = std::make_unique<TQW3DPoint>(GetElOwner());
    p->ElAssign(from, copyHandle);
    p->SetParent(this);
    Points.Add(std::move(p));
  }
}

int32_t TBFrcPointsSymb::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = TBFrcCustomPoints::ReplaceIdent(oldName, newName);
  for (TQW3DPoint* p : Points)
    if (p) n += p->ReplaceIdent(oldName, newName);
  return n;
}

void TBFrcPointsSymb::RefreshNumeric() {
  for (TQW3DPoint* p : Points)
    if (p) p->RefreshNumeric();
}

void TBFrcPointsSymb::SetElOwner(TQWCustomObject* model) {
  TBFrcCustomPoints::SetElOwner(model);
  for (TQW3DPoint* p : Points)
    if (p) p->SetElOwner(model);
}

void TBFrcPointsSymb::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBFrcCustomPoints::Verify(errors, kindText, tag);
  if (Points.Count() < 2) AddFinding(errors, kMsgError, kindText, FormatOneArg(GetResText(kMsgTooFewPoints), "2"), tag);
}

std::unique_ptr<TBasicElement> TBFrcPointsSymb::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcPointsSymb>(model);
}

// ---- hysteresis ----

TBFrcHysteresis::TBFrcHysteresis(TQWCustomObject* model, TReadWriteElement* owner)
    : TBFrcPointsSymb(model, owner) {}

bool TBFrcHysteresis::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBFrcPointsSymb::ReadParameter(name, value, errorCode)) return true;
  if (name == "simmetric") return true;
  if (name == "loading") {
    if (value == "stretching") LoadingType = ltStretching;
    else if (value == "compression") LoadingType = ltCompression;
    else if (value == "symmetric") LoadingType = ltSymmetric;
    return true;
  }
  if (name.starts_with("points")) {
    // "points_<branch>" with a branch 1..6; other "points..." keys are passed over
    if (name.size() == 8 && name[7] >= '1' && name[7] <= '6')
      PointsIndices[static_cast<size_t>(name[7] - '1')] = value;
    return true;
  }
  if (name == "interpolation") {
    TIntArray orders;
    if (!StrToIntArray(value, orders, ' ')) {
      errorCode = 1;
      return true;
    }
    for (size_t i = 0; i < orders.size() && i < InterpolationOrder.size(); ++i) InterpolationOrder[i] = orders[i];
    return true;
  }
  return false;
}

void TBFrcHysteresis::Save(std::vector<std::string>& lines) {
  TBFrcPointsSymb::Save(lines);
  std::string orders;
  for (size_t i = 0; i < InterpolationOrder.size(); ++i) {
    if (i > 0) orders += ' ';
    orders += IntToStr(InterpolationOrder[i]);
  }
  AddStatementLine(lines, "interpolation", orders);
  const char* loading = LoadingType == ltStretching    ? "stretching"
                        : LoadingType == ltCompression ? "compression"
                                                       : "symmetric";
  AddStatementLine(lines, "loading", loading);
  for (int32_t b = 1; b <= 6; ++b)
    AddStatementLine(lines, "points_" + IntToStr(b), PointsIndices[static_cast<size_t>(b - 1)]);
}

void TBFrcHysteresis::ElAssign(TBasicElement* source, bool copyHandle) {
  TBFrcPointsSymb::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcHysteresis*>(source);
  if (!s) return;
  PointsIndices = s->PointsIndices;
  InterpolationOrder = s->InterpolationOrder;
  LoadingType = s->LoadingType;
}

bool TBFrcHysteresis::GetNPointArray(int32_t branch, std::vector<double>& X, std::vector<double>& Y) {
  X.clear();
  Y.clear();
  if (branch < 1 || branch > 6) return false;
  TIntArray indices;
  if (!StrToIndexList(PointsIndices[static_cast<size_t>(branch - 1)], indices, ',')) return false;
  bool ok = true;
  for (int32_t n : indices) {
    // a point number outside the table is left out
    if (n < 1 || n > Points.Count() || !Points[n - 1]) {
      ok = false;
      continue;
    }
    const TVector3 p = Points[n - 1]->Value();
    X.push_back(p(1));
    Y.push_back(p(2));
  }
  return ok;
}

bool TBFrcHysteresis::IsFunction(int32_t branch) {
  std::vector<double> x, y;
  if (!GetNPointArray(branch, x, y)) return false;
  for (size_t i = 1; i < x.size(); ++i)
    if (!(x[i] > x[i - 1])) return false;
  return true;
}

void TBFrcHysteresis::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBFrcPointsSymb::Verify(errors, kindText, tag);
  std::array<TIntArray, 6> b;
  for (size_t i = 0; i < 6; ++i) StrToIndexList(PointsIndices[i], b[i], ',');
  bool counts = !b[0].empty() && !b[5].empty();
  for (size_t i = 1; i <= 4; ++i) counts = counts && b[i].size() >= 2;
  if (!counts) {
    AddFinding(errors, kMsgError, kindText, GetResText(kMsgBranchIndices), tag);
    return;
  }
  // the branches join end to start: 1->4, 1->2, 4->3, 3->6, 2->5
  const bool joined = b[0].back() == b[3].front() && b[0].back() == b[1].front() &&
                      b[3].back() == b[2].front() && b[2].back() == b[5].front() && b[1].back() == b[4].front();
  if (!joined) {
    AddFinding(errors, kMsgError, kindText, FormatOneArg(GetResText(kMsgBranchesJoin), ""), tag);
    return;
  }
  static const char* const kSideNames[4] = {"X1", "X2", "Y1", "Y2"};
  for (int32_t br = 1; br <= 6; ++br) {
    if (IsFunction(br)) continue;
    std::string text;
    if (br == 1) text = FormatOneArg(GetResText(kMsgBranchesJoin), GetResText(kMsgMainBranch));
    else if (br == 6) text = FormatOneArg(GetResText(kMsgBranchNotFunction), GetResText(kMsgReturnBranch));
    else
      text = FormatOneArg(GetResText(kMsgBranchNotFunction),
                          FormatOneArg(GetResText(kMsgSideBranch), kSideNames[br - 2]));
    AddFinding(errors, kMsgError, kindText, text, tag);
  }
}

std::unique_ptr<TBasicElement> TBFrcHysteresis::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcHysteresis>(model);
}

// ---- expression ----

TBFrcExpression::TBFrcExpression(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

TBFrcExpression::~TBFrcExpression() = default;

void TBFrcExpression::InitRapidParser() {
  TGlobalParserScope scope;
  TParser& p = scope.Parser();
  p.AddVariable("x", &CurrentX);
  p.AddVariable("v", &CurrentV);
  p.AddVariable("t", &SimulationTime);
  TQWCustomObject* model = GetElOwner();
  ConnectParserToIdentifiers(p, model ? model->IdentifierList.get() : nullptr, model);
  EvaluatorList = std::make_unique<TEvaluatorList>();
  EvaluatorList->AddFormula(Expression);
}

bool TBFrcExpression::ReadParameter(const std::string& name, const std::string& value, int32_t&) {
  if (name == "expression" || name == "f" || name == "f1") {
    Expression = value;
    return true;
  }
  return false;
}

void TBFrcExpression::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  if (Expression.empty()) return;
  BeginPairLine(lines);
  AppendPair(lines, "expression", Expression);
}

void TBFrcExpression::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<TBFrcExpression*>(source)) Expression = s->Expression;
}

int32_t TBFrcExpression::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ReplaceInTexts(oldName, newName, {&Expression});
}

void TBFrcExpression::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  if (IsBlank(Expression)) {
    AddFinding(errors, kMsgWarning, kindText, GetResText(kMsgNoExpression), tag);
    return;
  }
  int32_t pos = 0;
  if (!VerifyExpression(Expression, etBFrcExpression, GetElOwner(), false, pos))
    AddFinding(errors, kMsgError, kindText, FormatOneArg(GetResText(kMsgBadBFrcExpression), Expression), tag);
}

std::unique_ptr<TBasicElement> TBFrcExpression::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcExpression>(model);
}

// ---- external function ----

TBFrcExternal::TBFrcExternal(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

bool TBFrcExternal::ReadParameter(const std::string& name, const std::string& value, int32_t&) {
  if (name != "forcename") return false;
  UnquoteValue(value, FunctionName);
  return true;
}

void TBFrcExternal::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  AddStatementLine(lines, "forcename", ValueForText(FunctionName));
}

void TBFrcExternal::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<TBFrcExternal*>(source)) FunctionName = s->FunctionName;
}

void TBFrcExternal::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  if (IsBlank(FunctionName)) AddFinding(errors, kMsgError, kindText, GetResText(kMsgNoFunctionName), tag);
  auto* main = dynamic_cast<TQWMBSObject*>(GetOwnerModel(this));
  if (!main || !main->fEquationSymbolic)
    AddFinding(errors, kMsgError, kindText, GetResText(kMsgNotSymbolic), tag);
}

std::unique_ptr<TBasicElement> TBFrcExternal::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcExternal>(model);
}

// ---- family of curves ----

TBFrcLineList::TBFrcLineList(TQWCustomObject* model, TReadWriteElement* owner)
    : TBasicElement(model, owner), LineList(std::make_unique<TContinuumList>()) {}

TBFrcLineList::~TBFrcLineList() = default;

bool TBFrcLineList::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "lines") ReadCurveListValue(*LineList, value, errorCode);
  else if (name == "argument" || name == "var") ForceDescriptionType = ArgumentOfWord(value);
  else if (name == "lineidentifier") LineIdentifier = value;
  else if (name == "factor_x") SetLawExpression(this, value, errorCode, MultiplierX);
  else if (name == "factor_y") SetLawExpression(this, value, errorCode, MultiplierY);
  else if (name == "contident") ContinuousIdentifier = value == "true";
  else return false;
  return true;
}

void TBFrcLineList::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  AppendPair(lines, "lineidentifier", ValueForText(LineIdentifier));
  AppendPair(lines, "factor_x", MultiplierX);
  AppendPair(lines, "factor_y", MultiplierY);
  if (ContinuousIdentifier) AppendPair(lines, "contident", "true");
  AppendPair(lines, "argument", ArgumentWord(ForceDescriptionType));
  SaveCurveListStatement(lines, "lines", *LineList);
}

void TBFrcLineList::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcLineList*>(source);
  if (!s || s == this) return;
  Assign(*LineList, *s->LineList);
  ForceDescriptionType = s->ForceDescriptionType;
  LineIdentifier = s->LineIdentifier;
  MultiplierX = s->MultiplierX;
  MultiplierY = s->MultiplierY;
  ContinuousIdentifier = s->ContinuousIdentifier;
}

int32_t TBFrcLineList::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ReplaceInTexts(oldName, newName, {&LineIdentifier, &MultiplierX, &MultiplierY}) +
         RenameIdentInList(*LineList, oldName, newName);
}

void TBFrcLineList::RefreshNumeric() {
  for (int32_t i = 0; i < LineList->Count(); ++i) EvalSymbolicPoints(IdentifiersOf(this), LineList->GetItem(i));
}

void TBFrcLineList::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
  if (LineList->Count() == 0) AddFinding(errors, kMsgError, kindText, GetResText(kMsgNoCurves), tag);
  TIdentifierList* list = IdentifiersOf(this);
  if (!list || IsBlank(LineIdentifier) || !list->FindByName(Trim(LineIdentifier)))
    AddFinding(errors, kMsgError, kindText, GetResText(kMsgNoLineIdentifier), tag);
}

std::unique_ptr<TBasicElement> TBFrcLineList::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcLineList>(model);
}

// ---- Fancher ----

TBFrcFancher::TBFrcFancher(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

bool TBFrcFancher::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "k_compressed") SetLawExpression(this, value, errorCode, K_Compressed);
  else if (name == "k_stretched") SetLawExpression(this, value, errorCode, K_Stretched);
  else if (name == "f_compressed") SetLawExpression(this, value, errorCode, F_Compressed);
  else if (name == "f_stretched") SetLawExpression(this, value, errorCode, F_Stretched);
  else if (name == "beta") SetLawExpression(this, value, errorCode, Beta);
  else if (name == "l0") SetLawExpression(this, value, errorCode, L0);
  else return false;
  return true;
}

void TBFrcFancher::Save(std::vector<std::string>& lines) {
  AddStatementLine(lines, "l0", L0);
  AddStatementLine(lines, "k_stretched", K_Stretched);
  AddStatementLine(lines, "k_compressed", K_Compressed);
  AddStatementLine(lines, "f_stretched", F_Stretched);
  AddStatementLine(lines, "f_compressed", F_Compressed);
  AddStatementLine(lines, "beta", Beta);
}

void TBFrcFancher::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcFancher*>(source);
  if (!s) return;
  K_Compressed = s->K_Compressed;
  K_Stretched = s->K_Stretched;
  F_Compressed = s->F_Compressed;
  F_Stretched = s->F_Stretched;
  Beta = s->Beta;
  L0 = s->L0;
}

int32_t TBFrcFancher::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ReplaceInTexts(oldName, newName, {&K_Compressed, &K_Stretched, &F_Compressed, &F_Stretched, &Beta, &L0});
}

std::unique_ptr<TBasicElement> TBFrcFancher::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcFancher>(model);
}

// ---- impact and ratchet ----

TBFrcImpact::TBFrcImpact(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

bool TBFrcImpact::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "l0") SetLawExpression(this, value, errorCode, L0);
  else if (name == "c") SetLawExpression(this, value, errorCode, cStiff);
  else if (name == "d") SetLawExpression(this, value, errorCode, cDiss);
  else if (name == "estiff") SetLawExpression(this, value, errorCode, EStiff);
  else if (name == "dl") SetLawExpression(this, value, errorCode, dLDiss);
  else if (name == "bumpstop") BumpStop = value == "true";
  else return false;
  return true;
}

void TBFrcImpact::Save(std::vector<std::string>& lines) {
  BeginPairLine(lines);
  AppendPair(lines, "l0", L0);
  AppendPair(lines, "c", cStiff);
  AppendPair(lines, "d", cDiss);
  AppendPair(lines, "estiff", EStiff);
  AppendPair(lines, "dl", dLDiss);
  if (!BumpStop) lines.push_back("  bumpstop=false;");
}

void TBFrcImpact::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcImpact*>(source);
  if (!s) return;
  L0 = s->L0;
  cStiff = s->cStiff;
  cDiss = s->cDiss;
  EStiff = s->EStiff;
  dLDiss = s->dLDiss;
  BumpStop = s->BumpStop;
}

int32_t TBFrcImpact::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ReplaceInTexts(oldName, newName, {&L0, &cStiff, &cDiss, &EStiff, &dLDiss});
}

void TBFrcImpact::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
  if (IsBlank(L0) || IsBlank(cStiff) || IsBlank(EStiff))
    AddFinding(errors, kMsgError, kindText, GetResText(kMsgImpactParameters), tag);
}

std::unique_ptr<TBasicElement> TBFrcImpact::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcImpact>(model);
}

TBfrcRetchet::TBfrcRetchet(TQWCustomObject* model, TReadWriteElement* owner) : TBFrcImpact(model, owner) {}

std::unique_ptr<TBasicElement> TBfrcRetchet::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBfrcRetchet>(model);
}

// ---- library ----

TBFrcLibrary::TBFrcLibrary(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

TForceLibraryInterface* TBFrcLibrary::BFrcInterface() const {
  if (IsBlank(fBfrcLibraryType)) return nullptr;
  return FindForceLibrary(fBfrcLibraryType);
}

void TBFrcLibrary::SetBfrcLibraryType(const std::string& name) {
  const std::string n = LowerCase(Trim(name));
  if (n == LowerCase(Trim(fBfrcLibraryType))) return;
  fBfrcLibraryType = n;
  ParameterValues.clear();
  TForceLibraryInterface* lib = BFrcInterface();
  if (!lib) return;
  const int32_t count = std::max(lib->NParameters(), 0);
  std::vector<double> defaults;
  if (!lib->DefaultParameters(defaults)) defaults.clear();
  for (int32_t i = 0; i < count; ++i) {
    const double v = static_cast<size_t>(i) < defaults.size() ? defaults[static_cast<size_t>(i)] : 0.0;
    ParameterValues.push_back(FloatToStrGeneral(v, 8));
  }
}

bool TBFrcLibrary::ReadParameter(const std::string& name, const std::string& value, int32_t&) {
  if (name == "libtype") {
    std::string n;
    SetBfrcLibraryType(UnquoteValue(value, n));
    return true;
  }
  if (name != "pvalues") return false;
  std::vector<std::string> items = StrToStringList(value, value.find('#') != std::string::npos ? '#' : ',');
  for (std::string& s : items) s = Trim(s);
  if (!BFrcInterface()) {
    // the library is not loaded now: the values are kept as they stand
    ParameterValues = items;
    if (ParameterValues.size() == 1 && IsBlank(ParameterValues[0])) ParameterValues.clear();
    return true;
  }
  const size_t n = std::min(items.size(), ParameterValues.size());
  for (size_t i = 0; i < n; ++i) ParameterValues[i] = items[i];
  return true;
}

void TBFrcLibrary::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  AddStatementLine(lines, "libtype", ValueForText(fBfrcLibraryType));
  std::string values;
  for (size_t i = 0; i < ParameterValues.size(); ++i) {
    if (i > 0) values += '#';
    values += ParameterValues[i];
  }
  AddStatementLine(lines, "pvalues", values);
}

void TBFrcLibrary::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBFrcLibrary*>(source);
  if (!s || s == this) return;
  SetBfrcLibraryType(s->fBfrcLibraryType);
  if (!BFrcInterface()) {
    ParameterValues = s->ParameterValues;
    return;
  }
  const size_t n = std::min(ParameterValues.size(), s->ParameterValues.size());
  for (size_t i = 0; i < n; ++i) ParameterValues[i] = s->ParameterValues[i];
}

int32_t TBFrcLibrary::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  for (std::string& v : ParameterValues) n += ReplaceSymbol(oldName, newName, v);
  return n;
}

void TBFrcLibrary::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
  if (!BFrcInterface()) AddFinding(errors, kMsgError, kindText, GetResText(kMsgLibraryNotLoaded), tag);
}

std::unique_ptr<TBasicElement> TBFrcLibrary::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TBFrcLibrary>(model);
}

}  // namespace qw
