// The relative kinematics of a joint from its chain of elementary
// transformations: translations are carried into the parent frame with the
// rotation reached so far, rotations compose from the left; velocities,
// convective accelerations and the partial velocities follow by
// differentiation by time and by each coordinate or driven angle.
#include "generator/joint_kinematics.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/qw_exception.h"
#include "generator/force_derivation.h"
#include "generator/kinematics_util.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"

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

namespace {

// c times the product of the symbols
ReihePtr FictMonomial(std::initializer_list<int32_t> symbols, double c) {
  std::vector<int32_t> exponents(static_cast<size_t>(N_Global_Symbols) + 1, 0);
  for (int32_t s : symbols) ++exponents.at(static_cast<size_t>(s));
  return MakePolyFromExponents(exponents, c);
}

// a x b, optimised
Coordin_ OptimizedCross(const Coordin_& a, const Coordin_& b) {
  Coordin_ c = CrossVec3(a, b);
  Optimize(c);
  return c;
}

}  // namespace

void DeriveFictJointKinematics(int32_t joint, TRelativeKinematics& out) {
  if (joint < 1 || joint > static_cast<int32_t>(JointInfo.size()))
    throw EQWError("joint " + std::to_string(joint) + " has no record of the generation");
  TJointInfoRecord& info = JointInfo[static_cast<size_t>(joint) - 1];
  out.Clear();
  auto* data = info.Joint ? dynamic_cast<TFictJoint*>(info.Joint->JointData.get()) : nullptr;
  if (!info.Quaternion || !data) {
    out.A = Identity();
    return;
  }
  const TQuaternionData& qd = *info.Quaternion;
  const int32_t count = data->CoordNumber();
  const bool translations = count == 7;
  const int32_t T = TranslationalCount, A = AngularCount;
  // the Euler parameters' symbols and their rates
  int32_t e[4], de[4];
  for (int k = 0; k < 4; ++k) {
    e[k] = info.FirstAngular + 1 + k;
    de[k] = e[k] + T + A;
  }
  const bool reversed = info.Joint->direction < 0;
  Coordin_ p1 = Copy(qd.sAttachmentPoints[reversed ? 2 : 1]), p2 = Copy(qd.sAttachmentPoints[reversed ? 1 : 2]);
  Coordin_ wp2{};
  struct THolder {
    Coordin_ *a, *b, *c;
    ~THolder() {
      FreeVec3(*a);
      FreeVec3(*b);
      FreeVec3(*c);
    }
  } holder{&p1, &p2, &wp2};
  // 1. the joint point; the chain goes back by the second point
  if (!info.JointPointSet) {
    FreeVec3(info.JointPoint);
    info.JointPoint = Copy(p1);
    Optimize(info.JointPoint);
    info.JointPointSet = true;
  }
  for (int i = 1; i <= 3; ++i) ScalePoly(p2[i], -1.0);

  // 2. the Euler-parameter matrix, parent to child
  for (int i = 1; i <= 3; ++i) {
    ReihePtr d = MakePoly(0, 0, 1.0);
    for (int k = 1; k <= 3; ++k)
      if (k != i) {
        ReihePtr sq = FictMonomial({e[k], e[k]}, -2.0);
        AddInto(d, sq);
      }
    out.A[i][i] = d;
  }
  static const int kCycle[3][3] = {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}};
  for (const auto& c : kCycle) {
    const int i = c[0], j = c[1], k = c[2];
    out.A[i][j] = FictMonomial({e[i], e[j]}, 2.0);
    ReihePtr plus = FictMonomial({e[0], e[k]}, 2.0);
    AddInto(out.A[i][j], plus);
    out.A[j][i] = FictMonomial({e[i], e[j]}, 2.0);
    ReihePtr minus = FictMonomial({e[0], e[k]}, -2.0);
    AddInto(out.A[j][i], minus);
  }
  Optimize(out.A);

  // 3. the relative position: point 1, the free translations, back by point 2
  for (int i = 1; i <= 3; ++i) {
    out.r[i] = CopyPoly(p1[i]);
    if (translations && data->TranslationsEnabled[static_cast<size_t>(i - 1)]) {
      ReihePtr t = MakePoly(info.FirstTranslational + i, 1, 1.0);
      AddInto(out.r[i], t);
      out.v[i] = MakePoly(info.FirstTranslational + i + T + A, 1, 1.0);
    }
  }
  {
    Coordin_ back = MulMat3Vec(true, out.A, p2);
    AddInto(out.r, back);
  }

  // 4. one slot per coordinate: the translations, then e0..e3
  if (translations)
    for (int i = 1; i <= 3; ++i) {
      TRelativePartial part;
      if (data->TranslationsEnabled[static_cast<size_t>(i - 1)]) part.B[i] = MakePoly(0, 0, 1.0);
      out.Partials.push_back(part);
    }
  // omega = 2 (e0 de - de0 e - e x de), body axes
  struct TColumn {
    int sign[3];
    int of[3];
  };
  // D(ek) = 2 (sign_1 e_of1, sign_2 e_of2, sign_3 e_of3)
  static const TColumn kColumns[4] = {{{-1, -1, -1}, {1, 2, 3}},
                                      {{1, -1, 1}, {0, 3, 2}},
                                      {{1, 1, -1}, {3, 0, 1}},
                                      {{-1, 1, 1}, {2, 1, 0}}};
  for (int k = 0; k < 4; ++k) {
    TRelativePartial part;
    for (int i = 1; i <= 3; ++i) {
      const TColumn& col = kColumns[k];
      part.D[i] = FictMonomial({e[col.of[i - 1]]}, 2.0 * col.sign[i - 1]);
      ReihePtr w = FictMonomial({e[col.of[i - 1]], de[k]}, 2.0 * col.sign[i - 1]);
      AddInto(out.om[i], w);
    }
    out.Partials.push_back(part);
  }
  Optimize(out.om);
  // the independent parameters' partial angular velocities are the joint's inputs
  const size_t first = translations ? 3 : 0;
  for (int k = 0; k < 4; ++k) {
    Coordin_& D = out.Partials[first + static_cast<size_t>(k)].D;
    FreeVec3(D);
    if (k < 3)
      for (int i = 1; i <= 3; ++i) D[i] = CopyPoly(qd.BQuaternion[k + 1][i]);
  }
  for (TRelativePartial& part : out.Partials) {
    Coordin_ dxp = CrossVec3(part.D, p2);
    Coordin_ b = MulMat3Vec(true, out.A, dxp);
    AddInto(part.B, b);
    Optimize(part.B);
    FreeVec3(dxp);
  }
  out.SlotCount = static_cast<int32_t>(out.Partials.size());

  // 5. velocity and accelerations
  wp2 = OptimizedCross(out.om, p2);
  {
    Coordin_ b = MulMat3Vec(true, out.A, wp2);
    AddInto(out.v, b);
  }
  out.eps = Copy(qd.EQuaternion);
  {
    Coordin_ ww = OptimizedCross(out.om, wp2), ep = OptimizedCross(out.eps, p2);
    AddInto(ww, ep);
    out.a = MulMat3Vec(true, out.A, ww);
    FreeVec3(ww);
  }
  for (Coordin_* x : {&out.r, &out.v, &out.eps, &out.a}) Optimize(*x);
}

}  // namespace qw
