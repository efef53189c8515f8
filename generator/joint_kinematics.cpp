// The relative kinematics of a joint from its chain of elementary
// transformations: translations are carried into the parent frame with the
// rotation reached so far, rotations compose from the left; velocities,
// convective accelerations and the partial velocities follow by
// differentiation by time and by each coordinate or driven angle.
#include "generator/joint_kinematics.h"

#include <string>

#include "foundation/qw_exception.h"
#include "generator/force_derivation.h"
#include "generator/kinematics_util.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"

namespace qw {

using namespace kin;

namespace kin {

void Optimize(Coordin_& v) {
  for (int i = 1; i <= 3; ++i) OptimizePoly(v[i]);
}
void Optimize(TransMatr& m) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) OptimizePoly(m[i][j]);
}
void Reduce(Coordin_& v) {
  for (int i = 1; i <= 3; ++i) ReduceCosSquares(v[i]);
}
void Reduce(TransMatr& m) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) ReduceCosSquares(m[i][j]);
}

}  // namespace kin

TRelativeKinematics::TRelativeKinematics() = default;
TRelativeKinematics::~TRelativeKinematics() { Clear(); }

void TRelativeKinematics::Clear() {
  FreeMat3(A);
  for (Coordin_* x : {&r, &v, &om, &a, &eps}) FreeVec3(*x);
  for (TRelativePartial& p : Partials) {
    FreeVec3(p.D);
    FreeVec3(p.B);
  }
  Partials.clear();
  SlotCount = 0;
}

namespace {

// one counted transformation: 1 "TV", 2 "TT", 3 "RV", 4 "RT"
struct TSlot {
  int32_t Kind = -1;
  int32_t Symbol = 0;  // coordinate symbol ("TV", "RV"), angle symbol T + j ("RT")
  bool Small = false;
  const Reihe* Rate = nullptr;  // "TT", "RT": the time function's rate
};

// the derivative of p by the slot's coordinate or angle
ReihePtr DerivativeBy(const TSlot& s, const Reihe* p) {
  ReihePtr d = nullptr;
  if (s.Kind == 1 || (s.Kind == 3 && s.Small))
    DiffPolyBySymbol(p, d, s.Symbol);
  else if (s.Kind == 3 || s.Kind == 4)
    DiffPolyByAngle(p, d, s.Symbol - TranslationalCount);
  return d;
}

// the rate of the slot's coordinate or angle
ReihePtr RateOf(const TSlot& s) {
  if (s.Kind == 1 || s.Kind == 3) return MakeSymbolPoly(s.Symbol + TranslationalCount + AngularCount, 1);
  return CopyPoly(s.Rate);
}

Coordin_ DerivativeBy(const TSlot& s, const Coordin_& v) {
  return {nullptr, DerivativeBy(s, v[1]), DerivativeBy(s, v[2]), DerivativeBy(s, v[3])};
}

Coordin_ TimeDerivative(const Coordin_& v) {
  Coordin_ d{};
  if (TimeSymbol > 0)
    for (int i = 1; i <= 3; ++i) DiffPolyBySymbol(v[i], d[i], TimeSymbol);
  return d;
}

// (row i of x) . (row j of y), each product reduced before the sum
ReihePtr RowDot(const TransMatr& x, int i, const TransMatr& y, int j) {
  ReihePtr s = nullptr;
  for (int k = 1; k <= 3; ++k) {
    ReihePtr p = Mul(x[i][k], y[j][k]);
    ReduceCosSquares(p);
    AddInto(s, p);
  }
  return s;
}

// the partial angular velocity (child frame) of the slot from the relative
// matrix: the axial vector of dA A^T
Coordin_ PartialAngular(const TSlot& s, const TransMatr& A) {
  TransMatr dA{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) dA[i][j] = DerivativeBy(s, A[i][j]);
  Coordin_ D{nullptr, RowDot(dA, 2, A, 3), RowDot(dA, 3, A, 1), RowDot(dA, 1, A, 2)};
  FreeMat3(dA);
  return D;
}

// the velocities, accelerations and partial velocities from the finished
// position and orientation
void RelativeRates(const std::vector<TSlot>& slots, TRelativeKinematics& out, bool accelerations) {
  const int32_t savedLimit = SmallOrderLimit;
  SmallOrderLimit = 1;
  try {
    out.v = TimeDerivative(out.r);
    for (const TSlot& s : slots) {
      if (s.Kind != 1 && s.Kind != 3 && s.Kind != 4) continue;
      Coordin_ B = DerivativeBy(s, out.r);
      Coordin_ D{};
      if (s.Kind != 1) D = PartialAngular(s, out.A);
      TPolyHolder rate(RateOf(s));
      Coordin_ vb = Scaled(B, rate.get()), wd = Scaled(D, rate.get());
      AddInto(out.v, vb);
      AddInto(out.om, wd);
      if (s.Kind == 4) {
        FreeVec3(B);
        FreeVec3(D);
      } else {
        out.Partials.push_back({D, B});
      }
    }
    if (accelerations) {
      out.a = TimeDerivative(out.v);
      out.eps = TimeDerivative(out.om);
      for (const TSlot& s : slots) {
        if (s.Kind != 1 && s.Kind != 3 && s.Kind != 4) continue;
        TPolyHolder rate(RateOf(s));
        Coordin_ dv = DerivativeBy(s, out.v), dw = DerivativeBy(s, out.om);
        Coordin_ av = Scaled(dv, rate.get()), aw = Scaled(dw, rate.get());
        AddInto(out.a, av);
        AddInto(out.eps, aw);
        FreeVec3(dv);
        FreeVec3(dw);
      }
    }
  } catch (...) {
    SmallOrderLimit = savedLimit;
    throw;
  }
  SmallOrderLimit = 2;
}

void SetJointPoint(TJointInfoRecord& info, const Coordin_& r) {
  if (info.JointPointSet) return;
  FreeVec3(info.JointPoint);
  info.JointPoint = Copy(r);
  Optimize(info.JointPoint);
  info.JointPointSet = true;
}

}  // namespace

void DeriveJointKinematics(int32_t joint, TRelativeKinematics& out, bool accelerations, bool directLoading) {
  if (joint < 1 || joint > static_cast<int32_t>(JointInfo.size()))
    throw EQWError("joint " + std::to_string(joint) + " has no record of the generation");
  TJointInfoRecord& info = JointInfo[static_cast<size_t>(joint) - 1];
  out.Clear();
  out.A = Identity();
  const int32_t T = TranslationalCount;
  int32_t translational = info.FirstTranslational, angular = info.FirstAngular;
  std::vector<TSlot> slots;
  bool rotated = false;
  // the joint's loads: force 1 and moment 1 on the first body (its axes),
  // moment 2 on the second (the frame reached so far, at the end its axes)
  Coordin_ force1{}, moment1{}, moment2{};
  bool translationalForces = false, anyForce = false;
  struct TLoadsHolder {
    Coordin_ *a, *b, *c;
    ~TLoadsHolder() {
      FreeVec3(*a);
      FreeVec3(*b);
      FreeVec3(*c);
    }
  } loadsHolder{&force1, &moment1, &moment2};
  auto jointForceOf = [&](const TTransformRecord& t) {
    const int32_t c = t.CoordinateNumber;
    if (c < 1 || c >= static_cast<int32_t>(GeneralizedJointForces.size()))
      throw EQWError("joint " + std::to_string(joint) + " carries a force on coordinate " + std::to_string(c) +
                     " outside the force arrays");
    ReihePtr& g = GeneralizedJointForces[static_cast<size_t>(c)];
    FreePoly(g);
    g = CopyPoly(t.JointForce);
    ScalePoly(g, -1.0);
    anyForce = true;
  };
  auto addSlot = [&](const TSlot& s) {
    if (static_cast<int32_t>(slots.size()) >= MaxJointSlots)
      throw EQWError("joint " + std::to_string(joint) + " has more than " + std::to_string(MaxJointSlots) +
                     " coordinate and driven transformations");
    slots.push_back(s);
  };
  for (const auto& rec : info.Transforms) {
    const TTransformRecord& t = *rec;
    if (t.Kind == 0 || t.Kind == 1 || t.Kind == 2) {
      Coordin_ shift{};
      if (t.Kind == 0) {
        shift = Copy(t.Axis);
      } else {
        // the slot first: a refused one leaves nothing allocated
        const int32_t q = ++translational;
        addSlot({t.Kind, q, false, t.Kind == 2 ? t.TimeFunctionRate : nullptr});
        TPolyHolder value(t.Kind == 1 ? MakeSymbolPoly(q, 1) : CopyPoly(t.TimeFunction));
        shift = Scaled(t.Axis, value.get());
      }
      // into the parent frame with the rotation reached so far
      if (rotated) {
        Coordin_ s = MulMat3Vec(true, out.A, shift);
        FreeVec3(shift);
        shift = s;
      }
      AddInto(out.r, shift);
      if (t.Kind != 0) SetJointPoint(info, out.r);
      // a translation's force acts on the first body along the axis at the origin reached
      if (t.Kind == 1 && t.JointForce) {
        jointForceOf(t);
        translationalForces = true;
        Coordin_ f = Scaled(t.Axis, t.JointForce);
        if (rotated) {
          Coordin_ g = MulMat3Vec(true, out.A, f);
          Move(g, f);
        }
        for (int i = 1; i <= 3; ++i) ScalePoly(f[i], -1.0);
        Coordin_ m = CrossVec3(out.r, f);
        AddInto(force1, f);
        AddInto(moment1, m);
      }
    } else if (t.Kind == 3 || t.Kind == 4 || t.Kind == 5) {
      TransMatr e{};
      int32_t symbol = 0;
      if (t.Kind == 3) {
        symbol = t.Small ? ++translational : T + ++angular;
        addSlot({3, symbol, t.Small, nullptr});
      } else if (t.Kind == 4) {
        symbol = T + ++angular;
        addSlot({4, symbol, false, t.TimeFunctionRate});
      }
      // the axis after the slot: a refused slot leaves nothing allocated
      Coordin_ axis = Copy(t.Axis);
      if (t.Kind == 3) {
        e = RotationMatrix(symbol, 3, axis, t.Small, 0, 0.0);
      } else if (t.Kind == 4) {
        e = RotationMatrix(symbol, 4, axis, false, 0, 0.0);
      } else {
        e = RotationMatrix(0, 5, axis, false, 0, t.ConstantAngle);
      }
      FreeVec3(axis);
      if (t.Kind != 5) SetJointPoint(info, out.r);
      // a rotation's torque acts on the second body about the axis
      if (t.Kind == 3 && t.JointForce) {
        jointForceOf(t);
        Coordin_ m = Scaled(t.Axis, t.JointForce);
        AddInto(moment2, m);
      }
      if (anyForce) {
        Coordin_ m = MulMat3Vec(false, e, moment2);
        Reduce(m);
        Move(m, moment2);
      }
      TransMatr A = MulMat3(e, out.A);
      FreeMat3(e);
      Move(A, out.A);
      Reduce(out.A);
      rotated = true;
    }
  }
  SetJointPoint(info, out.r);
  // the moments of the pair: the first body takes the second's torques, the
  // second the moment of force 1 and its torques about its own reference point
  if (anyForce) {
    Coordin_ t2 = MulMat3Vec(true, out.A, moment2);
    Coordin_ t1 = MulMat3Vec(false, out.A, moment1);
    for (int i = 1; i <= 3; ++i) {
      ReduceCosSquares(t2[i]);
      ReduceCosSquares(t1[i]);
      ScalePoly(t2[i], -1.0);
      ScalePoly(t1[i], -1.0);
    }
    AddInto(moment1, t2);
    AddInto(moment2, t1);
    if (translationalForces) {
      Coordin_ r = Copy(out.r);
      Reduce(r);
      Coordin_ rf = CrossVec3(r, force1);
      Coordin_ m = MulMat3Vec(false, out.A, rf);
      Reduce(m);
      AddInto(moment2, m);
      FreeVec3(r);
      FreeVec3(rf);
    }
  }
  if (anyForce || info.CrossModel)
    DistributeJointForce(joint, force1, moment1, moment2, translationalForces, directLoading);
  out.SlotCount = static_cast<int32_t>(slots.size());
  RelativeRates(slots, out, accelerations);
  Reduce(out.A);
  for (Coordin_* x : {&out.r, &out.v, &out.om, &out.a, &out.eps}) Reduce(*x);
}

}  // namespace qw
