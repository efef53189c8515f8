// The constraint equations of the cut joints: with nonlinear equations the
// unit "Ct" + Id whose ConstrCalc gives the relative motion of a general cut
// joint's two bodies or the geometry of a cut rod; with linear equations the
// constraint functions of each cut joint, counted when they depend on a
// coordinate.
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "foundation/text_utils.h"

#include "generator/body_kinematics.h"
#include "generator/expression_printing.h"
#include "generator/joint_kinematics.h"
#include "generator/kinematics_util.h"
#include "generator/polyglot.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "generator/task_source.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"

namespace qw {

int32_t ConstraintRowCount = 0;

namespace {

// the polynomial optimised, then printed
std::string Printed(ReihePtr& p) {
  OptimizePoly(p);
  return PrintPoly(p);
}

// r := m^T v for a numeric-free symbolic matrix
Coordin_ TurnBack(const TransMatr& m, const Coordin_& v) { return MulMat3Vec(true, m, v); }

// a polynomial with its auxiliary symbols replaced by what they stand for
// (products, signed sums, constants), so that its dependence on the
// coordinates shows
class TAuxiliaryExpansion {
 public:
  TAuxiliaryExpansion() {
    for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next) entries[e->Symbol] = e;
    for (size_t i = 1; i < PzConstant.size(); ++i) constants[PzConstant[i].Symbol] = PzConstant[i].Value;
  }
  ~TAuxiliaryExpansion() {
    for (auto& [s, p] : cache) FreePoly(p);
  }
  TAuxiliaryExpansion(const TAuxiliaryExpansion&) = delete;
  TAuxiliaryExpansion& operator=(const TAuxiliaryExpansion&) = delete;

  ReihePtr Expanded(const Reihe* poly) {
    TExpandedPoly terms;
    ExpandPoly(poly, terms);
    ReihePtr result = nullptr;
    for (const TExpandedTerm& t : terms) {
      ReihePtr product = MakePoly(0, 0, t.Coef);
      for (int32_t f = 1; f <= t.FactorCount; ++f)
        for (int32_t e = 0; e < t.FactorExponent[f]; ++e) {
          ReihePtr next = kin::Mul(product, Symbol(t.FactorSymbol[f]));
          FreePoly(product);
          product = next;
        }
      kin::AddInto(result, product);
    }
    FreeExpandedPoly(terms);
    return result;
  }

 private:
  const Reihe* Symbol(int32_t s) {
    if (s <= N_Global_Symbols) {
      ReihePtr& p = cache[s];
      if (!p) p = MakeSymbolPoly(s, 1);
      return p;
    }
    if (auto c = cache.find(s); c != cache.end()) return c->second;
    ReihePtr p = nullptr;
    if (auto k = constants.find(s); k != constants.end()) {
      p = MakePoly(0, 0, k->second);
    } else if (auto e = entries.find(s); e != entries.end()) {
      const TSubexpressionEntry& x = *e->second;
      if (x.Kind == 1) {
        for (size_t i = 0; i < x.Terms.size(); ++i) {
          ReihePtr term = x.Terms[i] == 0 ? MakePoly(0, 0, 1.0) : CopyPoly(Symbol(x.Terms[i]));
          ScalePoly(term, i < x.Signs.size() ? x.Signs[i] : 1);
          kin::AddInto(p, term);
        }
      } else {
        p = MakePoly(0, 0, 1.0);
        for (int32_t f : x.Factors) {
          ReihePtr next = kin::Mul(p, Symbol(f));
          FreePoly(p);
          p = next;
        }
      }
    } else {
      p = MakeSymbolPoly(s, 1);
    }
    return cache[s] = p;
  }
  std::map<int32_t, const TSubexpressionEntry*> entries;
  std::map<int32_t, double> constants;
  std::map<int32_t, ReihePtr> cache;
};

// a constraint function counted with its auxiliary symbols expanded
void CountExpandedRow(TAuxiliaryExpansion& x, const Reihe* g) {
  if (!g) return;
  ReihePtr e = x.Expanded(g);
  ReduceCosSquares(e);
  CountConstraintRow(e);
  FreePoly(e);
}

bool Removable(const TJointInfoRecord& info) { return info.Joint && info.Joint->CanRemoveJoint(); }

// the general cut joint's case body: its relative motion into the NormRec
// record and the joint twists of its variables
void WriteNormJoint(int32_t j, TJointInfoRecord& info) {
  TQWPolyglot& w = CurrentWriter();
  TRelativeKinematics rel;
  DeriveJointKinematics(j, rel, true, true);
  const std::string rec = w.PointerTypeCast("_Joint", "NormPtr");
  auto let = [&](const std::string& field, std::vector<std::string> idx, ReihePtr& p) {
    w.Let(w.Elem(w.FieldPtr(rec, field), idx), Printed(p));
  };
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 3; ++k) let("aij", {IntToStr(i), IntToStr(k)}, rel.A[i][k]);
  for (int i = 1; i <= 3; ++i) let("rij", {IntToStr(i)}, rel.r[i]);
  for (int i = 1; i <= 3; ++i) let("vij", {IntToStr(i)}, rel.v[i]);
  // the angular rates turned into body 1's frame
  Coordin_ om = TurnBack(rel.A, rel.om);
  for (int i = 1; i <= 3; ++i) let("omij", {IntToStr(i)}, om[i]);
  FreeVec3(om);
  for (int i = 1; i <= 3; ++i) let("acc", {IntToStr(i)}, rel.a[i]);
  Coordin_ eps = TurnBack(rel.A, rel.eps);
  for (int i = 1; i <= 3; ++i) let("acca", {IntToStr(i)}, eps[i]);
  FreeVec3(eps);
  // the joint twists of its variables in the global frame
  if (static_cast<size_t>(j) > SyntJointList.size() || !SyntJointList[static_cast<size_t>(j) - 1]) return;
  tSyntJoint& sj = *SyntJointList[static_cast<size_t>(j) - 1];
  const int32_t n = std::max<int32_t>(0, std::min<int32_t>(info.VariableCount, static_cast<int32_t>(rel.Partials.size())));
  for (Coordin_& c : sj.DJointMatrix) FreeVec3(c);
  for (Coordin_& c : sj.BJointMatrix) FreeVec3(c);
  sj.DJointMatrix.assign(static_cast<size_t>(n), Coordin_{});
  sj.BJointMatrix.assign(static_cast<size_t>(n), Coordin_{});
  const TSBody& b1 = BodyRecord(info.Body1);
  const TSBody& b2 = BodyRecord(info.Body2);
  for (int32_t m = 0; m < n; ++m) {
    TRelativePartial& p = rel.Partials[static_cast<size_t>(m)];
    Coordin_ d1 = TurnBack(rel.A, p.D);
    Coordin_ B = TurnBack(b1.Ai0, d1);
    FreeVec3(d1);
    kin::Reduce(B);
    Coordin_ b0 = TurnBack(b1.Ai0, p.B);
    Coordin_ rx = CrossVec3(b2.ri0, B);
    Coordin_ D = kin::Sum(b0, rx);
    FreeVec3(b0);
    FreeVec3(rx);
    kin::Reduce(D);
    kin::Optimize(B);
    kin::Optimize(D);
    sj.BJointMatrix[static_cast<size_t>(m)] = B;
    sj.DJointMatrix[static_cast<size_t>(m)] = D;
  }
}

// the cut rod's case body: the polynomials pass through the text form and
// the re-read ones are written
void WriteRodJoint(TJointInfoRecord& info) {
  std::stringstream constr;
  for (int k = 0; k < 2; ++k)
    for (int i = 1; i <= 3; ++i) {
      ReihePtr p = CopyPoly(info.RodPoints[static_cast<size_t>(k)][i]);
      OptimizePoly(p);
      WritePoly(constr, p);
      FreePoly(p);
    }
  for (const Reihe* q : {info.RodLength, info.RodLengthRate, info.RodLengthAccel}) {
    ReihePtr p = CopyPoly(q);
    OptimizePoly(p);
    WritePoly(constr, p);
    FreePoly(p);
  }
  // the assignments from the re-read polynomials
  TQWPolyglot& w = CurrentWriter();
  const std::string rec = w.PointerTypeCast("_Joint", "BeamPtr");
  constr.seekg(0);
  for (int k = 1; k <= 2; ++k)
    for (int i = 1; i <= 3; ++i) {
      ReihePtr p = nullptr;
      ReadPoly(constr, p);
      w.Let(w.Elem(w.FieldPtr(rec, "ro"), {IntToStr(k), IntToStr(i)}), PrintPoly(p));
      // point 1 is the joint's point
      if (k == 1) {
        FreePoly(info.JointPoint[i]);
        info.JointPoint[i] = p;
        info.JointPointSet = true;
      } else {
        FreePoly(p);
      }
    }
  for (const char* field : {"leng", "dleng", "ddleng"}) {
    ReihePtr p = nullptr;
    ReadPoly(constr, p);
    w.Let(w.FieldPtr(rec, field), PrintPoly(p));
    FreePoly(p);
  }
}

// the linear-equations forms of a general cut joint
void LinearizeCutJoint(int32_t j, const TJointInfoRecord& info, TAuxiliaryExpansion& aux) {
  TRelativeKinematics rel;
  DeriveJointKinematics(j, rel, false);
  const TSBody& b1 = BodyRecord(info.Body1);
  const TSBody& b2 = BodyRecord(info.Body2);
  // position error in the global frame
  Coordin_ t = TurnBack(b1.Ai0, rel.r);
  Coordin_ s = kin::Sum(b1.ri0, t);
  for (int i = 1; i <= 3; ++i) {
    ReihePtr d = nullptr, neg = CopyPoly(b2.ri0[i]);
    ScalePoly(neg, -1.0);
    AddPoly(s[i], neg, d);
    FreePoly(neg);
    CountExpandedRow(aux, d);
    FreePoly(d);
  }
  FreeVec3(t);
  FreeVec3(s);
  // orientation error: the identity when the loop closes
  TransMatr a1 = MulMat3(rel.A, b1.Ai0);
  TransMatr E = MulMat3TA(b2.Ai0, a1);
  FreeMat3(a1);
  const int pairs[3][4] = {{2, 3, 3, 2}, {3, 1, 1, 3}, {1, 2, 2, 1}};
  for (const auto& q : pairs) {
    ReihePtr x = CopyPoly(E[q[0]][q[1]]), y = CopyPoly(E[q[2]][q[3]]), g = nullptr;
    ScalePoly(x, 0.5);
    ScalePoly(y, -0.5);
    AddPoly(x, y, g);
    FreePoly(x);
    FreePoly(y);
    CountExpandedRow(aux, g);
    FreePoly(g);
  }
  FreeMat3(E);
}

// the linear-equations form of a cut rod: |d|^2 - length^2
void LinearizeRod(const TJointInfoRecord& info, TAuxiliaryExpansion& aux) {
  const TSBody& b1 = BodyRecord(info.Body1);
  const TSBody& b2 = BodyRecord(info.Body2);
  Coordin_ p1 = TurnBack(b1.Ai0, info.RodPoints[0]);
  Coordin_ p2 = TurnBack(b2.Ai0, info.RodPoints[1]);
  Coordin_ g1 = kin::Sum(p1, b1.ri0), g2 = kin::Sum(p2, b2.ri0);
  FreeVec3(p1);
  FreeVec3(p2);
  Coordin_ d{};
  for (int i = 1; i <= 3; ++i) {
    ReihePtr neg = CopyPoly(g2[i]);
    ScalePoly(neg, -1.0);
    AddPoly(g1[i], neg, d[i]);
    FreePoly(neg);
  }
  FreeVec3(g1);
  FreeVec3(g2);
  ReihePtr g = DotVec3(d, d);
  ReihePtr l2 = kin::Mul(info.RodLength, info.RodLength);
  ScalePoly(l2, -1.0);
  kin::AddInto(g, l2);
  FreePoly(l2);
  FreeVec3(d);
  CountExpandedRow(aux, g);
  FreePoly(g);
}

// the constraint unit of linear equations: the project file uses it and its
// export list names LinConstr and LmCalc, which the program never looks up;
// they are written with empty bodies so that the library builds
void WriteLinearConstraintUnit() {
  TQWPolyglot& w = CurrentWriter();
  std::filesystem::create_directories(TaskFolder + w.LangName);
  const std::vector<std::string> lin = {"~VectRPtr", "_x", "~MatrRPtr", "_G", "_Gq", "~VMatrRPtr", "_Gqq", "~integer", "_isubs"};
  const std::vector<std::string> lm = {"~MatrRPtr", "_a", "_b", "~VectRPtr", "_x", "_v", "~integer", "_isubs"};
  w.Header("@Ct" + TaskId);
  w.Comment("Constraint equations");
  w.Interf();
  w.Include({"CtvSt", "CtvDll"});
  w.FuncHeader("LinConstr", "", lin, 9);
  w.FuncHeader("LmCalc", "", lm, 9);
  w.Implem();
  w.Include({TaskId + "C", "_T" + TaskId});
  for (const auto& [name, list] : {std::pair{std::string("LinConstr"), lin}, std::pair{std::string("LmCalc"), lm}}) {
    w.FuncBegin(name, "", list, 0);
    w.locVar({});
    w.FuncEnd();
  }
  w.InitEnd();
  w.ToFile("@" + TaskFolder + w.LangName + "Ct" + TaskId);
}

}  // namespace

void CountConstraintRow(const Reihe* g) {
  if (!g) return;
  for (int32_t c = 1; c <= CoordinateSlotCount && static_cast<size_t>(c) < CoordSymbols.size(); ++c) {
    const int32_t s = CoordSymbols[static_cast<size_t>(c)];
    if (s == 0) continue;
    ReihePtr d = nullptr;
    if (s > 0)
      DiffPolyBySymbol(g, d, s);
    else
      DiffPolyByAngle(g, d, -s);
    ReihePtr t = TruncatePoly(d);
    FreePoly(d);
    const bool depends = t != nullptr;
    FreePoly(t);
    if (depends) {
      ++ConstraintRowCount;
      return;
    }
  }
}

void WriteConstraintEquations(TQWMBSObject& model) {
  if (model.EquationType == etLinear) {
    // the bodies' positions and orientations are auxiliary symbols when
    // subexpressions are extracted: the rows are counted on what they stand for
    TAuxiliaryExpansion expansion;
    for (size_t k = 0; k < JointInfo.size(); ++k) {
      TJointInfoRecord& info = JointInfo[k];
      if (Removable(info) || !info.Cut) continue;
      if (info.Kind >= 0 && info.Kind <= 3)
        LinearizeCutJoint(static_cast<int32_t>(k) + 1, info, expansion);
      else if (info.Kind == 5)
        LinearizeRod(info, expansion);
    }
    WriteLinearConstraintUnit();
    return;
  }
  TQWPolyglot& w = CurrentWriter();
  std::filesystem::create_directories(TaskFolder + w.LangName);
  const std::vector<std::string> params = {"~pointer", "_Joint", "~VectRPtr", "_x", "_v", "~integer", "_index",
                                           "~integer", "_isubs"};
  w.Header("@Ct" + TaskId);
  w.Comment("Constraint equations");
  w.Interf();
  w.Include({"CtvSt", "CtvDll"});
  w.FuncHeader(" ConstrCalc", "", params, 9);
  w.Implem();
  w.Include({TaskId + "C", "_T" + TaskId});
  w.FuncBegin("ConstrCalc", "", params, 9);
  w.locVar({"~_" + TaskId + "VarPtr", "_"});
  w.Let("_", w.Elem("_PzAll", {w.Elem("SubIndx", {"_isubs"})}));
  w.SwitchBegin("_index");
  w.CaseBegin("0");
  w.CaseEnd();
  int32_t number = 0;
  for (size_t k = 0; k < JointInfo.size(); ++k) {
    TJointInfoRecord& info = JointInfo[k];
    if (Removable(info)) continue;
    ++number;
    if (!info.Cut) continue;
    if (info.Kind >= 0 && info.Kind <= 3) {
      w.CaseBegin(IntToStr(number));
      WriteNormJoint(static_cast<int32_t>(k) + 1, info);
      w.CaseEnd();
    } else if (info.Kind == 5) {
      w.CaseBegin(IntToStr(number));
      WriteRodJoint(info);
      w.CaseEnd();
    }
  }
  w.SwitchEnd();
  w.FuncEnd();
  w.InitEnd();
  w.ToFile("@" + TaskFolder + w.LangName + "Ct" + TaskId);
}

}  // namespace qw
