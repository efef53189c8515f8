// The element steps of the symbol set-up: joints with their elementary
// transformations and time functions, bodies with their inputs and mass
// data, bipolar forces, and the joints on each body's path to the base.
#include <cmath>
#include <numbers>

#include "foundation/text_utils.h"
#include "generator/polyglot.h"
#include "generator/symbols.h"
#include "model/bodies/body.h"
#include "model/bodies/rigid_body_data.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "model/joints/time_function.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "foundation/qw_exception.h"

namespace qw {

namespace {

ReihePtr Constant(double v) { return MakePoly(0, 0, v); }

void Negate(ReihePtr& p) { ScalePoly(p, -1.0); }

// the joint order: the model's joint sequence when it names every joint once
std::vector<int32_t> JointOrder(TQWMBSObject& model, int32_t count) {
  std::vector<bool> used(static_cast<size_t>(count), false);
  std::vector<int32_t> order;
  for (int32_t k = 0; k < count; ++k) {
    int32_t index = k;
    if (static_cast<int32_t>(model.JointSequence.size()) > k) {
      const int32_t s = model.JointSequence[static_cast<size_t>(k)] - 1;
      if (s >= 0 && s < count && !used[static_cast<size_t>(s)]) index = s;
    }
    if (used[static_cast<size_t>(index)]) {
      order.clear();
      break;
    }
    used[static_cast<size_t>(index)] = true;
    order.push_back(index);
  }
  if (static_cast<int32_t>(order.size()) != count) {
    order.clear();
    for (int32_t k = 0; k < count; ++k) order.push_back(k);
  }
  return order;
}

// the earlier time function that this one repeats
TTimeFunctionS* DuplicateOf(const TTimeFunctionS& f) {
  for (const auto& g : TimeFunctionList) {
    if (g.get() == &f) break;
    if (g->FunctionType == f.FunctionType && g->fExpression == f.fExpression && g->Owner == f.Owner) return g.get();
  }
  return nullptr;
}

// a time-function record of a driven coordinate with its three symbols (or
// the symbols of the record it repeats); the copies for the caller
void AddTimeFunction(TQWCustomObject* owner, TTimeFunction* tf, int32_t coorIndex, ReihePtr& value, ReihePtr& rate,
                     ReihePtr& accel) {
  auto f = std::make_unique<TTimeFunctionS>(owner);
  f->CoorIndex = coorIndex;
  f->TFunction = tf;
  f->FunctionType = tf && tf->GetTimeFunctionType() == tfExternal ? 1 : 0;
  if (tf) SetFunctionExpression(*f, f->FunctionType == 1 ? tf->sExternal : tf->sExpression);
  TimeFunctionList.push_back(std::move(f));
  TTimeFunctionS& fr = *TimeFunctionList.back();
  const int32_t index = static_cast<int32_t>(TimeFunctionList.size());
  TTimeFunctionS* dup = fr.FunctionType == 1 ? DuplicateOf(fr) : nullptr;
  if (dup) {
    fr.SecondaryFunction = true;
    fr.FunctionPosition = dup->FunctionPosition;
    fr._Function = CopyPoly(dup->_Function);
    fr._dFunction = CopyPoly(dup->_dFunction);
    fr._ddFunction = CopyPoly(dup->_ddFunction);
  } else {
    const std::string base = "_timefunc" + IntToStr(index);
    fr._Function = NamedSymbol(base, owner);
    fr._dFunction = NamedSymbol(base + "_1", owner);
    fr._ddFunction = NamedSymbol(base + "_2", owner);
    fr.FunctionPosition = NamedSymbolCount - 2;
  }
  value = CopyPoly(fr._Function);
  rate = CopyPoly(fr._dFunction);
  accel = CopyPoly(fr._ddFunction);
}

struct TCounters {
  int32_t translational = 0, angular = 0, tree = 0, cut = 0, driven = 0, jointForce = 0, quaternion = 0;
};

// jointNumber: the joint's index in the model's joint list (from 0) less the
// removed cut joints met before it
void TransformationSteps(TJoint& joint, TJointInfoRecord& info, TCounters& n, int32_t jointNumber) {
  TGeneralizedJoint* g = joint.GeneralData();
  if (!g) return;
  int32_t lawsInJoint = 0;
  TQWCustomObject* owner = joint.GetElOwner();
  TQWPolyglot& w = CurrentWriter();
  std::vector<TET*> list;
  for (int32_t k = 0; k < g->ETList.Count(); ++k)
    if (TET* et = g->ETList.GetItem(k); et && et->ETData && et->GetEnabled()) list.push_back(et);
  if (info.Reversed) std::reverse(list.begin(), list.end());
  for (size_t k = 0; k < list.size(); ++k) {
    TET& et = *list[k];
    auto rec = std::make_unique<TTransformRecord>();
    TTransformRecord& r = *rec;
    r.Kind = et.GetETType();
    if (r.Kind == 0) {
      if (TETtc* tc = et.TC())
        for (int i = 1; i <= 3; ++i) MakeExprPoly(tc->GetCoordExpression(i), r.Axis[i], owner, false);
      // the last shift of a rotational or translational joint is its attachment point on the
      // second body, which the chain goes back by; a general joint's shifts are taken as they are
      const bool first = k == 0, last = k + 1 == list.size();
      if ((joint.Kind() == jkRotat || joint.Kind() == jkTransl) && ((info.Reversed && first) || (!info.Reversed && last)))
        for (int i = 1; i <= 3; ++i) Negate(r.Axis[i]);
    } else {
      // the unit axis: a translation moves by its coordinate along it
      TVector3 axis = et.Axis();
      const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
      if (length > 0.0) axis = {axis.x / length, axis.y / length, axis.z / length};
      for (int i = 1; i <= 3; ++i) r.Axis[i] = Constant(axis(i));
    }
    if (r.Kind == 3 || r.Kind == 5) r.ConstantAngle = et.Coord0() * std::numbers::pi / 180.0;
    if (r.Kind == 3 || r.Kind == 4) ++n.angular;
    if (r.Kind == 1 || r.Kind == 2) ++n.translational;
    if (r.Kind == 1 || r.Kind == 3) {
      r.CoordinateNumber = info.Cut ? ++n.cut : ++n.tree;
      DefineCoordinateSymbols(r.Kind == 1 ? 2 : 1, info.Cut, r.CoordinateNumber,
                              r.Kind == 1 ? n.translational : n.angular);
    }
    if ((r.Kind == 2 || r.Kind == 4) && PolyEnabled) {
      r.DrivenNumber = ++n.driven;
      if (static_cast<size_t>(r.DrivenNumber) < CoordSymbols.size())
        CoordSymbols[static_cast<size_t>(r.DrivenNumber)] = r.Kind == 2 ? n.translational : -n.angular;
      const int32_t T = TranslationalCount, A = AngularCount, j = n.angular;
      if (r.Kind == 4) {
        SymbolNames[static_cast<size_t>(2 * T + 2 * A + j)] = w.FieldPtr("_", "_s" + IntToStr(r.DrivenNumber));
        SymbolNames[static_cast<size_t>(2 * T + 3 * A + j)] = w.FieldPtr("_", "_c" + IntToStr(r.DrivenNumber));
      }
      TETttrt* data = et.Time();
      AddTimeFunction(owner, data ? data->TimeFunction.get() : nullptr, r.DrivenNumber, r.TimeFunction,
                      r.TimeFunctionRate, r.TimeFunctionAccel);
      const TTimeFunctionS& fr = *TimeFunctionList.back();
      if (info.Reversed) {
        Negate(r.TimeFunction);
        Negate(r.TimeFunctionRate);
        Negate(r.TimeFunctionAccel);
      }
      if (r.Kind == 4) {
        const std::string sign = info.Reversed ? "-" : "";
        SymbolNames[static_cast<size_t>(T + j)] = sign + SymbolNames[static_cast<size_t>(fr.FunctionPosition)];
        SymbolNames[static_cast<size_t>(2 * T + A + j)] = sign + SymbolNames[static_cast<size_t>(fr.FunctionPosition + 1)];
      }
    }
    if ((r.Kind == 1 || r.Kind == 3) && et.Var() && et.Var()->HasForceLaw()) {
      ++lawsInJoint;
      TScalarForce& law = *et.Var()->jointForce;
      if (law.GetForceType() == sftExternal)
        AddForceFunction(11000 + 1000 * jointNumber + lawsInJoint, sftExternal, owner, law.Force.get());
      if (PolyEnabled) {
        ++n.jointForce;
        r.JointForce = NamedSymbol("_jf" + IntToStr(n.jointForce), owner);
      }
    }
    if (PolyEnabled && info.Reversed) {
      if (r.Kind == 0)
        for (int i = 1; i <= 3; ++i) Negate(r.Axis[i]);
      r.ConstantAngle = -r.ConstantAngle;
    }
    info.Transforms.push_back(std::move(rec));
  }
}

void QuaternionSteps(TJoint& joint, TJointInfoRecord& info, TCounters& n) {
  auto* f = dynamic_cast<TFictJoint*>(joint.JointData.get());
  if (!f) return;
  TQWCustomObject* owner = joint.GetElOwner();
  TQWPolyglot& w = CurrentWriter();
  const int32_t q = ++n.quaternion;
  const int32_t count = f->CoordNumber();
  for (int32_t i = 1; i <= count; ++i) {
    ++n.translational;
    DefineCoordinateSymbols(2, false, n.tree + i, n.translational);
  }
  n.tree += count;
  if (!PolyEnabled) return;
  auto data = std::make_unique<TQuaternionData>();
  for (int e = 1; e <= 2; ++e)
    for (int j = 1; j <= 3; ++j)
      MakeExprPoly(f->GetPointExpression(e, j), data->sAttachmentPoints[static_cast<size_t>(e)][j], owner, false);
  const std::string qs = IntToStr(q);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j)
      data->BQuaternion[i][j] = NamedSymbol(w.Elem("_bQuaternion", {"_isubs", qs, IntToStr(i), IntToStr(j)}), owner);
    data->EQuaternion[i] = NamedSymbol(w.Elem("_eQuaternion", {"_isubs", qs, IntToStr(i)}), owner);
  }
  info.Quaternion = std::move(data);
}

}  // namespace

void SetUpJoints(TQWMBSObject& model) {
  TCounters n;
  n.cut = CoordinateCount;
  n.driven = CoordinateSlotCount;
  int32_t treeOffset = 0, cutOffset = CoordinateCount;
  // removed cut joints by their index in the model's joint list
  std::vector<bool> removed(static_cast<size_t>(JointCount), false);
  for (int32_t k = 0; k < JointCount; ++k) {
    auto* j = dynamic_cast<TJoint*>(model.GetElement(k, etJoint, false));
    removed[static_cast<size_t>(k)] = j && j->JointData && j->GetCutJoint() && j->CanRemoveJoint();
  }
  for (int32_t index : JointOrder(model, JointCount)) {
    auto* joint = dynamic_cast<TJoint*>(model.GetElement(index, etJoint, false));
    int32_t removedBefore = 0;
    for (int32_t k = 0; k < index; ++k) removedBefore += removed[static_cast<size_t>(k)] ? 1 : 0;
    JointInfo.emplace_back();
    TJointInfoRecord& info = JointInfo.back();
    info.Joint = joint;
    if (!joint || !joint->JointData) continue;
    if (joint->GetCutJoint() && joint->CanRemoveJoint()) {
      info.Cut = true;
      SyntJointList.push_back(nullptr);
      continue;
    }
    SyntJointList.push_back(std::make_unique<tSyntJoint>());
    info.Kind = joint->Kind();
    info.Cut = joint->GetCutJoint();
    info.Reversed = joint->direction < 0;
    info.Body1 = model.GetBodyIndex(joint->GetBody1());
    info.Body2 = model.GetBodyIndex(joint->ActualBody2());
    if (info.Reversed) std::swap(info.Body1, info.Body2);
    const int32_t vars = joint->GetCoordNumber(true);
    info.VariableCount = vars > 0 ? vars : -1;
    info.CrossModel = joint->GetExternalEl() && info.Body2 < 0;
    info.LocalJoint = !(info.Kind < 4 && info.CrossModel && vars > 0);
    if (!info.Cut) {
      info.CoordinateOffset = treeOffset;
      treeOffset += vars;
      if (info.Body2 >= 1 && info.Body2 <= BodyCount)
        BodyJoint[static_cast<size_t>(info.Body2)] = static_cast<int32_t>(JointInfo.size());
    } else if (info.Kind < 4) {
      info.CoordinateOffset = cutOffset;
      cutOffset += vars;
    }
    info.FirstTranslational = n.translational;
    info.FirstAngular = info.Kind == jkFict ? n.translational + (vars - 4) : n.angular;
    if (info.Kind < 4) {
      TransformationSteps(*joint, info, n, index - removedBefore);
    } else if (info.Kind == jkFict && !info.Cut) {
      QuaternionSteps(*joint, info, n);
    } else if (info.Kind == jkRod && PolyEnabled) {
      TQWCustomObject* owner = joint->GetElOwner();
      for (int e = 0; e < 2; ++e)
        for (int j = 1; j <= 3; ++j) MakeExprPoly(joint->GetPointExpression(e + 1, j), info.RodPoints[static_cast<size_t>(e)][j], owner, false);
      auto* rod = dynamic_cast<TRodJoint*>(joint->JointData.get());
      AddTimeFunction(owner, rod ? rod->TimeFunction.get() : nullptr, n.driven, info.RodLength, info.RodLengthRate,
                      info.RodLengthAccel);
    }
  }
  QuaternionJointCount = n.quaternion;
}

void SetUpBodies(TQWMBSObject& model) {
  TQWPolyglot& w = CurrentWriter();
  auto base = std::make_unique<TSBody>();
  for (int i = 1; i <= 3; ++i) base->Ai0[i][i] = MakeSymbolPoly(0, 1);
  SBodyList.push_back(std::move(base));
  for (int32_t b = 1; b <= BodyCount; ++b) {
    auto* body = dynamic_cast<TBody*>(model.GetElement(b - 1, etBody, false));
    if (!body || body->GetBodyType() == bdNoType) continue;
    TQWCustomObject* owner = body->GetElOwner();
    auto sb = std::make_unique<TSBody>();
    sb->_hdMatr.assign(static_cast<size_t>(CoordinateCount) + 1, Coordin_{});
    const std::string bs = IntToStr(b);
    for (int i = 1; i <= 3; ++i) {
      sb->Force[i] = NamedSymbol(w.Elem("_bForce", {"_isubs", bs, IntToStr(i)}), owner);
      sb->Moment[i] = NamedSymbol(w.Elem("_bMoment", {"_isubs", bs, IntToStr(i)}), owner);
    }
    TRigidBodyData* data = body->BodyData.get();
    if (data && data->FAutoInertia) {
      sb->mass = NamedSymbol(w.Elem("_Mass", {"_isubs", bs}), owner);
      for (int i = 1; i <= 3; ++i) {
        sb->rc[i] = NamedSymbol(w.Elem("_RCenter", {"_isubs", bs, IntToStr(i)}), owner);
        for (int j = i; j <= 3; ++j)
          sb->InertiaMatrix[i][j] = NamedSymbol(w.Elem("_TInertia", {"_isubs", bs, IntToStr(i), IntToStr(j)}), owner);
      }
    } else if (data) {
      for (int i = 1; i <= 3; ++i) sb->rc[i] = MakeExprPolyOrNewSymbol(data->GetCenterExpression(i), owner);
      sb->mass = MakeExprPolyOrNewSymbol(data->Inert[0], owner);
      // Ixx, Ixy, Ixz, Iyy, Iyz, Izz
      const int rows[6][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};
      for (int k = 0; k < 6; ++k)
        sb->InertiaMatrix[rows[k][0]][rows[k][1]] = MakeExprPolyOrNewSymbol(data->Inert[static_cast<size_t>(k) + 1], owner);
    }
    if (data && data->AddedMassPresented()) {
      auto am = std::make_unique<TAddedMass>();
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
          if (j >= i) {
            am->Block11[i][j] = MakeExprPolyOrNewSymbol(data->GetAddedMass(i, j), owner);
            am->Block22[i][j] = MakeExprPolyOrNewSymbol(data->GetAddedMass(i + 3, j + 3), owner);
          }
          am->Block12[i][j] = MakeExprPolyOrNewSymbol(data->GetAddedMass(i, j + 3), owner);
        }
      for (int i = 2; i <= 3; ++i)
        for (int j = 1; j < i; ++j) {
          am->Block11[i][j] = CopyPoly(am->Block11[j][i]);
          am->Block22[i][j] = CopyPoly(am->Block22[j][i]);
        }
      AddedMass[static_cast<size_t>(b)] = std::move(am);
    }
    // the tensor is symmetric: the entries below the diagonal are copies of their mirrors
    for (int i = 2; i <= 3; ++i)
      for (int j = 1; j < i; ++j) sb->InertiaMatrix[i][j] = CopyPoly(sb->InertiaMatrix[j][i]);
    SBodyList.push_back(std::move(sb));
  }
}

std::vector<std::unique_ptr<TBiFrcSRec>> BiFrcList;

TBiFrcSRec::~TBiFrcSRec() {
  FreeVec3(point[0]);
  FreeVec3(point[1]);
  FreePoly(fptr);
}

void AddForceFunction(int32_t elementNumber, int32_t lawKind, TQWCustomObject* owner, TBasicElement* lawData) {
  if (lawKind != sftExpression && lawKind != sftExternal) return;
  if (!PolyEnabled && lawKind != sftExternal) return;
  auto f = std::make_unique<TForceFunction>(owner);
  f->ElementIndex = elementNumber;
  f->TFunction = lawData;
  if (lawKind == sftExpression) {
    f->FunctionType = 0;
    auto* e = dynamic_cast<TBFrcExpression*>(lawData);
    const std::string text = e ? e->Expression : std::string();
    if (!(owner && owner->ExpressionDependsOnVariable(text))) SetFunctionExpression(*f, text);
  } else {
    f->FunctionType = 1;
    auto* e = dynamic_cast<TBFrcExternal*>(lawData);
    SetFunctionExpression(*f, e ? e->FunctionName : std::string());
    // a function repeated in the same model is computed once
    for (const auto& g : ForceFunctionList)
      if (g->FunctionType == 1 && g->fExpression == f->fExpression && g->Owner == f->Owner) {
        f->SecondaryFunction = true;
        break;
      }
  }
  ForceFunctionList.push_back(std::move(f));
}

void SetUpBipolarForces(TQWMBSObject& model) {
  BiFrcList.clear();
  for (int32_t i = 1; i <= BipolarForceCount; ++i) {
    auto* f = dynamic_cast<TBFrc*>(model.GetElement(i - 1, etBFrc, false));
    if (!f || !f->BipolarForce || !f->BipolarForce->Force) continue;
    TQWCustomObject* owner = f->GetElOwner();
    const int32_t kind = f->BipolarForce->GetForceType();
    if (kind == sftExternal) AddForceFunction(i, kind, owner, f->BipolarForce->Force.get());
    if (!PolyEnabled) continue;
    auto r = std::make_unique<TBiFrcSRec>();
    r->Parent = f;
    r->bifrctype = kind;
    r->body[0] = model.GetBodyIndex(f->GetBody1());
    r->body[1] = model.GetBodyIndex(f->ActualBody2());
    for (int j = 1; j <= 3; ++j) MakeExprPoly(f->GetPointExpression(1, j), r->point[0][j], owner, false);
    r->sexternal = f->GetExternalEl() && !model.IncludedElement(f);
    if (!r->sexternal)
      for (int j = 1; j <= 3; ++j) MakeExprPoly(f->GetPointExpression(2, j), r->point[1][j], owner, false);
    if (kind == sftExpression)
      if (auto* e = dynamic_cast<TBFrcExpression*>(f->BipolarForce->Force.get())) r->cforce = e->Expression;
    r->fptr = NamedSymbol("_bifrc_" + IntToStr(i), owner);
    BiFrcList.push_back(std::move(r));
  }
}

// the subsystem records of the included subsystems of model, depth first
void SetUpSubsystems(TQWMBSObject& model, const TSyntSubsystem* parent, int32_t depth) {
  if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
  for (int32_t k = 0; k < model.SubsList.Count(); ++k) {
    auto* element = dynamic_cast<TSubsystem*>(model.SubsList[k]);
    TMBSSubsystem* sub = element ? element->GetMBSModel() : nullptr;
    if (!sub || element->IsExternalSubsystem()) continue;
    auto r = std::make_unique<TSyntSubsystem>(sub);
    // c = a + M b: the placement of the subsystem in its owner
    Coordin_ a{}, b{}, c{};
    TransMatr M{};
    for (int i = 1; i <= 3; ++i) {
      a[i] = MakeExprPolyOrNewSymbol(sub->ssPosition[0][static_cast<size_t>(i - 1)], &model);
      b[i] = MakeExprPolyOrNewSymbol(sub->ssPosition[1][static_cast<size_t>(i - 1)], &model);
      for (int j = 1; j <= 3; ++j) M[i][j] = MakePoly(0, 0, sub->LocalOrientation(i, j));
    }
    Coordin_ mb = MulMat3Vec(false, M, b);
    for (int i = 1; i <= 3; ++i) AddPoly(a[i], mb[i], c[i]);
    FreeVec3(a);
    FreeVec3(b);
    FreeVec3(mb);
    FreeMat3(r->baseOrientation);
    FreeVec3(r->basePosition);
    if (!parent) {
      r->basePosition = c;
      r->baseOrientation = M;
    } else {
      r->baseOrientation = MulMat3TA(M, parent->baseOrientation);
      Coordin_ shift = MulMat3Vec(true, parent->baseOrientation, c);
      for (int i = 1; i <= 3; ++i) AddPoly(parent->basePosition[i], shift[i], r->basePosition[i]);
      FreeVec3(shift);
      FreeVec3(c);
      FreeMat3(M);
    }
    const TSyntSubsystem* record = r.get();
    SyntSubsystemList.push_back(std::move(r));
    SetUpSubsystems(*sub, record, depth + 1);
  }
}

void FillBodyJointMatrix() {
  for (int32_t b = 1; b <= BodyCount; ++b) {
    int32_t k = b;
    for (int32_t guard = 0; k >= 1 && k <= BodyCount && guard <= JointCount; ++guard) {
      const int32_t h = BodyJoint[static_cast<size_t>(k)];
      if (h < 1 || h > static_cast<int32_t>(JointInfo.size())) break;
      const TJointInfoRecord& info = JointInfo[static_cast<size_t>(h) - 1];
      BodyJointMatrix[static_cast<size_t>(b)][static_cast<size_t>(h)] = info.VariableCount;
      k = info.Body1;
    }
  }
}

}  // namespace qw
