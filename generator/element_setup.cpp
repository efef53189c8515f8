// The element steps of the symbol set-up: joints with their elementary
// transformations and time functions, bodies with their inputs and mass
// data, bipolar forces, and the joints on each body's path to the base.
#include <cmath>
#include <map>
#include <numbers>

#include "foundation/text_utils.h"
#include "generator/polyglot.h"
#include "generator/symbols.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contacts/contact.h"
#include "model/contacts/z_surface_contacts.h"
#include "model/bodies/rigid_body_data.h"
#include "model/forces/bipolar_force.h"
#include "model/graphic_object_base.h"
#include "model/forces/linear_force.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "model/joints/time_function.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/subsystems.h"
#include "foundation/qw_exception.h"

namespace qw {

namespace {

ReihePtr Constant(double v) { return MakePoly(0, 0, v); }

// the graphic elements that are Z-surfaces given by a function
constexpr int32_t kZSurfaceElementKind = 8;

void Negate(ReihePtr& p) { ScalePoly(p, -1.0); }

// the joint order: the model's joint sequence when it names every joint once
std::vector<int32_t> JointOrder(TQWMBSObject& model, int32_t count) {
  // JointSequence holds joint numbers from 1, the result holds indices from 0. An entry that is
  // missing, out of range or already taken is replaced by the place itself. With three joints, the
  // sequence {2, 1} gives 1, 0, 2, and {3, 3, 1} gives 2, 1, 0.
  std::vector<bool> used(static_cast<size_t>(count), false);
  std::vector<int32_t> order;
  for (int32_t k = 0; k < count; ++k) {
    int32_t index = k;
    if (static_cast<int32_t>(model.JointSequence.size()) > k) {
      const int32_t s = model.JointSequence[static_cast<size_t>(k)] - 1;
      if (s >= 0 && s < count && !used[static_cast<size_t>(s)]) index = s;
    }
    // The place itself can be taken too: with two joints the sequence {2, 2} takes index 1 first,
    // then finds both the entry and place 1 used. The partial order is dropped and the loop below
    // builds 0, 1 instead.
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
    // The search ends at f itself, so only records before it can match. The caller has to append f
    // to the list before asking.
    if (g.get() == &f) break;
    // The text is compared exactly and the owner has to match as well, because the same name in
    // another model counts as a separate function.
    if (g->FunctionType == f.FunctionType && g->fExpression == f.fExpression && g->Owner == f.Owner) return g.get();
  }
  return nullptr;
}

// a time-function record of a driven coordinate with its three symbols (or
// the symbols of the record it repeats); the copies for the caller. Without
// polynomials only an external function is recorded, with no symbols.
void AddTimeFunction(TQWCustomObject* owner, TTimeFunction* tf, int32_t coorIndex, ReihePtr& value, ReihePtr& rate,
                     ReihePtr& accel) {
  const bool external = tf && tf->GetTimeFunctionType() == tfExternal;
  // On this return the three outputs and TimeFunctionList stay untouched. With polynomials enabled
  // a record is appended even for a null tf, which is what lets TransformationSteps read
  // TimeFunctionList.back() after the call.
  if (!PolyEnabled && !external) return;
  auto f = std::make_unique<TTimeFunctionS>(owner);
  f->CoorIndex = coorIndex;
  f->TFunction = tf;
  f->FunctionType = external ? 1 : 0;
  // the light kind keeps its six coefficients: its expression is made of them
  if (tf && (external || PolyEnabled))
    SetFunctionExpression(*f, external                                 ? tf->sExternal
                              : tf->GetTimeFunctionType() == tfLight ? tf->CadExpression()
                                                                     : tf->sExpression);
  TimeFunctionList.push_back(std::move(f));
  // The list owns the record from here on, and f is empty after the move.
  TTimeFunctionS& fr = *TimeFunctionList.back();
  // The number is the record's place in the list from 1, repeated functions included. A third
  // record therefore gets _timefunc3, _timefunc3_1 and _timefunc3_2 even if the second one only
  // repeats the first and has no symbols of its own.
  const int32_t index = static_cast<int32_t>(TimeFunctionList.size());
  TTimeFunctionS* dup = fr.FunctionType == 1 ? DuplicateOf(fr) : nullptr;
  if (dup) {
    fr.SecondaryFunction = true;
    fr.FunctionPosition = dup->FunctionPosition;
    fr._Function = CopyPoly(dup->_Function);
    fr._dFunction = CopyPoly(dup->_dFunction);
    fr._ddFunction = CopyPoly(dup->_ddFunction);
  } else if (PolyEnabled) {
    const std::string base = "_timefunc" + IntToStr(index);
    fr._Function = NamedSymbol(base, owner);
    fr._dFunction = NamedSymbol(base + "_1", owner);
    fr._ddFunction = NamedSymbol(base + "_2", owner);
    // The three symbols were defined one after another, so the first sits two below the current
    // count. If they take positions 41, 42 and 43, this gives 41, and the rate is found at
    // FunctionPosition + 1. No other symbol may be defined between them.
    fr.FunctionPosition = NamedSymbolCount - 2;
  }
  if (!PolyEnabled) return;
  // The caller gets copies, so it can negate them for a reversed joint without changing the
  // record, which later repeats of the function copy from.
  value = CopyPoly(fr._Function);
  rate = CopyPoly(fr._dFunction);
  accel = CopyPoly(fr._ddFunction);
}

// the element numbers of the joint force laws as the run-time side gives
// them: 11000 + 1000 * (the joint's place in the joint order, from 1) + the
// running number of the law over all joints in that order, the laws of a
// reversed joint from its last transformation
std::map<const TET*, int32_t> JointLawNumbers(TQWMBSObject& model, const std::vector<int32_t>& order) {
  // The map is built for all joints before any of them is set up. A joint that is skipped still
  // uses up its place k, so the thousands depend on the order alone.
  std::map<const TET*, int32_t> numbers;
  int32_t running = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    auto* joint = dynamic_cast<TJoint*>(model.GetElement(order[k], etJoint, false));
    TGeneralizedJoint* g = joint ? joint->GeneralData() : nullptr;
    if (!g) continue;
    const int32_t n = g->ETList.Count();
    for (int32_t s = 0; s < n; ++s) {
      TET* et = g->ETList.GetItem(joint->direction < 1 ? n - 1 - s : s);
      if (!et || !et->GetEnabled() || !et->ETData || !et->IsVariable()) continue;
      if (!et->Var() || !et->Var()->HasForceLaw()) continue;
      // The running number does not restart for a new joint. If the first joint has two laws and
      // the second has one, the numbers are 12001, 12002 and 13003.
      numbers[et] = 11000 + 1000 * (static_cast<int32_t>(k) + 1) + ++running;
    }
  }
  return numbers;
}

// the model of a body, null for none
TQWCustomObject* BodyModel(TBody* body) { return body ? body->GetElOwner() : nullptr; }

// A null body and a body without an owning model both count as not finite-element.
bool IsFemBody(TBody* body) {
  TQWCustomObject* m = BodyModel(body);
  return m && m->isFemObject;
}

// Running numbers shared by all joints of one set-up. They are raised before use, so each holds
// the last number given out. The cut and driven counters start from values set in SetUpJoints, the
// others from zero.
struct TCounters {
  int32_t translational = 0, angular = 0, tree = 0, cut = 0, driven = 0, jointForce = 0, quaternion = 0;
};

// Turns the joint's enabled transformations into records ordered from the parent body to the child
// body. It numbers their coordinates through n and defines the matching symbols, so the order in
// which joints and steps are visited decides the numbering.
void TransformationSteps(TJoint& joint, TJointInfoRecord& info, TCounters& n,
                         const std::map<const TET*, int32_t>& lawNumbers) {
  TGeneralizedJoint* g = joint.GeneralData();
  if (!g) return;
  TQWCustomObject* owner = joint.GetElOwner();
  TQWPolyglot& w = CurrentWriter();
  std::vector<TET*> list;
  // Disabled transformations and those without data are left out first, so that the first and last
  // tests below refer to steps that really take part.
  for (int32_t k = 0; k < g->ETList.Count(); ++k)
    if (TET* et = g->ETList.GetItem(k); et && et->ETData && et->GetEnabled()) list.push_back(et);
  if (info.Reversed) std::reverse(list.begin(), list.end());
  // a joint that leaves its model: its transformation next to the other model is that model's
  const bool external = joint.GetExternalEl();
  // For kinds 2 and 3 the foreign step is dropped from the end, and only with a connection point
  // on a joint that is not reversed. For the other kinds it is dropped from the front, and only
  // when the joint is reversed.
  const bool kind23 = joint.Kind() == 2 || joint.Kind() == 3;
  if (external && info.Reversed && !kind23 && !list.empty()) list.erase(list.begin());
  if (external && kind23 && joint.fExtConnectionPoint && !info.Reversed && !list.empty()) list.pop_back();
  for (size_t k = 0; k < list.size(); ++k) {
    TET& et = *list[k];
    auto rec = std::make_unique<TTransformRecord>();
    TTransformRecord& r = *rec;
    // As handled below, 0 is a shift, 1 and 3 are a translational and an angular coordinate, 2 and
    // 4 are the same motions driven by a time function, and 5 has only a constant angle.
    r.Kind = et.GetETType();
    const bool first = k == 0, last = k + 1 == list.size();
    if (r.Kind == 0) {
      // the shift next to a body of a finite-element model is that model's
      // (the first transformation taken is next to the parent body)
      TBody* parent = info.Reversed ? joint.ActualBody2() : joint.GetBody1();
      TBody* child = info.Reversed ? joint.GetBody1() : joint.ActualBody2();
      // When this holds, the shift's axis polynomials are left unset, but the record is still
      // added, so the step keeps its place in the chain.
      const bool fem = (first && IsFemBody(parent)) || (last && IsFemBody(child));
      if (TETtc* tc = et.TC(); tc && !fem)
        for (int i = 1; i <= 3; ++i) MakeExprPoly(tc->GetCoordExpression(i), r.Axis[i], owner, false);
      // the last shift of a rotational or translational joint is its attachment point on the
      // second body, which the chain goes back by; a general joint's shifts are taken as they are
      if ((joint.Kind() == jkRotat || joint.Kind() == jkTransl) && ((info.Reversed && first) || (!info.Reversed && last)))
        for (int i = 1; i <= 3; ++i) Negate(r.Axis[i]);
    } else if (PolyEnabled) {
      // the unit axis: a translation moves by its coordinate along it
      TVector3 axis = et.Axis();
      // The axis need not come in with unit length: (0, 3, 4) has length 5 and becomes (0, 0.6,
      // 0.8). An axis of zero length is kept as it is, to avoid dividing by zero.
      const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
      if (length > 0.0) axis = {axis.x / length, axis.y / length, axis.z / length};
      for (int i = 1; i <= 3; ++i) r.Axis[i] = Constant(axis(i));
    }
    // Coord0 is given in degrees and the record holds radians, so 90 becomes about 1.5708. For
    // kind 3 this is the offset of a rotation that also has a coordinate.
    if (r.Kind == 3 || r.Kind == 5) r.ConstantAngle = et.Coord0() * std::numbers::pi / 180.0;
    // Driven steps are counted together with free ones, since both take a place in the symbol
    // table. These counters have to be raised before the coordinate and driven symbols below,
    // which use them as indices.
    if (r.Kind == 3 || r.Kind == 4) ++n.angular;
    if (r.Kind == 1 || r.Kind == 2) ++n.translational;
    if (r.Kind == 1 || r.Kind == 3) {
      // Cut joints draw from their own counter, which starts at CoordinateCount, so their
      // coordinates are numbered after those of the tree.
      r.CoordinateNumber = info.Cut ? ++n.cut : ++n.tree;
      DefineCoordinateSymbols(r.Kind == 1 ? 2 : 1, info.Cut, r.CoordinateNumber,
                              r.Kind == 1 ? n.translational : n.angular);
    }
    if (r.Kind == 2 || r.Kind == 4) {
      TETttrt* data = et.Time();
      TTimeFunction* tf = data ? data->TimeFunction.get() : nullptr;
      if (PolyEnabled) {
        r.DrivenNumber = ++n.driven;
        // The sign tells the two sorts apart: the third translational motion is stored as 3 and
        // the third angular one as -3. A number beyond the table is not stored.
        if (static_cast<size_t>(r.DrivenNumber) < CoordSymbols.size())
          CoordSymbols[static_cast<size_t>(r.DrivenNumber)] = r.Kind == 2 ? n.translational : -n.angular;
        // SymbolNames is laid out in blocks, and j is the place inside an angular block. With T =
        // 2, A = 3 and j = 1, the angle is at 3, its rate at 8, the _s name at 11 and the _c name
        // at 14.
        const int32_t T = TranslationalCount, A = AngularCount, j = n.angular;
        if (r.Kind == 4) {
          SymbolNames[static_cast<size_t>(2 * T + 2 * A + j)] = w.FieldPtr("_", "_s" + IntToStr(r.DrivenNumber));
          SymbolNames[static_cast<size_t>(2 * T + 3 * A + j)] = w.FieldPtr("_", "_c" + IntToStr(r.DrivenNumber));
        }
        AddTimeFunction(owner, tf, r.DrivenNumber, r.TimeFunction, r.TimeFunctionRate, r.TimeFunctionAccel);
        const TTimeFunctionS& fr = *TimeFunctionList.back();
        // A reversed joint moves the other way, so the value, rate and acceleration all change
        // sign. Only this step's copies are touched, and the shared function record keeps its own
        // sign.
        if (info.Reversed) {
          Negate(r.TimeFunction);
          Negate(r.TimeFunctionRate);
          Negate(r.TimeFunctionAccel);
        }
        if (r.Kind == 4) {
          // The table entries are text, so the sign is written in front of the name to agree with
          // the polynomials negated above.
          const std::string sign = info.Reversed ? "-" : "";
          SymbolNames[static_cast<size_t>(T + j)] = sign + SymbolNames[static_cast<size_t>(fr.FunctionPosition)];
          SymbolNames[static_cast<size_t>(2 * T + A + j)] = sign + SymbolNames[static_cast<size_t>(fr.FunctionPosition + 1)];
        }
      } else {
        // without polynomials the driven coordinates are numbered as they would be
        AddTimeFunction(owner, tf, ++n.driven, r.TimeFunction, r.TimeFunctionRate, r.TimeFunctionAccel);
      }
    }
    if ((r.Kind == 1 || r.Kind == 3) && et.Var() && et.Var()->HasForceLaw()) {
      // The number is looked up and not counted here, because JointLawNumbers also requires the
      // transformation to be variable and goes by the joint order. Without an entry no force
      // function is recorded, but the force symbol below is still defined.
      const auto number = lawNumbers.find(&et);
      if (number != lawNumbers.end())
        AddLawForceFunctions(number->second, et.Var()->jointForce.get(), owner, false);
      if (PolyEnabled) {
        // The _jf symbols have a count of their own, raised once for each law met, which is
        // separate from the element numbers starting at 12001.
        ++n.jointForce;
        r.JointForce = NamedSymbol("_jf" + IntToStr(n.jointForce), owner);
      }
    }
    // Going through the chain backwards inverts each shift and constant angle. The attachment
    // shift of a rotational or translational joint was already negated above, so it returns to its
    // own sign here: 0.2 becomes -0.2 and then 0.2 again.
    if (PolyEnabled && info.Reversed) {
      if (r.Kind == 0)
        for (int i = 1; i <= 3; ++i) Negate(r.Axis[i]);
      r.ConstantAngle = -r.ConstantAngle;
    }
    info.Transforms.push_back(std::move(rec));
  }
  // the connection point of a joint to the owner of its subsystem, unless the program finds it
  TQW3DPoint* point = joint.fExtConnectionPoint;
  if (point && point->GetElOwner() == owner && !joint.GetAutoDetection()) {
    auto rec = std::make_unique<TTransformRecord>();
    for (int i = 1; i <= 3; ++i) {
      MakeExprPoly(point->GetCoordExpression(i), rec->Axis[i], owner, false);
      if (!info.Reversed) Negate(rec->Axis[i]);
    }
    // The connection point lies at the second body's end of the chain. For a reversed joint that
    // is the start, so the record goes in front with its own sign; otherwise it goes last and is
    // negated, as the chain goes back by it.
    if (info.Reversed)
      info.Transforms.insert(info.Transforms.begin(), std::move(rec));
    else
      info.Transforms.push_back(std::move(rec));
  }
}

// Handles the joint whose data is a TFictJoint. All its coordinates are defined as translational
// ones, and the rotation is described by symbols for a matrix and a vector of its own. SetUpJoints
// calls it only for joints that are not cut.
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
  // The tree counter is raised after the loop because the loop adds i to it. With 4 coordinates
  // before and a count of 7, the joint takes numbers 5 to 11.
  n.tree += count;
  // The coordinates above are numbered in either mode, so later joints get the same numbers. Only
  // the quaternion data depends on polynomials.
  if (!PolyEnabled) return;
  info.Quaternion = std::make_unique<TQuaternionData>();
  TQuaternionData& d = *info.Quaternion;
  for (int e = 1; e <= 2; ++e)
    for (int j = 1; j <= 3; ++j)
      MakeExprPoly(f->GetPointExpression(e, j), d.sAttachmentPoints[static_cast<size_t>(e)][j], owner, false);
  const std::string qs = IntToStr(q);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j)
      d.BQuaternion[i][j] = NamedSymbol(w.Elem("_bQuaternion", {"_isubs", qs, IntToStr(i), IntToStr(j)}), owner);
    d.EQuaternion[i] = NamedSymbol(w.Elem("_eQuaternion", {"_isubs", qs, IntToStr(i)}), owner);
  }
}

// the second point of an element: its own, that of the connection point of
// an included external element, or none (nil) for an element whose second
// end is in another model
void SecondPoint(TBiLinkElement& e, TQWMBSObject& model, Coordin_& point, bool& outside) {
  TQWCustomObject* owner = e.GetElOwner();
  outside = e.GetExternalEl() && !model.IncludedElement(&e);
  // The point is left as the caller passed it, and the flag is the only sign that there is no
  // second point here.
  if (outside) return;
  if (e.GetExternalEl() && e.fExtConnectionPoint) {
    TQW3DPoint& p = *e.fExtConnectionPoint;
    // A point's expressions are evaluated in the model that owns the point. The element's owner
    // stands in only when the point has none.
    TQWCustomObject* pointOwner = p.GetElOwner() ? p.GetElOwner() : owner;
    for (int j = 1; j <= 3; ++j) MakeExprPoly(p.GetCoordExpression(j), point[j], pointOwner, false);
    return;
  }
  for (int j = 1; j <= 3; ++j) MakeExprPoly(e.GetPointExpression(2, j), point[j], owner, false);
}

}  // namespace

// Builds one JointInfo record for each place in the joint order and numbers all joint coordinates
// along the way. It has to run before FillBodyJointMatrix, which follows the BodyJoint and
// JointInfo entries made here.
void SetUpJoints(TQWMBSObject& model) {
  TCounters n;
  // Tree coordinates take the numbers up to CoordinateCount, so cut ones continue from there.
  // Driven numbers follow the CoordinateSlotCount slots.
  n.cut = CoordinateCount;
  n.driven = CoordinateSlotCount;
  int32_t treeOffset = 0, cutOffset = CoordinateCount;
  const std::vector<int32_t> order = JointOrder(model, JointCount);
  const std::map<const TET*, int32_t> lawNumbers = JointLawNumbers(model, order);
  for (int32_t index : order) {
    auto* joint = dynamic_cast<TJoint*>(model.GetElement(index, etJoint, false));
    // The record is added before any test, so a missing joint still has its place. This keeps a
    // joint's number in JointInfo equal to its place in the order.
    JointInfo.emplace_back();
    TJointInfoRecord& info = JointInfo.back();
    info.Joint = joint;
    if (!joint || !joint->JointData) continue;
    // A cut joint that can be removed keeps only its mark and an empty entry in SyntJointList. It
    // takes no coordinate numbers and defines no symbols.
    if (joint->GetCutJoint() && joint->CanRemoveJoint()) {
      info.Cut = true;
      SyntJointList.push_back(nullptr);
      continue;
    }
    SyntJointList.push_back(std::make_unique<tSyntJoint>());
    info.Kind = joint->Kind();
    info.Cut = joint->GetCutJoint();
    info.Reversed = joint->direction < 0;
    TBody* body1 = joint->GetBody1();
    TBody* body2 = joint->ActualBody2();
    info.Body1 = model.GetBodyIndex(body1);
    info.Body2 = model.GetBodyIndex(body2);
    // After the swap Body1 is the parent side and Body2 the child side for both directions, which
    // the walk to the base relies on.
    if (info.Reversed) std::swap(info.Body1, info.Body2);
    const int32_t vars = joint->GetCoordNumber(true);
    // A joint without variables gets -1, so that the entry FillBodyJointMatrix writes for it is
    // still nonzero.
    info.VariableCount = vars > 0 ? vars : -1;
    // an external joint that does not join two bodies of its own model
    info.CrossModel = joint->GetExternalEl() && (!body1 || !body2 || body2 == ExternalBody.get() ||
                                                 BodyModel(body2) != joint->GetElOwner());
    info.LocalJoint = !(info.Kind < 4 && info.CrossModel && vars > 0);
    if (!info.Cut) {
      // The offset counts the tree coordinates before this joint, so its first coordinate has
      // number offset + 1. Tree joints with 1, 3 and 2 variables get offsets 0, 1 and 4.
      info.CoordinateOffset = treeOffset;
      treeOffset += vars;
      if (info.Body2 >= 1 && info.Body2 <= BodyCount)
        BodyJoint[static_cast<size_t>(info.Body2)] = static_cast<int32_t>(JointInfo.size());
    } else if (info.Kind < 4) {
      info.CoordinateOffset = cutOffset;
      cutOffset += vars;
    }
    // Both values have to be taken before the steps below raise the counters: they count the
    // motions before this joint, so its own begin one higher.
    info.FirstTranslational = n.translational;
    // The coordinates of a jkFict joint are all counted as translational, with the last four
    // treated as its angular part. With 5 translational motions before and 7 variables, the
    // angular part starts after 8.
    info.FirstAngular = info.Kind == jkFict ? n.translational + (vars - 4) : n.angular;
    if (info.Kind < 4) {
      TransformationSteps(*joint, info, n, lawNumbers);
    } else if (info.Kind == jkFict && !info.Cut) {
      QuaternionSteps(*joint, info, n);
    } else if (info.Kind == jkRod) {
      TQWCustomObject* owner = joint->GetElOwner();
      if (PolyEnabled) {
        for (int j = 1; j <= 3; ++j) MakeExprPoly(joint->GetPointExpression(1, j), info.RodPoints[0][j], owner, false);
        // the second point: the external point when the rod has one
        if (TQW3DPoint* p = joint->fExtConnectionPoint) {
          TQWCustomObject* pointOwner = p->GetElOwner() ? p->GetElOwner() : owner;
          for (int j = 1; j <= 3; ++j) MakeExprPoly(p->GetCoordExpression(j), info.RodPoints[1][j], pointOwner, false);
        } else {
          for (int j = 1; j <= 3; ++j) MakeExprPoly(joint->GetPointExpression(2, j), info.RodPoints[1][j], owner, false);
        }
      }
      // The rod's length is given by a time function. If the data is not a TRodJoint, a null
      // function is passed on, which still yields symbols when polynomials are enabled.
      auto* rod = dynamic_cast<TRodJoint*>(joint->JointData.get());
      AddTimeFunction(owner, rod ? rod->TimeFunction.get() : nullptr, n.driven, info.RodLength, info.RodLengthRate,
                      info.RodLengthAccel);
    }
  }
  QuaternionJointCount = n.quaternion;
}

// Creates the symbolic record of the base and then those of the bodies. Symbol names use the
// body's number b, so skipping a body without a type does not rename the ones after it.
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
    // There is one vector for each coordinate, and the extra one allows indexing from 1.
    sb->_hdMatr.assign(static_cast<size_t>(CoordinateCount) + 1, Coordin_{});
    const std::string bs = IntToStr(b);
    for (int i = 1; i <= 3; ++i) {
      sb->Force[i] = NamedSymbol(w.Elem("_bForce", {"_isubs", bs, IntToStr(i)}), owner);
      sb->Moment[i] = NamedSymbol(w.Elem("_bMoment", {"_isubs", bs, IntToStr(i)}), owner);
    }
    TRigidBodyData* data = body->BodyData.get();
    // With automatic inertia the mass, centre and tensor stay named symbols and the data's
    // expressions are not read. In both branches only the entries on and above the diagonal are
    // made; the mirrored ones are added at the end.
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
      // Inert[0] is the mass, so the tensor starts at index 1: k = 4 reads Inert[5] into row 2,
      // column 3.
      for (int k = 0; k < 6; ++k)
        sb->InertiaMatrix[rows[k][0]][rows[k][1]] = MakeExprPolyOrNewSymbol(data->Inert[static_cast<size_t>(k) + 1], owner);
    }
    // The 6 x 6 added mass is split into 3 x 3 blocks. Block11 and Block22 are symmetric, so their
    // upper halves are read and then mirrored, while Block12 is read in full: its entry (1, 2)
    // comes from (1, 5).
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
          // The mirrored entries are separate copies, so that each polynomial belongs to one entry
          // and can be changed or freed alone.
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

// The record owns its polynomials, which have to be freed by hand. Anything stored in it must
// therefore be a polynomial of its own, not one shared with another record.
TBiFrcSRec::~TBiFrcSRec() {
  FreeVec3(point[0]);
  FreeVec3(point[1]);
  FreePoly(fptr);
}

// Records one force law as a function of the given element. Laws of other kinds are ignored, and
// without polynomials only external functions are kept.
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
    // An expression that depends on a variable of its model is not stored. The record is still
    // added, with no expression set.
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
  // A repeated function is added too, only marked as secondary, so its element number still leads
  // to a record. The search above ran before this, so the record could not match itself.
  ForceFunctionList.push_back(std::move(f));
}

// Walks nested force lists with an explicit stack and records each law found under the same
// element number. Without withExpressions only external functions are recorded.
void AddLawForceFunctions(int32_t elementNumber, TScalarForce* holder, TQWCustomObject* owner, bool withExpressions) {
  // a force list in a force list: members of members, to a bounded depth
  struct TLevel {
    TScalarForce* holder;
    int32_t depth;
  };
  std::vector<TLevel> pending{{holder, 0}};
  while (!pending.empty()) {
    const TLevel level = pending.back();
    pending.pop_back();
    // The depth limit also ends the walk if a list contains itself. Deeper members are passed over
    // without an error.
    if (!level.holder || level.depth > kMaxModelDepth) continue;
    const int32_t kind = level.holder->GetForceType();
    if (kind == sftForceList) {
      TBFrcList* list = level.holder->ForceList();
      if (!list) continue;
      // members in their order
      for (int32_t k = list->DataList.Count(); k-- > 0;)
        if (TBFrcSingle* item = list->DataList[k]) pending.push_back({item->SingleForce.get(), level.depth + 1});
      continue;
    }
    if (kind == sftExternal || (withExpressions && kind == sftExpression))
      AddForceFunction(elementNumber, kind, owner, level.holder->Force.get());
  }
}

void SetUpBipolarForces(TQWMBSObject& model) {
  BiFrcList.clear();
  for (int32_t i = 1; i <= BipolarForceCount; ++i) {
    auto* f = dynamic_cast<TBFrc*>(model.GetElement(i - 1, etBFrc, false));
    if (!f || !f->BipolarForce || !f->BipolarForce->Force) continue;
    TQWCustomObject* owner = f->GetElOwner();
    const int32_t kind = f->BipolarForce->GetForceType();
    // This comes before the polynomial test, since external functions are needed in both modes.
    // Expression laws are not recorded here; their text goes into cforce below.
    AddLawForceFunctions(i, f->BipolarForce.get(), owner, false);
    if (!PolyEnabled) continue;
    auto r = std::make_unique<TBiFrcSRec>();
    r->Parent = f;
    r->bifrctype = kind;
    r->body[0] = model.GetBodyIndex(f->GetBody1());
    r->body[1] = model.GetBodyIndex(f->ActualBody2());
    for (int j = 1; j <= 3; ++j) MakeExprPoly(f->GetPointExpression(1, j), r->point[0][j], owner, false);
    SecondPoint(*f, model, r->point[1], r->sexternal);
    if (kind == sftExpression)
      if (auto* e = dynamic_cast<TBFrcExpression*>(f->BipolarForce->Force.get())) r->cforce = e->Expression;
    // The name uses the element number and not the place in BiFrcList, so skipped forces leave
    // gaps in the names.
    r->fptr = NamedSymbol("_bifrc_" + IntToStr(i), owner);
    BiFrcList.push_back(std::move(r));
  }
}

std::vector<std::unique_ptr<TLFrcRecord>> LFrcRecordList;

TLFrcRecord::~TLFrcRecord() {
  for (Coordin_* v : {&Direction, &Point1, &Point2, &Force0[0], &Force0[1], &Preload, &Further[0], &Further[1]})
    FreeVec3(*v);
  for (TransMatr* m : {&Block11, &Block12, &Block21, &Block22, &Orientation2}) FreeMat3(*m);
}

void SetUpLinearForces(TQWMBSObject& model) {
  LFrcRecordList.clear();
  const int32_t count = model.ElementCount(etLFrc, false, true);
  for (int32_t i = 0; i < count; ++i) {
    auto* e = dynamic_cast<TLFrc*>(model.GetElement(i, etLFrc, false));
    if (!e) continue;
    // The orientation has to be computed before Orientation[1] is read into the record further
    // down.
    e->CalcOrientation();
    TQWCustomObject* owner = e->GetElOwner();
    auto r = std::make_unique<TLFrcRecord>();
    r->Parent = e;
    r->Owner = owner;
    r->Kind = e->GetElementType();
    r->Bilinear = e->Bilinear;
    r->Body1 = model.GetBodyIndex(e->GetBody1());
    r->Body2 = model.GetBodyIndex(e->ActualBody2());
    for (int j = 1; j <= 3; ++j) MakeExprPoly(e->GetPointExpression(1, j), r->Point1[j], owner, false);
    SecondPoint(*e, model, r->Point2, r->External2);
    if (r->Kind != 1)
      for (int j = 1; j <= 3; ++j) MakeExprPoly(e->GetAttachmentPoint21(j), r->Direction[j], owner, false);
    TransMatr* blocks[2][2] = {{&r->Block11, &r->Block12}, {&r->Block21, &r->Block22}};
    // The 6 x 6 matrix is cut into four 3 x 3 blocks indexed from 1. Row 4, column 1 goes to
    // Block21 at (2, 2).
    for (size_t row = 0; row < 6; ++row)
      for (size_t col = 0; col < 6; ++col)
        MakeExprPoly(e->ElementMatrix[row][col], (*blocks[row / 3][col / 3])[row % 3 + 1][col % 3 + 1], owner, false);
    // Only nonzero entries get a polynomial, and the others stay unset.
    if (r->Kind != 1)
      for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b)
          if (std::fabs(e->Orientation[1](a, b)) > 0.0) r->Orientation2[a][b] = Constant(e->Orientation[1](a, b));
    // The six values are split into two vectors of three, so index 4 becomes component 2 of the
    // second vector.
    for (size_t k = 0; k < 6; ++k)
      MakeExprPoly(e->Force0[k], r->Force0[k / 3][static_cast<int>(k % 3) + 1], owner, false);
    // The preload is a copy, because the destructor frees Preload and Force0 separately.
    if (r->Kind == 0 && !r->Bilinear)
      for (int j = 1; j <= 3; ++j) r->Preload[j] = CopyPoly(r->Force0[0][j]);
    LFrcRecordList.push_back(std::move(r));
  }
}

void SetUpSpecialForceFunctions(TQWMBSObject& model) {
  // scalar torques
  const int32_t torques = model.ElementCount(etSTrq, false, true);
  // Torque number 3 gets element number 1003. Expression laws are recorded here as well as
  // external ones.
  for (int32_t i = 1; i <= torques; ++i)
    if (auto* t = dynamic_cast<TSTrq*>(model.GetElement(i - 1, etSTrq, false)))
      AddLawForceFunctions(1000 + i, t->BipolarForce.get(), t->GetElOwner(), true);
  // the laws of the combined frictions and of the bushings of six laws
  const int32_t special = model.ElementCount(etSFrc, false, true);
  // The index i runs over all special forces, whatever their type. If the second one is a combined
  // friction it gets 15002; if it is a general bushing, its six laws get 16002, 16102 and so on up
  // to 16502.
  for (int32_t i = 1; i <= special; ++i) {
    auto* f = dynamic_cast<TSpecialFrc*>(model.GetElement(i - 1, etSFrc, false));
    if (!f || !f->SFrcData) continue;
    TQWCustomObject* owner = f->GetElOwner();
    if (f->SFrcType == sfrcComboFriction) {
      if (auto* c = dynamic_cast<TComboFriction*>(f->SFrcData.get()))
        AddLawForceFunctions(15000 + i, c->ScalarForce.get(), owner, true);
    } else if (f->SFrcType == sfrcBushing) {
      auto* b = dynamic_cast<TBushingForce*>(f->SFrcData.get());
      if (!b || b->fBushingType != btGeneral) continue;
      for (int32_t c = 0; c < 6; ++c)
        AddLawForceFunctions(16000 + 100 * c + i, b->GeneralForces[static_cast<size_t>(c)].get(), owner, true);
    }
  }
}

void SetUpContactFunctions(TQWMBSObject& model) {
  int32_t k = 0;
  for (const auto& [c, surface] : ZSurfaceContacts(model)) {
    // Contacts are counted before the test, so the element index is the place among all Z-surface
    // contacts and not only among those with external functions.
    ++k;
    if (surface->FFunctionDescription != kZFunctionExternal) continue;
    auto f = std::make_unique<TContFunction>(c->GetElOwner());
    f->ElementIndex = k;
    f->FunctionType = 1;
    f->TFunction = c;
    SetFunctionExpression(*f, surface->fContactFunction);
    for (const auto& g : ContFunctionList)
      if (g->fExpression == f->fExpression && g->Owner == f->Owner) {
        f->SecondaryFunction = true;
        break;
      }
    ContFunctionList.push_back(std::move(f));
  }
}

// Collects the distinct function names of the Z-surface graphic elements. Names are compared
// without regard to case and across owners, so "Road" and "road" give one record, with the
// spelling and owner of the first. Unlike contact functions, repeats get no record, and the index
// counts only distinct names.
void SetUpZSurfaceFunctions(TQWMBSObject& model) {
  const int32_t count = model.ElementCount(etGO, false, true);
  int32_t k = 0;
  for (int32_t i = 0; i < count; ++i) {
    auto* go = dynamic_cast<TCustomGraphicObject*>(model.GetElement(i, etGO, false));
    if (!go) continue;
    for (int32_t e = 0; e < go->ElementCount(); ++e) {
      if (go->GraphicElementKind(e) != kZSurfaceElementKind) continue;
      const std::string name = Trim(go->GraphicElementFunction(e));
      // an element without a function draws nothing
      if (name.empty()) continue;
      const std::string lower = LowerCase(name);
      bool known = false;
      for (const auto& f : ZGOFunctionList) known = known || LowerCase(f->fExpression) == lower;
      if (known) continue;
      auto f = std::make_unique<TZGOFunction>();
      f->ElementIndex = ++k;
      f->fExpression = name;
      f->Owner = go->GetElOwner();
      ZGOFunctionList.push_back(std::move(f));
    }
  }
}

// the subsystem records of the included subsystems of model, depth first
void SetUpSubsystems(TQWMBSObject& model, const TSyntSubsystem* parent, int32_t depth) {
  // Subsystems are followed recursively, so a model that contains itself would never end; past the
  // limit this stops with an error.
  if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
  for (int32_t k = 0; k < model.SubsList.Count(); ++k) {
    auto* element = dynamic_cast<TSubsystem*>(model.SubsList[k]);
    TMBSSubsystem* sub = element ? element->GetMBSModel() : nullptr;
    // A skipped subsystem takes everything nested in it along, as the recursion is not entered.
    if (!sub || element->IsExternalSubsystem()) continue;
    auto r = std::make_unique<TSyntSubsystem>(sub);
    // c = a + M b: the placement of the subsystem in its owner
    Coordin_ a{}, b{}, c{};
    TransMatr M{};
    for (int i = 1; i <= 3; ++i) {
      // The expressions of the placement are evaluated in the owning model, not in the subsystem
      // itself.
      a[i] = MakeExprPolyOrNewSymbol(sub->ssPosition[0][static_cast<size_t>(i - 1)], &model);
      b[i] = MakeExprPolyOrNewSymbol(sub->ssPosition[1][static_cast<size_t>(i - 1)], &model);
      for (int j = 1; j <= 3; ++j) M[i][j] = MakePoly(0, 0, sub->LocalOrientation(i, j));
    }
    Coordin_ mb = MulMat3Vec(false, M, b);
    for (int i = 1; i <= 3; ++i) AddPoly(a[i], mb[i], c[i]);
    FreeVec3(a);
    FreeVec3(b);
    FreeVec3(mb);
    // Whatever the new record already holds is freed first, as the assignments below would
    // otherwise lose those polynomials.
    FreeMat3(r->baseOrientation);
    FreeVec3(r->basePosition);
    if (!parent) {
      // At the top level c and M are handed over to the record, so they must not be freed here. In
      // the nested case new polynomials are built from them, and both are freed afterwards.
      r->basePosition = c;
      r->baseOrientation = M;
    } else {
      r->baseOrientation = MulMat3TA(M, parent->baseOrientation);
      Coordin_ shift = MulMat3Vec(true, parent->baseOrientation, c);
      // The shift is c turned by the parent's orientation, so the stored position is relative to
      // the outermost model and not to the direct owner.
      for (int i = 1; i <= 3; ++i) AddPoly(parent->basePosition[i], shift[i], r->basePosition[i]);
      FreeVec3(shift);
      FreeVec3(c);
      FreeMat3(M);
    }
    // The pointer stays valid after the move and while the recursion lengthens the list, because
    // the list holds owning pointers and the record itself does not move.
    const TSyntSubsystem* record = r.get();
    SyntSubsystemList.push_back(std::move(r));
    SetUpSubsystems(*sub, record, depth + 1);
  }
}

// Marks the joints between each body and the base by following BodyJoint to the joint and Body1 to
// the next body. If body 2 hangs on body 1 by joint 2, and body 1 on the base by joint 1, row 2
// gets entries at 2 and 1, and row 1 only at 1.
void FillBodyJointMatrix() {
  for (int32_t b = 1; b <= BodyCount; ++b) {
    int32_t k = b;
    // The walk ends once the body number leaves 1 to BodyCount. The guard allows JointCount + 1
    // steps at most, which stops it if the joints form a loop.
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
