#include "foundation/rotations.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qw {

namespace {

constexpr double kTurnPi = std::numbers::pi;

// [A]x by (row, column): the signed number of the component of A
constexpr int32_t kSkewIndex[3][3] = {{0, -3, 2}, {3, 0, -1}, {-2, 1, 0}};

}  // namespace

// ---- service operations ----

extern "C" {

void MultVecScalar(const TVector3* V, double S, TVector3* R) { Vec3Scale(*V, *R, S); }

double ScalarMult(const TVector3* A, const TVector3* B) { return double(Vec3Dot(*A, *B)); }

double Vect_Len(const TVector3* V) { return double(Vec3Length(*V)); }

void MkVectAng(double* Angle, TVector3* Axis, const TMatrix3* M) {
  // rows normalised to unit length
  TMatrix3 m = *M;
  for (int32_t i = 1; i <= 3; ++i) {
    TVector3 row{m(i, 1), m(i, 2), m(i, 3)};
    Vec3Normalize(row);
    m(i, 1) = row.x;
    m(i, 2) = row.y;
    m(i, 3) = row.z;
  }
  double c = (m(1, 1) + m(2, 2) + m(3, 3) - 1) / 2;
  const double s = std::sqrt(std::fabs(1 - c * c));
  if (c == 0) c = 1e-10;
  double angle = std::atan(s / c);
  if (c < 0) angle += kTurnPi;
  TVector3 axis;
  if (std::fabs(c + 1) > 1e-6) {
    if (std::fabs(s) > 1e-5) {
      axis = {(m(2, 3) - m(3, 2)) / (2 * s), (m(3, 1) - m(1, 3)) / (2 * s),
              (m(1, 2) - m(2, 1)) / (2 * s)};
      // s comes from the cosine and loses digits for small angles
      Vec3Normalize(axis);
    } else {
      axis = {1.0, 0.0, 0.0};
      angle = 0;
    }
  } else {
    // close to a half turn: the axis from the symmetric part, signs from the products
    const double d = 1 - c;
    axis = {std::sqrt(std::fabs((m(1, 1) - c) / d)), std::sqrt(std::fabs((m(2, 2) - c) / d)),
            std::sqrt(std::fabs((m(3, 3) - c) / d))};
    const double p = (m(2, 1) + m(1, 2)) / (2 * d), q = (m(1, 3) + m(3, 1)) / (2 * d),
                 r = (m(3, 2) + m(2, 3)) / (2 * d);
    if (p >= 0 && q >= 0) {
      if (r < 0) {
        axis.y = -axis.y;
        if (p > 0) axis.x = -axis.x;
      }
    } else if (p >= 0) {
      axis.z = -axis.z;
    } else if (q >= 0) {
      axis.y = -axis.y;
    } else {
      axis.y = -axis.y;
      axis.z = -axis.z;
    }
    // short of a full half turn the skew part tells which of +axis and -axis it is
    const TVector3 w{m(2, 3) - m(3, 2), m(3, 1) - m(1, 3), m(1, 2) - m(2, 1)};
    if (Vec3Dot(w, axis) < -1e-12) Vec3Negate(axis);
  }
  *Angle = angle;
  *Axis = axis;
}

void GetRotAngles(const TMatrix3* M, int32_t i, int32_t j, int32_t k, double* A1, double* A2,
                  double* A3) {
  detail::AnglesOfAxes(*M, i, j, k, 0.0, *A1, *A2, *A3);
}

void Transpose(TMatrix3* M) { Mat3TransposeSelf(*M); }

void Turning(double Angle, const TVector3* Axis, TMatrix3* M) {
  const double len = Vec3Length(*Axis);
  if (len <= 1e-12) {
    Mat3Identity(*M);
    return;
  }
  const TVector3 n{double(Axis->x / len), double(Axis->y / len), double(Axis->z / len)};
  const double c = std::cos(Angle), s = std::sin(Angle);
  // n n^T (1 - cos) + cos I - sin [n]x
  TMatrix3 r;
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j)
      r(i, j) = double(n(i) * n(j) * (1 - c) + (i == j ? c : 0));
  r(1, 2) += double(s * n.z);
  r(1, 3) -= double(s * n.y);
  r(2, 1) -= double(s * n.z);
  r(2, 3) += double(s * n.x);
  r(3, 1) += double(s * n.y);
  r(3, 2) -= double(s * n.x);
  *M = r;
}

void Mult_m_v_3x1(bool Transposed, const TMatrix3* M, const TVector3* V, TVector3* R) {
  Mat3MulVec(*M, *V, Transposed, *R);
}

void Mult_vect(const TVector3* A, const TVector3* B, TVector3* R) { Vec3Cross(*A, *B, *R); }

void Mult_m_m(const TMatrix3* A, const TMatrix3* B, TMatrix3* R) { Mat3Mul(*A, *B, *R); }

void Mult_m_mT(const TMatrix3* A, const TMatrix3* B, TMatrix3* R) {
  TMatrix3 bt;
  Mat3Transpose(*B, bt);
  Mat3Mul(*A, bt, *R);
}

void Mult_mT_m(const TMatrix3* A, const TMatrix3* B, TMatrix3* R) {
  TMatrix3 at;
  Mat3Transpose(*A, at);
  Mat3Mul(at, *B, *R);
}

void Mult_mT_mT(const TMatrix3* A, const TMatrix3* B, TMatrix3* R) {
  // A^T B^T = (B A)^T
  TMatrix3 ba;
  Mat3Mul(*B, *A, ba);
  Mat3Transpose(ba, *R);
}

}  // extern "C"

// ---- rotation routines ----

double VectProductComponent(const TVector3& A, const TVector3& B, int32_t Axis) {
  if (Axis < 1 || Axis > 3) return 0;
  double sum = 0;
  for (int32_t col = 1; col <= 3; ++col) {
    const int32_t t = kSkewIndex[Axis - 1][col - 1];
    if (t > 0) sum += A(t) * B(col);
    if (t < 0) sum -= A(-t) * B(col);
  }
  return double(sum);
}

bool Mat3ToCardanAngles(const TMatrix3& M, double& A1, double& A2, double& A3) {
  if (std::fabs(M(1, 3)) < 0.866) {
    detail::AnglesOfAxes(M, 1, 2, 3, 0.0, A1, A2, A3);
    return false;
  }
  // near the Cardan singularity: the angles of 1-2-1
  detail::AnglesOfAxes(M, 1, 2, 1, 0.0, A1, A2, A3);
  return true;
}

void Mat3RotationBetween(const TVector3& A, const TVector3& B, TMatrix3& M) {
  const double la = Vec3Length(A), lb = Vec3Length(B);
  TVector3 n;
  Vec3Cross(A, B, n);
  const double ln = Vec3Length(n), dot = Vec3Dot(A, B);
  const double ab = la * lb;
  TMatrix3 r;
  Mat3Identity(r);
  if (ab != 0 && dot < 0 && ln / ab < 1e-12) {
    // opposite directions: a half turn about a perpendicular of A
    TVector3 p, q;
    Vec3Perpendiculars(A, p, q);
    Turning(kTurnPi, &p, &r);
  } else if (ab != 0 && ln != 0) {
    const double theta = std::atan2(double(ln / ab), double(dot / ab));
    const TVector3 axis{double(n.x / ln), double(n.y / ln), double(n.z / ln)};
    Turning(theta, &axis, &r);
  }
  M = r;
}

void ElementaryRotation(int32_t Axis, TMatrix3& M, bool PostMultiply, double Angle) {
  if (Axis < 1 || Axis > 3) return;
  TMatrix3 e;
  Mat3AxisRotation(Axis, e, Angle);
  if (PostMultiply)
    Mat3Mul(M, e, M);
  else
    Mat3Mul(e, M, M);
}

void QuaternionToMat3(TMatrix3& M, double e0, double e1, double e2, double e3) {
  M = {{2 * (e0 * e0 + e1 * e1) - 1, 2 * (e1 * e2 - e0 * e3), 2 * (e1 * e3 + e0 * e2),
        2 * (e1 * e2 + e0 * e3), 2 * (e0 * e0 + e2 * e2) - 1, 2 * (e2 * e3 - e0 * e1),
        2 * (e1 * e3 - e0 * e2), 2 * (e2 * e3 + e0 * e1), 2 * (e0 * e0 + e3 * e3) - 1}};
}

void QuaternionToMat3T(TMatrix3& M, double e0, double e1, double e2, double e3) {
  QuaternionToMat3(M, e0, e1, e2, e3);
  Mat3TransposeSelf(M);
}

void Mat3ToQuaternion(const TMatrix3& M, double& e0, double& e1, double& e2, double& e3) {
  // a trace that rounds below -1 is a half turn
  double q0 = std::sqrt(std::max(0.0, 1 + M(1, 1) + M(2, 2) + M(3, 3))) / 2;
  double q[4] = {q0, 0, 0, 0};
  const double w[4] = {0, M(3, 2) - M(2, 3), M(1, 3) - M(3, 1), M(2, 1) - M(1, 2)};
  if (q0 > 0.01) {
    for (int32_t i = 1; i <= 3; ++i) q[i] = w[i] / (4 * q0);
  } else {
    // close to a half turn: magnitudes from the diagonal
    const double t = (M(1, 1) + M(2, 2) + M(3, 3) - 1) / 4;
    for (int32_t i = 1; i <= 3; ++i) q[i] = std::sqrt(std::fabs(M(i, i) / 2 - t));
    // the largest takes its sign from the skew part; the others follow it
    // through the symmetric products e_i e_m = (m_im + m_mi)/4
    int32_t big = 1;
    for (int32_t i = 2; i <= 3; ++i)
      if (q[i] > q[big]) big = i;
    if (w[big] < 0) q[big] = -q[big];
    for (int32_t i = 1; i <= 3; ++i)
      if (i != big && (M(i, big) + M(big, i)) * q[big] < 0) q[i] = -q[i];
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (norm == 0) {
      q[0] = 1;
      q[1] = q[2] = q[3] = 0;
    } else {
      for (double& v : q) v /= norm;
    }
  }
  e0 = q[0];
  e1 = q[1];
  e2 = q[2];
  e3 = q[3];
}

}  // namespace qw
