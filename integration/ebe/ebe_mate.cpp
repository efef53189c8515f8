/*
 * Turns a CAD mate into scalar constraint rows at two given body poses. MateRows brings the mate's
 * points and directions into global axes, then picks residuals by side kinds and mate type. Each
 * residual method passes its value and gradient to Row, which spreads them over the motions of
 * both bodies. TPMate::Compute then puts a spring and damper on every row returned.
 */
#include "integration/ebe/ebe_mate.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "foundation/vector3.h"
#include "model/joints/joint_data_kinds.h"
#include "simulation/sim_mate.h"

namespace qw::ebe {

namespace {

using MV3 = std::array<double, 3>;

constexpr double kMateRowTiny = 1e-12;

MV3 MateAdd(const MV3& a, const MV3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
MV3 MateSub(const MV3& a, const MV3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
MV3 MateMul(const MV3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double MateDot3(const MV3& a, const MV3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
MV3 MateCross3(const MV3& a, const MV3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
MV3 MateTurn(const std::array<double, 9>& C, const TVector3& v) {
  return {C[0] * v.x + C[1] * v.y + C[2] * v.z, C[3] * v.x + C[4] * v.y + C[5] * v.z,
          C[6] * v.x + C[7] * v.y + C[8] * v.z};
}
MV3 MateUnit3(const MV3& a) {
  const double l = std::sqrt(MateDot3(a, a));
  return l > kMateRowTiny ? MateMul(a, 1.0 / l) : a;
}

// what the rows read: the points, their difference, the directions of the
// sides and the two across side 1, all global, and the poses
struct TMateGeometry {
  const TMatePose *b1, *b2;
  MV3 p1, p2, pBody1, d, e1, e2, t[2];
};

class TMateRows {
 public:
  explicit TMateRows(const TMateGeometry& g) : f(g) {}
  std::vector<TMateRow> rows;

  // a row of residual g whose gradient is a along d = p1 - p2 and b along the
  // rotation of body 1 against body 2
  void Row(double g, const MV3& a, const MV3& b) {
    TMateRow r;
    r.g = g;
    // Selects the stiffness in TPMate::Compute: kL and cL when set, otherwise kA and cA.
    r.Length = MateDot3(a, a) > 0.0;
    const MV3 w1 = MateAdd(MateCross3(MateSub(f.pBody1, f.b1->r), a), b);
    const MV3 w2 = MateAdd(MateCross3(MateSub(f.p2, f.b2->r), a), b);
    for (size_t i = 0; i < 3; ++i) {
      r.G1[i] = a[i], r.G1[i + 3] = w1[i];
      r.G2[i] = -a[i], r.G2[i + 3] = -w2[i];
    }
    r.rate = MateDot3(a, f.b1->v) + MateDot3(w1, f.b1->w) - MateDot3(a, f.b2->v) - MateDot3(w2, f.b2->w);
    rows.push_back(r);
  }
  void PointDistance(double D) {
    const double s = std::sqrt(MateDot3(f.d, f.d));
    Row(s - D, s > kMateRowTiny ? MateMul(f.d, 1.0 / s) : MV3{}, MV3{});
  }
  void PointCoincidence() {
    for (size_t i = 0; i < 3; ++i) {
      MV3 a{};
      a[i] = 1.0;
      Row(f.d[i], a, MV3{});
    }
  }
  // Only the part of d across e1 counts: d = (3, 4, 7) with e1 = (0, 0, 1) leaves (3, 4, 0), so s
  // = 5. At s near zero no direction exists, and the zero gradient makes the row load nothing.
  void LineDistance(double D) {
    const MV3 x = MateSub(f.d, MateMul(f.e1, MateDot3(f.d, f.e1)));
    const double s = std::sqrt(MateDot3(x, x));
    Row(s - D, s > kMateRowTiny ? MateMul(x, 1.0 / s) : MV3{}, MV3{});
  }
  void Directions() {
    for (const MV3& t : f.t) Row(MateDot3(f.e2, t), MV3{}, MateCross3(t, f.e2));
  }
  void PointOnLine() {
    for (const MV3& t : f.t) Row(MateDot3(f.d, t), t, MV3{});
  }
  // The value is compared with a dot product of unit vectors, so it must be a cosine, not an
  // angle.
  void Angle(double value) { Row(MateDot3(f.e1, f.e2) - value, MV3{}, MateCross3(f.e1, f.e2)); }
  // d runs from p2 to p1, hence the plus: with p2 lying 5 along e1 from p1, the dot product is -5
  // and D = 5 gives a zero residual.
  void PlaneDistance(double D) { Row(MateDot3(f.d, f.e1) + D, f.e1, MV3{}); }

 private:
  const TMateGeometry& f;
};

}  // namespace

std::vector<TMateRow> MateRows(const TSimMate& Mate, const TMatePose& Body1, const TMatePose& Body2) {
  if (!Mate.Mate || Mate.NLocalEquations <= 0) return {};
  TMateGeometry g{&Body1, &Body2, {}, {}, {}, {}, {}, {}, {}};
  g.p1 = MateAdd(Body1.r, MateTurn(Body1.C, Mate.LocalPoints[0]));
  g.p2 = MateAdd(Body2.r, MateTurn(Body2.C, Mate.LocalPoints[1]));
  g.d = MateSub(g.p1, g.p2);
  g.e1 = MateUnit3(MateTurn(Body1.C, Mate.Mate->JointVectors[0]));
  g.e2 = MateUnit3(MateTurn(Body2.C, Mate.Mate->JointVectors[1]));
  g.t[0] = MateTurn(Body1.C, Mate.T1[0]);
  g.t[1] = MateTurn(Body1.C, Mate.T1[1]);
  // the cut joint's choice of routines, by the pair of side kinds and the type
  const int32_t L = Mate.LocalMateType, H = Mate.hMateType;
  // Outside kind 105 the measured directions turn with body 1, and that turn shifts its arm from
  // p1 to p2: (p1 - r) x a + a x d = (p2 - r) x a. Kind 105 measures along global axes or d
  // itself, so p1 stays.
  g.pBody1 = L == 105 ? g.p1 : g.p2;
  TMateRows r(g);
  if (L == 6 || L == 8) {
    if (H == mtAngle) {
      r.Angle(Mate.nAngle);
    } else {
      if (H == mtDistance) r.LineDistance(Mate.nDistance);
      // The order matters because the cut at the end drops the last rows: for L == 8, a coincident
      // mate with three equations keeps both Directions rows and the first PointOnLine row.
      if (L == 8 || H == mtPerpendicular) r.Directions();
      if (H == mtCoincident) r.PointOnLine();
    }
  } else if (L == 7 || L == 9 || L == 10) {
    if (L == 9 && H == mtPerpendicular)
      r.Directions();
    else if (L == 9 || H == mtAngle)
      r.Angle(Mate.nAngle);
    if (L == 10 && H != mtAngle) r.Directions();
    if (H == mtCoincident || H == mtDistance) r.PlaneDistance(Mate.nDistance);
  } else if (L == 105) {
    if (H == mtDistance)
      r.PointDistance(Mate.nDistance);
    else
      r.PointCoincidence();
  }
  // never more rows than the mate counts
  if (r.rows.size() > static_cast<size_t>(Mate.NLocalEquations)) r.rows.resize(static_cast<size_t>(Mate.NLocalEquations));
  return r.rows;
}

}  // namespace qw::ebe
