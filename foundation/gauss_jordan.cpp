#include "foundation/gauss_jordan.h"

#include <cmath>
#include <utility>
#include <vector>

namespace qw {

namespace {

// row of the largest |A[r][k]| among rows k..N-1 (0-based); the first on ties
inline int32_t PivotRow(double** A, int32_t k, int32_t N) {
  int32_t p = k;
  double best = std::fabs(A[k][k]);
  for (int32_t r = k + 1; r < N; ++r) {
    double v = std::fabs(A[r][k]);
    if (v > best) {
      best = v;
      p = r;
    }
  }
  return p;
}

}  // namespace

extern "C" {

void GaussCalc(double** A, double** B, int32_t N, int32_t M, int32_t* Status, double Eps) {
  *Status = 1;
  for (int32_t k = 0; k < N; ++k) {
    const int32_t p = PivotRow(A, k, N);
    if (std::fabs(A[p][k]) <= Eps) {
      *Status = 0;
      return;
    }
    std::swap(A[k], A[p]);
    std::swap(B[k], B[p]);
    // pivot row to a unit pivot
    double* a = A[k];
    double* b = B[k];
    const double pivot = a[k];
    for (int32_t j = k; j < N; ++j) a[j] /= pivot;
    for (int32_t j = 0; j < M; ++j) b[j] /= pivot;
    // column k out of every other row
    for (int32_t i = 0; i < N; ++i) {
      if (i == k) continue;
      double* ai = A[i];
      double* bi = B[i];
      const double f = ai[k];
      for (int32_t j = k; j < N; ++j) ai[j] -= f * a[j];
      for (int32_t j = 0; j < M; ++j) bi[j] -= f * b[j];
    }
  }
}

void GaussSingleCalc(double** A, double* B, int32_t N, int32_t* Status, double Eps) {
  int32_t status = 1;
  GaussSingleCalcEx(A, B, N, status, Eps, true);
  *Status = status;
}

}  // extern "C"

void GaussSingleCalcEx(double** A, double* B, int32_t N, int32_t& Status, double Eps, bool Strict) {
  Status = 1;
  // positions whose column was skipped (made on the first skip only)
  std::vector<char> skipped;
  for (int32_t k = 0; k < N; ++k) {
    const int32_t p = PivotRow(A, k, N);
    if (std::fabs(A[p][k]) <= Eps) {
      if (std::fabs(B[p]) > Eps) {
        if (Strict) {
          Status = 0;
          return;
        }
        // regularised pivot
        A[p][k] = 100 * B[p];
      } else {
        // dependent equation: the column is skipped
        if (skipped.empty()) skipped.assign(N, 0);
        skipped[k] = 1;
        continue;
      }
    }
    std::swap(A[k], A[p]);
    std::swap(B[k], B[p]);
    double* a = A[k];
    const double pivot = a[k];
    for (int32_t j = k; j < N; ++j) a[j] /= pivot;
    B[k] /= pivot;
    for (int32_t i = 0; i < N; ++i) {
      if (i == k) continue;
      double* ai = A[i];
      const double f = ai[k];
      for (int32_t j = k; j < N; ++j) ai[j] -= f * a[j];
      B[i] -= f * B[k];
    }
  }
  // a skipped equation must still hold after the later columns' elimination
  if (Strict && !skipped.empty())
    for (int32_t k = 0; k < N; ++k)
      if (skipped[k] && std::fabs(B[k]) > Eps) {
        Status = 0;
        return;
      }
}

void GaussConstraintElimination(double** A, double* B, const bool* Fixed, const double* Weights,
                                int32_t* PivotOf, int32_t Mr, int32_t Nc, int32_t& Dependent) {
  constexpr double kThreshold = 1e-7;
  Dependent = 0;
  for (int32_t j = 0; j < Nc; ++j) PivotOf[j] = 0;
  int32_t row = 0;  // 0-based position of the row at work
  for (int32_t pass = 0; pass < Mr; ++pass) {
    double* a = A[row];
    // largest free entry of the row (weighted)
    int32_t c = -1;
    double best = kThreshold;
    for (int32_t j = 0; j < Nc; ++j) {
      if (Fixed[j] || PivotOf[j] != 0) continue;
      double w = std::fabs(a[j]);
      if (Weights) w *= Weights[j];
      if (w > best) {
        best = w;
        c = j;
      }
    }
    if (c < 0) {
      // dependent row: to the end, the rows after it move up
      if (row != Mr - Dependent - 1) {
        double* rowPtr = A[row];
        double rhs = B[row];
        for (int32_t i = row; i < Mr - 1; ++i) {
          A[i] = A[i + 1];
          B[i] = B[i + 1];
        }
        A[Mr - 1] = rowPtr;
        B[Mr - 1] = rhs;
      }
      ++Dependent;
      continue;
    }
    const double pivot = a[c];
    for (int32_t j = 0; j < Nc; ++j) a[j] /= pivot;
    B[row] /= pivot;
    // column c out of the other rows that are not dependent
    for (int32_t i = 0; i < Mr - Dependent; ++i) {
      if (i == row) continue;
      double* ai = A[i];
      const double g = ai[c];
      if (g == 0) continue;
      for (int32_t j = 0; j < Nc; ++j) ai[j] -= g * a[j];
      B[i] -= g * B[row];
    }
    PivotOf[c] = row + 1;
    ++row;
  }
}

void GaussConstraintEliminationEx(double** A, double* B, const bool* Fixed, const double* Weights,
                                  bool* RowUsed, int32_t* PivotOf, int32_t Mr, int32_t Nc) {
  constexpr double kThreshold = 1e-4;
  for (int32_t j = 0; j < Nc; ++j) PivotOf[j] = 0;
  for (int32_t pass = 0; pass < Mr; ++pass) {
    // largest entry over the unused rows and the free columns, rows fastest
    int32_t r = -1, c = -1;
    double best = kThreshold;
    for (int32_t j = 0; j < Nc; ++j) {
      if (Fixed[j] || PivotOf[j] != 0) continue;
      for (int32_t i = 0; i < Mr; ++i) {
        if (RowUsed[i]) continue;
        double w = std::fabs(A[i][j]);
        if (Weights) w *= Weights[j];
        if (w > best) {
          best = w;
          r = i;
          c = j;
        }
      }
    }
    if (r < 0) return;
    RowUsed[r] = true;
    double* a = A[r];
    const double pivot = a[c];
    for (int32_t j = 0; j < Nc; ++j) a[j] /= pivot;
    B[r] /= pivot;
    for (int32_t i = 0; i < Mr; ++i) {
      if (i == r) continue;
      double* ai = A[i];
      const double g = ai[c];
      if (g == 0) continue;
      for (int32_t j = 0; j < Nc; ++j) ai[j] -= g * a[j];
      B[i] -= g * B[r];
    }
    PivotOf[c] = r + 1;
  }
}

}  // namespace qw
