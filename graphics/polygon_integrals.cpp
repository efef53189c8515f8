#include "graphics/polygon_integrals.h"

#include <cmath>
#include <cstdlib>

#include "foundation/small_numerics.h"

namespace qw {

namespace {

using Ext = long double;

// three-point Gauss-Legendre rule on [-1, 1]: exact for degree 5, enough for
// every antiderivative taken along an edge here (degree 4 at most)
const Ext kGaussNode = std::sqrt(0.6L);
constexpr Ext kGaussNodes[3] = {-1, 0, 1};  // scaled by kGaussNode
constexpr Ext kGaussWeights[3] = {5.0L / 18, 8.0L / 18, 5.0L / 18};  // halved: mean over the edge

// component c (1..3) of a point held as long doubles
struct Point3 {
  Ext v[3];
  Ext operator()(int32_t c) const { return v[c - 1]; }
};

// face plane solved for each axis C: x_C = Alpha x_A + Beta x_B + Gamma with
// (A, B) the other axes of C; all zero when the normal has no component on C
struct PlaneCoefficients {
  Ext Alpha[3], Beta[3], Gamma[3];
  Ext alpha(int32_t c) const { return Alpha[c - 1]; }
  Ext beta(int32_t c) const { return Beta[c - 1]; }
  Ext gamma(int32_t c) const { return Gamma[c - 1]; }
};

// running sums of one face
struct FaceSums {
  Ext t0 = 0;
  Ext t1[3] = {0, 0, 0};
  Ext q[3] = {0, 0, 0};  // integral of x_i^2
  Ext r[3] = {0, 0, 0};  // integral of x_i x_j, j the axis after i
};

inline int32_t NextAxis(int32_t i) { return i == 3 ? 1 : i + 1; }

// wire along the edge from P to Q
void AddWireEdge(const Point3& P, const Point3& Q, bool moments, FaceSums& S) {
  Ext s[3], d[3];
  for (int32_t c = 0; c < 3; ++c) {
    s[c] = Q.v[c] + P.v[c];
    d[c] = Q.v[c] - P.v[c];
  }
  const Ext L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  S.t0 += L;
  if (!moments) return;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t j = (i + 1) % 3;
    S.t1[i] += L * s[i] / 2;
    S.q[i] += L * (3 * s[i] * s[i] + d[i] * d[i]) / 12;
    S.r[i] += L * (3 * s[i] * s[j] + d[i] * d[j]) / 12;
  }
}

// shell: the face projected onto the plane (A, B) of the dominant axis D;
// each integral over the face is the integral over the projection divided by
// ND, turned by Green's theorem into d_B times the mean over the edge of the
// antiderivative in x_A
void AddShellEdge(const Point3& P, const Point3& Q, int32_t D, int32_t A, int32_t B,
                  const PlaneCoefficients& K, Ext ND, bool withT1, bool withT2, FaceSums& S) {
  const Ext dB = Q(B) - P(B);
  if (dB == 0) return;
  const Ext w = dB / ND;
  // every coordinate as a linear form p a + q b + u of (a, b) = (x_A, x_B)
  Ext p[3], q[3], u[3];
  p[A - 1] = 1, q[A - 1] = 0, u[A - 1] = 0;
  p[B - 1] = 0, q[B - 1] = 1, u[B - 1] = 0;
  p[D - 1] = K.alpha(D), q[D - 1] = K.beta(D), u[D - 1] = K.gamma(D);
  for (int32_t g = 0; g < 3; ++g) {
    const Ext t = kGaussNodes[g] * kGaussNode;
    const Ext a = ((Q(A) + P(A)) + t * (Q(A) - P(A))) / 2;
    const Ext b = ((Q(B) + P(B)) + t * (Q(B) - P(B))) / 2;
    const Ext wg = w * kGaussWeights[g];
    S.t0 += wg * a;
    if (!withT1 && !withT2) continue;
    Ext c0[3];  // the part of each coordinate that does not depend on a
    for (int32_t c = 0; c < 3; ++c) c0[c] = q[c] * b + u[c];
    const Ext a2 = a * a / 2, a3 = a * a * a / 3;
    if (withT1)
      for (int32_t c = 0; c < 3; ++c) S.t1[c] += wg * (p[c] * a2 + c0[c] * a);
    if (withT2)
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t e = NextAxis(c + 1) - 1;
        // antiderivatives in a of x_c^2 and of x_c x_e
        S.q[c] += wg * (p[c] * p[c] * a3 + 2 * p[c] * c0[c] * a2 + c0[c] * c0[c] * a);
        S.r[c] += wg * (p[c] * p[e] * a3 + (p[c] * c0[e] + p[e] * c0[c]) * a2 + c0[c] * c0[e] * a);
      }
  }
}

// solid, by the divergence theorem: for an integrand g free of x_k the face
// carries G = x_k g over its projection onto (x_i, x_j), with (j, k) the other
// axes of i and x_k taken on the face plane; Green's theorem gives d_j times
// the mean over the edge of the antiderivative of G in x_i
void AddSolidEdge(const Point3& P, const Point3& Q, const PlaneCoefficients& K, bool withT1,
                  bool withT2, FaceSums& S) {
  for (int32_t i = 1; i <= 3; ++i) {
    if (i > 1 && !withT1 && !withT2) break;
    int32_t j, k;
    OtherAxes(i, j, k);
    const Ext dj = Q(j) - P(j);
    if (dj == 0) continue;
    const Ext al = K.alpha(k), be = K.beta(k), ga = K.gamma(k);
    for (int32_t g = 0; g < 3; ++g) {
      const Ext t = kGaussNodes[g] * kGaussNode;
      const Ext xi = ((Q(i) + P(i)) + t * (Q(i) - P(i))) / 2;
      const Ext xj = ((Q(j) + P(j)) + t * (Q(j) - P(j))) / 2;
      const Ext wg = dj * kGaussWeights[g];
      const Ext xi2 = xi * xi, xi3 = xi2 * xi;
      // the volume from the projection onto (1, 2): g = 1
      if (i == 1) S.t0 += wg * (al * xi2 / 2 + be * xi * xj + ga * xi);
      if (withT1)  // g = x_i
        S.t1[i - 1] += wg * (al * xi3 / 3 + be * xi2 * xj / 2 + ga * xi2 / 2);
      if (withT2) {
        // g = x_i^2
        S.q[i - 1] += wg * (al * xi2 * xi2 / 4 + be * xi3 * xj / 3 + ga * xi3 / 3);
        // g = x_i x_j
        S.r[i - 1] += wg * (al * xi3 * xj / 3 + be * xi2 * xj * xj / 2 + ga * xi2 * xj / 2);
      }
    }
  }
}

}  // namespace

long double AddFaceIntegrals(int32_t Count, std::span<const TVector3> Vertices,
                             std::span<const int32_t> Indices, const TVector3& Normal, int32_t M,
                             long double& T0, TVector3* T1, TMatrix3* T2) {
  if (M < kMeasureWire || M > kMeasureSolid) return 0;
  const int32_t sign = Count < 0 ? -1 : 1;
  const int64_t n = std::llabs(int64_t(Count));
  if (n <= 1 || Vertices.empty()) return 0;
  const int64_t nv = int64_t(Vertices.size());
  if (Indices.empty()) {
    if (n > nv) return 0;
  } else {
    if (int64_t(Indices.size()) < n) return 0;
    for (int64_t k = 0; k < n; ++k)
      if (Indices[k] < 1 || Indices[k] > nv) return 0;
  }
  // vertex k of the polygon, k = 1..n
  auto vertex = [&](int64_t k) -> Point3 {
    const TVector3& v = Indices.empty() ? Vertices[k - 1] : Vertices[Indices[k - 1] - 1];
    return {{v.x, v.y, v.z}};
  };

  FaceSums S;
  const bool withT1 = T1 != nullptr, withT2 = T2 != nullptr;
  if (M == kMeasureWire) {
    // a length is the same both ways round: the contour's sign is not applied
    Point3 prev = vertex(n);
    for (int64_t k = 1; k <= n; ++k) {
      const Point3 cur = vertex(k);
      AddWireEdge(prev, cur, withT1 || withT2, S);
      prev = cur;
    }
  } else {
    // unit normal; a zero normal stays zero
    Ext N[3] = {Normal.x, Normal.y, Normal.z};
    const Ext len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    if (len > 0)
      for (Ext& c : N) c /= len;
    const Point3 P0 = vertex(1);
    const Ext NP0 = N[0] * P0.v[0] + N[1] * P0.v[1] + N[2] * P0.v[2];
    PlaneCoefficients K{};
    for (int32_t C = 1; C <= 3; ++C) {
      int32_t A, B;
      OtherAxes(C, A, B);
      const Ext NC = N[C - 1];
      if (std::fabs(NC) > 1e-6L) {
        K.Alpha[C - 1] = -N[A - 1] / NC;
        K.Beta[C - 1] = -N[B - 1] / NC;
        K.Gamma[C - 1] = NP0 / NC;
      }
    }
    // dominant axis, ties keep the lower one
    int32_t D = 1;
    if (std::fabs(N[1]) > std::fabs(N[0])) D = 2;
    if (std::fabs(N[2]) > std::fabs(N[D - 1])) D = 3;
    int32_t A, B;
    OtherAxes(D, A, B);
    const Ext ND = N[D - 1];
    if (M == kMeasureShell && ND == 0) return 0;
    Point3 prev = vertex(n);
    for (int64_t k = 1; k <= n; ++k) {
      const Point3 cur = vertex(k);
      if (M == kMeasureShell)
        AddShellEdge(prev, cur, D, A, B, K, ND, withT1, withT2, S);
      else
        AddSolidEdge(prev, cur, K, withT1, withT2, S);
      prev = cur;
    }
    if (sign < 0) {
      S.t0 = -S.t0;
      for (int32_t i = 0; i < 3; ++i) {
        S.t1[i] = -S.t1[i];
        S.q[i] = -S.q[i];
        S.r[i] = -S.r[i];
      }
    }
  }

  T0 += S.t0;
  if (T1)
    for (int32_t i = 1; i <= 3; ++i) (*T1)(i) = double((*T1)(i) + S.t1[i - 1]);
  if (T2) {
    TMatrix3& J = *T2;
    J(1, 1) = double(J(1, 1) + S.q[1] + S.q[2]);
    J(2, 2) = double(J(2, 2) + S.q[2] + S.q[0]);
    J(3, 3) = double(J(3, 3) + S.q[0] + S.q[1]);
    J(1, 2) = double(J(1, 2) - S.r[0]);
    J(2, 3) = double(J(2, 3) - S.r[1]);
    J(1, 3) = double(J(1, 3) - S.r[2]);
    J(2, 1) = J(1, 2);
    J(3, 2) = J(2, 3);
    J(3, 1) = J(1, 3);
  }
  return S.t0;
}

}  // namespace qw
