/*
 * Factorises small matrices in place by Cholesky or LU and solves with the factors by
 * substitution. The overloads of A turn a 1-based row and column into an element of either a row
 * matrix or a contiguous block, so one set of Cholesky kernels serves both. A factor must exist
 * before a solve, and the sweeps overwrite the right-hand side, so their order matters.
 */
#include "linear/dense_kernels.h"

#include <algorithm>
#include <cmath>

namespace qw {
namespace {

inline double& A(TRowMatrix& a, int32_t i, int32_t j) {
  return a[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
}
inline double A(const TRowMatrix& a, int32_t i, int32_t j) {
  return a[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
}
// A dropped pivot leaves 0 on the diagonal and in the column below, so giving its unknown 0 keeps
// the sweeps finite and the other unknowns independent of it.
inline double Divide(double s, double d) { return d == 0.0 ? 0.0 : s / d; }

// an n x n array of rows one after the other, 1-based as the rows' matrices
struct TDense {
  double* p;
  int32_t n;
};
inline double& A(TDense a, int32_t i, int32_t j) { return a.p[static_cast<size_t>(i - 1) * static_cast<size_t>(a.n) + static_cast<size_t>(j - 1)]; }
struct TConstDense {
  const double* p;
  int32_t n;
};
inline double A(TConstDense a, int32_t i, int32_t j) {
  return a.p[static_cast<size_t>(i - 1) * static_cast<size_t>(a.n) + static_cast<size_t>(j - 1)];
}

// the kernels on either kind of matrix
template <class M>
void DecomposeSemiDefinite(M& a, int32_t n, int32_t& status) {
  status = 0;
  for (int32_t k = 1; k <= n; ++k) {
    // Columns 1 to k - 1 are final here. For rows (4, 2) and (2, 1) the first column becomes 2 and
    // 1, and the second pivot is 1 - 1 * 1 = 0, which is dropped.
    double pivot = A(a, k, k);
    for (int32_t j = 1; j < k; ++j) pivot -= A(a, k, j) * A(a, k, j);
    // The negated comparison also catches a pivot that is not a number.
    if (!(pivot > 1e-12) || !std::isfinite(pivot)) {
      status = 1;
      A(a, k, k) = 0.0;
      for (int32_t i = k + 1; i <= n; ++i) A(a, i, k) = 0.0;
      continue;
    }
    const double d = std::sqrt(pivot);
    A(a, k, k) = d;
    for (int32_t i = k + 1; i <= n; ++i) {
      double s = A(a, i, k);
      for (int32_t j = 1; j < k; ++j) s -= A(a, k, j) * A(a, i, j);
      A(a, i, k) = s / d;
      if (!std::isfinite(A(a, i, k))) status = 1;
    }
  }
}
template <class M>
void Lower(const M& a, double* b, int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    double s = b[i - 1];
    for (int32_t j = 1; j < i; ++j) s -= A(a, i, j) * b[j - 1];
    b[i - 1] = Divide(s, A(a, i, i));
  }
}
template <class M>
void LowerTransposed(const M& a, double* b, int32_t n) {
  // Row i of L^T is column i of L, so the upper triangle is not read and need not be cleared.
  for (int32_t i = n; i >= 1; --i) {
    double s = b[i - 1];
    for (int32_t j = i + 1; j <= n; ++j) s -= A(a, j, i) * b[j - 1];
    b[i - 1] = Divide(s, A(a, i, i));
  }
}

}  // namespace

void CholeskyDecomposeSemiDefinite(TRowMatrix& a, int32_t n, int32_t& status) { DecomposeSemiDefinite(a, n, status); }
void CholeskyDecomposeSemiDefinite(double* a, int32_t n, int32_t& status) {
  TDense m{a, n};
  DecomposeSemiDefinite(m, n, status);
}
void CholeskySolveFactored(const double* l, double* b, int32_t n) {
  const TConstDense m{l, n};
  Lower(m, b, n);
  LowerTransposed(m, b, n);
}

void CholeskySolveSemiDefinite(TRowMatrix& a, double* b, int32_t n, int32_t& status) {
  CholeskyDecomposeSemiDefinite(a, n, status);
  // The matrix already holds the factor here, even when b is left alone.
  if (status != 0 || n < 1) return;
  SolveLower(a, b, n);
  SolveLowerTransposed(a, b, n);
}

void DecomposeLU(TRowMatrix& a, int32_t n, int32_t& status) {
  status = 0;
  for (int32_t k = 1; k <= n; ++k) {
    double pivot = A(a, k, k);
    // Step k finishes row k of U and column k of L. Rows (2, 1) and (4, 5) give l = 4 / 2 = 2, u =
    // 1 and a second pivot of 5 - 2 * 1 = 3. A failure leaves the matrix partly factorised.
    for (int32_t j = 1; j < k; ++j) pivot -= A(a, k, j) * A(a, j, k);
    if (pivot == 0.0 || !std::isfinite(pivot)) {
      status = 1;
      return;
    }
    A(a, k, k) = pivot;
    for (int32_t i = k + 1; i <= n; ++i) {
      double l = A(a, i, k);
      for (int32_t j = 1; j < k; ++j) l -= A(a, i, j) * A(a, j, k);
      A(a, i, k) = l / pivot;
      double u = A(a, k, i);
      for (int32_t j = 1; j < k; ++j) u -= A(a, k, j) * A(a, j, i);
      A(a, k, i) = u;
      if (!std::isfinite(A(a, i, k)) || !std::isfinite(u)) {
        status = 1;
        return;
      }
    }
  }
}

void DecomposeAndSolveLU(TRowMatrix& a, double* b, int32_t n, int32_t& status) {
  DecomposeLU(a, n, status);
  if (status != 0 || n < 1) return;
  SolveLU(a, b, n);
}

void CholeskySolveProfileSingle(TRowMatrix& a, double* b, int32_t n, int32_t& status, const int32_t* rowStart,
                                const int32_t* colEnd, bool decomposed) {
  status = 0;
  if (n < 1) return;
  if (!decomposed) {
    CholeskyDecomposeProfile(a, n, status, rowStart, colEnd);
    if (status != 0) return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    double s = b[i - 1];
    // rowStart holds 1-based columns; entries left of a row's start count as zero and are not
    // read.
    for (int32_t j = rowStart[i - 1]; j < i; ++j) s -= A(a, i, j) * b[j - 1];
    b[i - 1] = Divide(s, A(a, i, i));
  }
  for (int32_t i = n; i >= 1; --i) {
    double s = b[i - 1];
    // colEnd bounds the rows that can reach column i, but a row in between may start further
    // right, so its own start is tested before its element is read.
    for (int32_t j = colEnd[i - 1]; j > i; --j)
      if (rowStart[j - 1] <= i) s -= A(a, j, i) * b[j - 1];
    b[i - 1] = Divide(s, A(a, i, i));
  }
}

bool CholeskyDecomposeRowProfile(double* a, const size_t* start, const size_t* rowAt, size_t n) {
  auto at = [&](size_t i, size_t j) -> double& { return a[rowAt[i] + (j - start[i])]; };
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = start[i]; j <= i; ++j) {
      double s = at(i, j);
      // Both rows must store column k for the product to count. With starts 0 and 2 the sum begins
      // at 2, since the other row is zero before that.
      const size_t k0 = std::max(start[i], start[j]);
      for (size_t k = k0; k < j; ++k) s -= at(i, k) * at(j, k);
      if (j == i) {
        if (s <= 0.0) return false;
        at(i, i) = std::sqrt(s);
      } else {
        at(i, j) = s / at(j, j);
      }
    }
  }
  return true;
}

void CholeskySolveRowProfile(const double* a, const size_t* start, const size_t* rowAt, double* b, size_t n) {
  auto at = [&](size_t i, size_t j) { return a[rowAt[i] + (j - start[i])]; };
  for (size_t i = 0; i < n; ++i) {
    double s = b[i];
    for (size_t k = start[i]; k < i; ++k) s -= at(i, k) * b[k];
    b[i] = s / at(i, i);
  }
  for (size_t i = n; i-- > 0;) {
    // L is stored by rows, so each finished unknown is subtracted from the earlier entries at once
    // instead of gathering a column. The division is direct and needs a nonzero diagonal.
    b[i] /= at(i, i);
    for (size_t k = start[i]; k < i; ++k) b[k] -= at(i, k) * b[i];
  }
}

void SolveLower(const TRowMatrix& a, double* b, int32_t n) { Lower(a, b, n); }

void SolveLowerTransposed(const TRowMatrix& a, double* b, int32_t n) { LowerTransposed(a, b, n); }

void SolveUnitLower(const TRowMatrix& a, double* b, int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    double s = b[i - 1];
    for (int32_t j = 1; j < i; ++j) s -= A(a, i, j) * b[j - 1];
    // No division: in an LU factor the diagonal belongs to U, and that of L is an implied 1.
    b[i - 1] = s;
  }
}

void SolveUpper(const TRowMatrix& a, double* b, int32_t n) {
  for (int32_t i = n; i >= 1; --i) {
    double s = b[i - 1];
    for (int32_t j = i + 1; j <= n; ++j) s -= A(a, i, j) * b[j - 1];
    b[i - 1] = Divide(s, A(a, i, i));
  }
}

void SolveUnitLowerTransposed(const TRowMatrix& a, double* b, int32_t n) {
  for (int32_t i = n; i >= 1; --i) {
    double s = b[i - 1];
    for (int32_t j = i + 1; j <= n; ++j) s -= A(a, j, i) * b[j - 1];
    b[i - 1] = s;
  }
}

void SolveUpperTransposed(const TRowMatrix& a, double* b, int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    double s = b[i - 1];
    for (int32_t j = 1; j < i; ++j) s -= A(a, j, i) * b[j - 1];
    b[i - 1] = Divide(s, A(a, i, i));
  }
}

void SolveLU(const TRowMatrix& a, double* b, int32_t n) {
  SolveUnitLower(a, b, n);
  SolveUpper(a, b, n);
}

void SolveLUTransposed(const TRowMatrix& a, double* b, int32_t n) {
  // A^T = U^T L^T, so the U^T sweep comes first, the reverse of SolveLU.
  SolveUpperTransposed(a, b, n);
  SolveUnitLowerTransposed(a, b, n);
}

}  // namespace qw
