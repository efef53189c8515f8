#include "linear/profile_solvers.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/wide_registers.h"
#include "linear/step_values.h"

// the row updates of the factor and the sweeps are element by element (no
// sum is reordered): vector code gives the same numbers, so let it be made
#if defined(__GNUC__) && !defined(__clang__)
#define QW_VECTORISED_ROWS __attribute__((optimize("tree-loop-vectorize", "vect-cost-model=dynamic")))
#else
#define QW_VECTORISED_ROWS
#endif

namespace qw {
namespace {

// 1-based access to the rows
inline double& RowAt(TRowMatrix& a, int32_t i, int32_t j) {
  return a[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
}
inline double RowAt(const TRowMatrix& a, int32_t i, int32_t j) {
  return a[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
}
inline int32_t P(const int32_t* p, int32_t i) { return p[i - 1]; }
inline double& VecAt(double* v, int32_t i) { return v[i - 1]; }

// the solver statistics' clock: no call while it is off
inline double Clock() { return StepClockOn ? StepClockMilliseconds() : 0.0; }

// the right-hand sides a sweep solves
int32_t RhsCount(const TStepValues& step, const TRhsVectors& b) {
  const int32_t n = std::clamp(step.RightHandSideCount, 1, 3);
  int32_t k = 0;
  while (k < n && b[static_cast<size_t>(k)]) ++k;
  return k;
}

// systems up to this size keep their row pointers and factor columns on the stack
constexpr int32_t kSmallSystem = 16;
// systems up to this size are factored without vector code
constexpr int32_t kScalarFactor = 8;

// the rows' first entries into rows (n entries)
inline void FillRowPointers(const TRowMatrix& a, int32_t n, double** rows) {
  for (int32_t i = 0; i < n; ++i) rows[i] = const_cast<double*>(a[static_cast<size_t>(i)].data());
}

// the rows' first entries, once per call: on the stack for small systems,
// in the caller's kept list for large ones
class TRowPointers {
 public:
  TRowPointers(std::vector<double*>& rows, const TRowMatrix& a, int32_t n) {
    if (n <= kSmallSystem) {
      FillRowPointers(a, n, fSmall);
      fRows = fSmall;
      return;
    }
    if (rows.size() < static_cast<size_t>(n)) rows.resize(static_cast<size_t>(n));
    FillRowPointers(a, n, rows.data());
    fRows = rows.data();
  }
  TRowPointers(const TRowPointers&) = delete;
  TRowPointers& operator=(const TRowPointers&) = delete;
  double* const* Rows() const { return fRows; }

 private:
  double* fSmall[kSmallSystem];
  double* const* fRows;
};

// r -= l c over len entries (each entry on its own: any order gives the same numbers)
inline void RowUpdate(double* __restrict r, const double* __restrict c, double l, int32_t len) {
  int32_t j = 0;
#if defined(__SSE2__)
  // two at a time, without the set-up of the compiler's vector loop
  const __m128d L = _mm_set1_pd(l);
  for (; j + 2 <= len; j += 2) _mm_storeu_pd(r + j, _mm_sub_pd(_mm_loadu_pd(r + j), _mm_mul_pd(L, _mm_loadu_pd(c + j))));
#endif
  for (; j < len; ++j) r[j] -= l * c[j];
}

// the same for two and three vectors against one row
inline void RowUpdateTwo(double* __restrict r0, double* __restrict r1, const double* __restrict c, double l0, double l1,
                         int32_t len) {
  for (int32_t j = 0; j < len; ++j) {
    r0[j] -= l0 * c[j];
    r1[j] -= l1 * c[j];
  }
}
inline void RowUpdateThree(double* __restrict r0, double* __restrict r1, double* __restrict r2,
                           const double* __restrict c, double l0, double l1, double l2, int32_t len) {
  for (int32_t j = 0; j < len; ++j) {
    r0[j] -= l0 * c[j];
    r1[j] -= l1 * c[j];
    r2[j] -= l2 * c[j];
  }
}

// forward and back sweeps with a profile Cholesky factor
QW_VECTORISED_ROWS void ProfileCholeskySweeps(const TStepValues& step, const double* const* rows, const TRhsVectors& b,
                                              int32_t n, int32_t& status, const int32_t* rowStart) {
  const int32_t m = RhsCount(step, b);
  // forward: each entry's sum over its row in the order of the columns
  for (int32_t i = 0; i < n; ++i) {
    const double* row = rows[i];
    const double d = row[i];
    const int32_t from = std::max(rowStart[i], 1) - 1;
    if (m >= 2) {
      // the sums of the right-hand sides side by side: chains that do not wait on each other
      double* y0 = b[0];
      double* y1 = b[1];
      double* y2 = m == 3 ? b[2] : nullptr;
      double s0 = y0[i], s1 = y1[i], s2 = y2 ? y2[i] : 0.0;
      if (y2)
        for (int32_t j = from; j < i; ++j) {
          const double l = row[j];
          s0 -= l * y0[j];
          s1 -= l * y1[j];
          s2 -= l * y2[j];
        }
      else
        for (int32_t j = from; j < i; ++j) {
          const double l = row[j];
          s0 -= l * y0[j];
          s1 -= l * y1[j];
        }
      if (!(std::abs(d) >= 1e-20)) {
        // as the sweep of one side after the other stops: the first holds its sum
        y0[i] = s0;
        status = 2;
        return;
      }
      y0[i] = s0 / d;
      y1[i] = s1 / d;
      if (y2) y2[i] = s2 / d;
      continue;
    }
    for (int32_t r = 0; r < m; ++r) {
      double* y = b[static_cast<size_t>(r)];
      double s = y[i];
      for (int32_t j = from; j < i; ++j) s -= row[j] * y[j];
      y[i] = s;
      if (!(std::abs(d) >= 1e-20)) {
        status = 2;
        return;
      }
      y[i] = s / d;
    }
  }
  // back by rows: once x(i) is known, it leaves the entries its row reaches
  // (each entry takes its terms in the same order as a sum over the column)
  for (int32_t i = n - 1; i >= 0; --i) {
    const double* row = rows[i];
    const double d = row[i];
    const int32_t from = std::max(rowStart[i], 1) - 1;
    if (m >= 2) {
      // the right-hand sides in one pass over the row, each entry as before
      double* x0 = b[0];
      double* x1 = b[1];
      double* x2 = m == 3 ? b[2] : nullptr;
      const double s0 = x0[i] / d, s1 = x1[i] / d, s2 = x2 ? x2[i] / d : 0.0;
      x0[i] = s0;
      x1[i] = s1;
      if (x2) x2[i] = s2;
      if (!std::isfinite(s0) || !std::isfinite(s1) || !std::isfinite(s2)) status = 2;
      if (x2)
        RowUpdateThree(x0 + from, x1 + from, x2 + from, row + from, s0, s1, s2, i - from);
      else
        RowUpdateTwo(x0 + from, x1 + from, row + from, s0, s1, i - from);
      continue;
    }
    for (int32_t r = 0; r < m; ++r) {
      double* x = b[static_cast<size_t>(r)];
      const double s = x[i] / d;
      x[i] = s;
      if (!std::isfinite(s)) status = 2;
      RowUpdate(x + from, row + from, s, i - from);
    }
  }
}

// the sweeps above for one right-hand side without the compiler's vector
// code: a small system's rows are too short to pay for its set-up (pairs:
// the back sweep's terms two entries at a time). The back sweep alone:
template <bool pairs>
void OneSideBack(const double* const* rows, double* y, int32_t n, int32_t& status, const int32_t* rowStart) {
  for (int32_t i = n - 1; i >= 0; --i) {
    const double* row = rows[i];
    const double s = y[i] / row[i];
    y[i] = s;
    if (!std::isfinite(s)) status = 2;
    const int32_t from = std::max(rowStart[i], 1) - 1;
    if constexpr (pairs)
      RowUpdate(y + from, row + from, s, i - from);
    else
      for (int32_t j = from; j < i; ++j) y[j] -= s * row[j];
  }
}
template <bool pairs>
void OneSideSweeps(const double* const* rows, double* y, int32_t n, int32_t& status, const int32_t* rowStart) {
  for (int32_t i = 0; i < n; ++i) {
    const double* row = rows[i];
    const double d = row[i];
    double s = y[i];
    for (int32_t j = std::max(rowStart[i], 1) - 1; j < i; ++j) s -= row[j] * y[j];
    y[i] = s;
    if (!(std::abs(d) >= 1e-20)) {
      status = 2;
      return;
    }
    y[i] = s / d;
  }
  OneSideBack<pairs>(rows, y, n, status, rowStart);
}

// systems up to this size take the sweeps of one side without vector code
constexpr int32_t kScalarSweeps = 16;

}  // namespace

void CholeskyDecompose(TRowMatrix& a, int32_t n, int32_t& status) {
  status = 0;
  if (n < 1) return;
  std::vector<char> marked(static_cast<size_t>(n), 0);
  for (int32_t k = 1; k <= n; ++k) {
    // the non-zero entries of row k left of the diagonal
    for (int32_t j = 1; j < k; ++j) marked[static_cast<size_t>(j - 1)] = RowAt(a, k, j) != 0.0;
    double pivot = RowAt(a, k, k);
    for (int32_t j = 1; j < k; ++j)
      if (marked[static_cast<size_t>(j - 1)]) pivot -= RowAt(a, k, j) * RowAt(a, k, j);
    if (!(pivot > 1e-12) || !std::isfinite(pivot)) {
      status = 1;
      RowAt(a, k, k) = 0.0;
      for (int32_t i = k + 1; i <= n; ++i) RowAt(a, i, k) = 0.0;
      continue;
    }
    const double d = std::sqrt(pivot);
    RowAt(a, k, k) = d;
    for (int32_t i = k + 1; i <= n; ++i) {
      double s = RowAt(a, i, k);
      for (int32_t j = 1; j < k; ++j)
        if (marked[static_cast<size_t>(j - 1)]) s -= RowAt(a, k, j) * RowAt(a, i, j);
      RowAt(a, i, k) = s / d;
      if (!std::isfinite(RowAt(a, i, k))) status = 1;
    }
  }
}

void RowProfileStarts(const TRowMatrix& a, int32_t n, int32_t* rowStart) {
  for (int32_t i = 1; i <= n; ++i) {
    int32_t s = i;
    for (int32_t j = 1; j < i; ++j)
      if (RowAt(a, i, j) != 0.0) {
        s = j;
        break;
      }
    rowStart[i - 1] = s;
  }
}

bool UpdateRowProfileStarts(const TRowMatrix& a, int32_t n, int32_t* rowStart) {
  if (n < 1) return false;
  // the first row starts at its diagonal; the others at their first entry that is not 0
  int32_t changed = rowStart[0] ^ 1;
  rowStart[0] = 1;
  for (int32_t i = 2; i <= n; ++i) {
    const double* row = a[static_cast<size_t>(i - 1)].data();
    int32_t j = 1;
    while (j < i && row[j - 1] == 0.0) ++j;
    changed |= rowStart[i - 1] ^ j;
    rowStart[i - 1] = j;
  }
  return changed != 0;
}

void ColumnProfileEnds(const TRowMatrix& a, int32_t n, int32_t* colEnd) {
  for (int32_t i = 1; i <= n; ++i) {
    int32_t e = i;
    for (int32_t r = n; r > i; --r)
      if (RowAt(a, r, i) != 0.0) {
        e = r;
        break;
      }
    colEnd[i - 1] = e;
  }
}

void ProfileColumnEnds(int32_t n, const int32_t* rowStart, int32_t* colEnd) {
  // from the last row up, each column once: the first row met that reaches it
  // is the last one. Columns low..n have their end (row i reaches column i).
  int32_t low = n + 1;
  for (int32_t i = n; i >= 1; --i) {
    const int32_t from = std::max(P(rowStart, i), 1);
    for (int32_t j = std::min(i, low - 1); j >= from; --j) colEnd[j - 1] = i;
    low = std::min(low, from);
  }
}

void ProfileColumnStarts(int32_t n, const int32_t* rowStart, int32_t* colStart) {
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = std::max(P(rowStart, i), 1); j <= i; ++j) colStart[j - 1] = P(rowStart, i);
}

namespace {

// The terms of the finished columns on a row: r -= l c over len entries
// (Axpy), and r -= l0 c0, then l1 c1, l2 c2 and l3 c3, entry by entry, each
// entry kept in a register between them (AxpyFour). Packed products and
// differences are the scalar ones, entry by entry: two entries at once with
// the registers every x86-64 processor has, four with the wider ones where the
// processor has them (never with fused multiply-adds: a product would be
// fused into its difference).
struct TPairKernels {
  static void Axpy(double* __restrict r, const double* __restrict c, double l, int32_t len) {
    RowUpdate(r, c, l, len);
  }
  static void AxpyFour(double* __restrict r, const double* __restrict c0, const double* __restrict c1,
                       const double* __restrict c2, const double* __restrict c3, double l0, double l1, double l2,
                       double l3, int32_t len) {
    int32_t j = 0;
#if defined(__SSE2__)
    const __m128d L0 = _mm_set1_pd(l0), L1 = _mm_set1_pd(l1), L2 = _mm_set1_pd(l2), L3 = _mm_set1_pd(l3);
    auto two = [&](int32_t at) {
      __m128d x = _mm_loadu_pd(r + at);
      x = _mm_sub_pd(x, _mm_mul_pd(L0, _mm_loadu_pd(c0 + at)));
      x = _mm_sub_pd(x, _mm_mul_pd(L1, _mm_loadu_pd(c1 + at)));
      x = _mm_sub_pd(x, _mm_mul_pd(L2, _mm_loadu_pd(c2 + at)));
      x = _mm_sub_pd(x, _mm_mul_pd(L3, _mm_loadu_pd(c3 + at)));
      _mm_storeu_pd(r + at, x);
    };
    for (; j + 4 <= len; j += 4) {
      two(j);
      two(j + 2);
    }
    if (j + 2 <= len) {
      two(j);
      j += 2;
    }
#endif
    FourTail(r, c0, c1, c2, c3, l0, l1, l2, l3, j, len);
  }
  // the entries from j on one by one
  static void FourTail(double* __restrict r, const double* __restrict c0, const double* __restrict c1,
                       const double* __restrict c2, const double* __restrict c3, double l0, double l1, double l2,
                       double l3, int32_t j, int32_t len) {
    for (; j < len; ++j) {
      double x = r[j];
      x -= l0 * c0[j];
      x -= l1 * c1[j];
      x -= l2 * c2[j];
      x -= l3 * c3[j];
      r[j] = x;
    }
  }
};

#if defined(QW_WIDE_REGISTERS)
struct TWideKernels {
  QW_WIDE static void Axpy(double* __restrict r, const double* __restrict c, double l, int32_t len) {
    int32_t j = 0;
    const __m256d L = _mm256_set1_pd(l);
    for (; j + 4 <= len; j += 4)
      _mm256_storeu_pd(r + j, _mm256_sub_pd(_mm256_loadu_pd(r + j), _mm256_mul_pd(L, _mm256_loadu_pd(c + j))));
    for (; j < len; ++j) r[j] -= l * c[j];
  }
  QW_WIDE static void AxpyFour(double* __restrict r, const double* __restrict c0, const double* __restrict c1,
                               const double* __restrict c2, const double* __restrict c3, double l0, double l1,
                               double l2, double l3, int32_t len) {
    int32_t j = 0;
    const __m256d L0 = _mm256_set1_pd(l0), L1 = _mm256_set1_pd(l1), L2 = _mm256_set1_pd(l2), L3 = _mm256_set1_pd(l3);
    for (; j + 4 <= len; j += 4) {
      __m256d x = _mm256_loadu_pd(r + j);
      x = _mm256_sub_pd(x, _mm256_mul_pd(L0, _mm256_loadu_pd(c0 + j)));
      x = _mm256_sub_pd(x, _mm256_mul_pd(L1, _mm256_loadu_pd(c1 + j)));
      x = _mm256_sub_pd(x, _mm256_mul_pd(L2, _mm256_loadu_pd(c2 + j)));
      x = _mm256_sub_pd(x, _mm256_mul_pd(L3, _mm256_loadu_pd(c3 + j)));
      _mm256_storeu_pd(r + j, x);
    }
    TPairKernels::FourTail(r, c0, c1, c2, c3, l0, l1, l2, l3, j, len);
  }
};
#endif

// the pivot of a column is usable
inline bool Usable(double pivot) { return pivot > 1e-17 && std::isfinite(pivot); }

// the work space of the factor by rows: the finished columns one after the
// other (column k's multipliers of the rows at u + k * stride, +0 where a row's
// profile starts after k, its diagonal at u[k * stride + k]), and per column
// one past the last row it reaches, -1 for a column without a pivot
struct TFactorColumns {
  double* u;
  size_t stride;
  int32_t* reach;
  double* Column(int32_t k) const { return u + static_cast<size_t>(k) * stride; }
};

// the profile Cholesky factor row after row. Row i takes the terms of the
// finished columns k < i in their order: its multiplier l = a(i, k) / d(k), then
// a(i, k+1 .. i) -= l * column k, skipped where l is zero. Every entry takes the
// same terms in the same order as in a factor column after column (the one the
// profile's definition gives), so the factor is the same bit for bit; the
// finished columns are kept by rows of their own, so a row's terms read
// contiguous entries, four columns in one pass.
//
// A multiplier that is not finite is not zero, so its term reaches the row's
// diagonal, which is then not finite either: its pivot fails and sets the
// status that the multiplier would have set.
// one step of row i of the factor by rows from column k on, every column of
// the row's profile with its pivot and reaching the row: four columns where k
// + 4 <= limit (their multipliers, each with the terms of the ones before it,
// then their terms on the rest of the row; a zero multiplier ends the four
// early, the terms of the ones before it going on the rest of the row), else
// one. The next column to take
template <class K>
int32_t RowStep(double* r, int32_t i, int32_t k, int32_t limit, const TFactorColumns& w) {
  if (k + 4 > limit) {
    double* c = w.Column(k);
    const double l = r[k] / c[k];
    r[k] = l;
    c[i] = l;
    if (l != 0.0) K::Axpy(r + k + 1, c + k + 1, l, i - k);
    return k + 1;
  }
  double* c0 = w.Column(k);
  double* c1 = c0 + w.stride;
  double* c2 = c1 + w.stride;
  double* c3 = c2 + w.stride;
  const double l0 = r[k] / c0[k];
  r[k] = l0;
  c0[i] = l0;
  if (l0 == 0.0) return k + 1;
  r[k + 1] -= l0 * c0[k + 1];
  const double l1 = r[k + 1] / c1[k + 1];
  r[k + 1] = l1;
  c1[i] = l1;
  if (l1 == 0.0) {
    K::Axpy(r + k + 2, c0 + k + 2, l0, i - k - 1);
    return k + 2;
  }
  r[k + 2] -= l0 * c0[k + 2];
  r[k + 2] -= l1 * c1[k + 2];
  const double l2 = r[k + 2] / c2[k + 2];
  r[k + 2] = l2;
  c2[i] = l2;
  if (l2 == 0.0) {
    K::Axpy(r + k + 3, c0 + k + 3, l0, i - k - 2);
    K::Axpy(r + k + 3, c1 + k + 3, l1, i - k - 2);
    return k + 3;
  }
  r[k + 3] -= l0 * c0[k + 3];
  r[k + 3] -= l1 * c1[k + 3];
  r[k + 3] -= l2 * c2[k + 3];
  const double l3 = r[k + 3] / c3[k + 3];
  r[k + 3] = l3;
  c3[i] = l3;
  const int32_t at = k + 4, len = i - k - 3;
  if (l3 == 0.0) {
    K::Axpy(r + at, c0 + at, l0, len);
    K::Axpy(r + at, c1 + at, l1, len);
    K::Axpy(r + at, c2 + at, l2, len);
  } else {
    K::AxpyFour(r + at, c0 + at, c1 + at, c2 + at, c3 + at, l0, l1, l2, l3, len);
  }
  return k + 4;
}

template <class K>
bool DecomposeByRowsWith(double* const* rows, int32_t n, int32_t& status, const int32_t* rowStart,
                         const int32_t* colEnd, const TFactorColumns& w) {
  int32_t* reach = w.reach;
  // column ends that hold every row the row starts put in a column (they do when
  // made from the starts) spare the rows the test of each column, until a pivot
  // fails. The rows from the last up, as ProfileColumnEnds finds the ends
  bool tested = false;
  for (int32_t i = n, low = n + 1; i >= 1; --i) {
    const int32_t first = std::max(rowStart[i - 1], 1);
    for (int32_t j = std::min(i, low - 1); j >= first; --j) tested = tested || colEnd[j - 1] < i;
    low = std::min(low, first);
  }
  // the pivot of row i, with every term of the columns before it
  auto pivot = [&](int32_t i) {
    double* r = rows[i];
    if (!Usable(r[i])) {
      status = 1;
      r[i] = 0.0;
      reach[i] = -1;
      tested = true;
    } else {
      r[i] = std::sqrt(r[i]);
      w.Column(i)[i] = r[i];
      reach[i] = std::max(std::min(colEnd[i], n), 0);
    }
  };
  bool dense = true;
  for (int32_t i = 0; i < n; ++i) {
    double* r = rows[i];
    const int32_t from = std::min(std::max(rowStart[i], 1) - 1, i);
    dense = dense && from == 0;
    if (!tested && from == 0 && i + 1 < n && rowStart[i + 1] <= 1) {
      // two rows that start at column 1 side by side, so that the chains of
      // their multipliers do not wait on each other: row i + 1 takes a column
      // once row i has left its multiplier there (the only entry of row i it
      // reads before row i is done), each row's terms in their order
      double* r1 = rows[i + 1];
      int32_t k0 = 0, k1 = 0;
      while (k0 < i) {
        k0 = RowStep<K>(r, i, k0, i, w);
        while (k1 < k0) k1 = RowStep<K>(r1, i + 1, k1, k0, w);
      }
      pivot(i);
      if (!tested)
        while (k1 < i + 1) k1 = RowStep<K>(r1, i + 1, k1, i + 1, w);
      else
        // the pivot of row i failed: its column takes the tested road
        for (; k1 < i + 1; ++k1)
          if (reach[k1] < 0) r1[k1] = 0.0;
      ++i;
      pivot(i);
      continue;
    }
    // the columns left of the profile have no multiplier of this row
    for (int32_t k = 0; k < from; ++k) w.Column(k)[i] = 0.0;
    int32_t k = from;
    if (!tested) {
      // every column of the row's profile has its pivot and reaches the row
      while (k < i) k = RowStep<K>(r, i, k, i, w);
    } else {
      // column by column, each tested
      for (; k < i; ++k) {
        if (reach[k] < 0) {
          // a column without a pivot: zero, and no terms from it
          r[k] = 0.0;
        } else if (i < reach[k]) {
          double* c = w.Column(k);
          const double l = r[k] / c[k];
          r[k] = l;
          c[i] = l;
          if (l != 0.0) K::Axpy(r + k + 1, c + k + 1, l, i - k);
        }
      }
    }
    pivot(i);
  }
  return dense && !tested;
}

// the forward sweep of one side by the columns the factor by rows kept, for a
// matrix whose every row starts at column 1: y(i) is done once the columns
// before it left their terms, in their order, as the sum over its row takes
// them (the products are the same: the factor's entries are finite when it
// succeeded). A successful factor has no diagonal below the sweep's floor
template <class K>
void ForwardByColumnsWith(const TFactorColumns& w, double* y, int32_t n, int32_t& status) {
  for (int32_t i = 0; i < n; ++i) {
    const double* c = w.Column(i);
    const double d = c[i];
    if (!(std::abs(d) >= 1e-20)) {
      status = 2;
      return;
    }
    const double s = y[i] / d;
    y[i] = s;
    K::Axpy(y + i + 1, c + i + 1, s, n - i - 1);
  }
}

// the factor by rows with the widest kernels the processor has; true: every
// row starts at column 1 and w holds every column, for ForwardByColumns
bool DecomposeByRows(double* const* rows, int32_t n, int32_t& status, const int32_t* rowStart,
                     const int32_t* colEnd, const TFactorColumns& w) {
#if defined(QW_WIDE_REGISTERS)
  if (WideRegisters()) return DecomposeByRowsWith<TWideKernels>(rows, n, status, rowStart, colEnd, w);
#endif
  return DecomposeByRowsWith<TPairKernels>(rows, n, status, rowStart, colEnd, w);
}

void ForwardByColumns(const TFactorColumns& w, double* y, int32_t n, int32_t& status) {
#if defined(QW_WIDE_REGISTERS)
  if (WideRegisters()) return ForwardByColumnsWith<TWideKernels>(w, y, n, status);
#endif
  ForwardByColumnsWith<TPairKernels>(w, y, n, status);
}

// the same factor column by column without vector code, for small systems
// whose rows are too short to pay for its set-up: every entry takes the
// terms of the columns in their order and skips a term where its row's
// multiplier is zero, as the rows above do, so the factor is the same
void DecomposeRowsScalar(double* const* rows, int32_t n, int32_t& status, const int32_t* rowStart,
                         const int32_t* colEnd, double* c) {
  for (int32_t k = 0; k < n; ++k) {
    double* rk = rows[k];
    if (!Usable(rk[k])) {
      status = 1;
      rk[k] = 0.0;
      for (int32_t i = k + 1; i < n; ++i)
        if (rowStart[i] <= k + 1) rows[i][k] = 0.0;
      continue;
    }
    const double d = rk[k] = std::sqrt(rk[k]);
    const int32_t last = std::min(colEnd[k], n);
    // column k below the diagonal, 0 where a row's profile starts after it
    bool finite = true;
    for (int32_t i = k + 1; i < last; ++i) {
      if (rowStart[i] > k + 1) {
        c[i] = 0.0;
        continue;
      }
      double& l = rows[i][k];
      l /= d;
      finite = finite && std::isfinite(l);
      c[i] = l;
    }
    if (!finite) status = 1;
    // its terms on the rows it reaches, up to their diagonals
    for (int32_t i = k + 1; i < last; ++i) {
      const double l = c[i];
      if (l == 0.0) continue;
      double* r = rows[i];
      for (int32_t j = k + 1; j <= i; ++j) r[j] -= l * c[j];
    }
  }
}

// the work space of the factor by rows: on the stack for small systems, in
// the caller's kept lists for large ones (every entry read is written first)
class TFactorWork {
 public:
  TFactorWork(TProfileWork& work, int32_t n) {
    const size_t m = static_cast<size_t>(n);
    if (n <= kSmallSystem) {
      fColumns = {fSmall, m, fSmallReach};
      return;
    }
    std::vector<double>& u = work.Columns;
    std::vector<int32_t>& reach = work.Reach;
    if (u.size() < m * m) u.resize(m * m);
    if (reach.size() < m) reach.resize(m);
    fColumns = {u.data(), m, reach.data()};
  }
  TFactorWork(const TFactorWork&) = delete;
  TFactorWork& operator=(const TFactorWork&) = delete;
  const TFactorColumns& Columns() const { return fColumns; }

 private:
  double fSmall[kSmallSystem * kSmallSystem];
  int32_t fSmallReach[kSmallSystem];
  TFactorColumns fColumns;
};

}  // namespace

void CholeskyDecomposeProfile(TProfileWork& work, TRowMatrix& a, int32_t n, int32_t& status, const int32_t* rowStart,
                              const int32_t* colEnd) {
  status = 0;
  if (n < 1) return;
  const TRowPointers rows(work.Rows, a, n);
  const TFactorWork factor(work, n);
  static_cast<void>(DecomposeByRows(rows.Rows(), n, status, rowStart, colEnd, factor.Columns()));
}

void CholeskyDecomposeProfile(TRowMatrix& a, int32_t n, int32_t& status, const int32_t* rowStart,
                              const int32_t* colEnd) {
  TProfileWork work;
  CholeskyDecomposeProfile(work, a, n, status, rowStart, colEnd);
}

namespace {

// two rows: the operations of the column ends, the factor and the sweeps above
// in their order, without their loops (row 1 starts at column 1; reach: row 2
// starts at column 1 too)
inline void ColumnEndsTwo(bool reach, int32_t* colEnd) {
  colEnd[1] = 2;
  colEnd[0] = reach ? 2 : 1;
}

inline void DecomposeTwo(double* r0, double* r1, bool reach, int32_t& status, const int32_t* colEnd) {
  // column 1
  if (!Usable(r0[0])) {
    status = 1;
    r0[0] = 0.0;
    if (reach) r1[0] = 0.0;
  } else {
    r0[0] = std::sqrt(r0[0]);
    if (std::min(colEnd[0], 2) > 1) {
      // row 2 of column 1, and its term on the diagonal
      double l = 0.0;
      if (reach) {
        r1[0] /= r0[0];
        if (!std::isfinite(r1[0])) status = 1;
        l = r1[0];
      }
      if (l != 0.0) r1[1] -= l * l;
    }
  }
  // column 2
  if (!Usable(r1[1])) {
    status = 1;
    r1[1] = 0.0;
  } else {
    r1[1] = std::sqrt(r1[1]);
  }
}

inline void SweepsTwo(const TStepValues& step, const double* r0, const double* r1, bool reach, const TRhsVectors& b,
                      int32_t& status) {
  const int32_t m = RhsCount(step, b);
  const double d0 = r0[0], d1 = r1[1], l = r1[0];
  // forward: a diagonal too small stops with the first side's sum in place
  for (int32_t r = 0; r < m; ++r) {
    double* y = b[static_cast<size_t>(r)];
    if (!(std::abs(d0) >= 1e-20)) {
      status = 2;
      return;
    }
    y[0] = y[0] / d0;
  }
  for (int32_t r = 0; r < m; ++r) {
    double* y = b[static_cast<size_t>(r)];
    double s = y[1];
    if (reach) s -= l * y[0];
    y[1] = s;
    if (!(std::abs(d1) >= 1e-20)) {
      status = 2;
      return;
    }
    y[1] = s / d1;
  }
  // back
  for (int32_t r = 0; r < m; ++r) {
    double* x = b[static_cast<size_t>(r)];
    const double s = x[1] / d1;
    x[1] = s;
    if (!std::isfinite(s)) status = 2;
    if (reach) x[0] -= s * l;
  }
  for (int32_t r = 0; r < m; ++r) {
    double* x = b[static_cast<size_t>(r)];
    const double s = x[0] / d0;
    x[0] = s;
    if (!std::isfinite(s)) status = 2;
  }
}

}  // namespace

namespace {

// the step solver's factor by rows (its clock started at t) and the sweeps; a
// dense matrix's forward sweep of one side by the columns the factor kept. Not
// inlined: the small systems' solver stays as light as it was
[[gnu::noinline]] void SolveByRows(TStepValues& step, double* const* rows, const TRhsVectors& b, int32_t n,
                                   int32_t& status, const int32_t* rowStart, const int32_t* colEnd, bool decomposed,
                                   double t) {
  const TFactorWork work(step.ProfileWork, n);
  const bool byColumns = !decomposed && DecomposeByRows(rows, n, status, rowStart, colEnd, work.Columns());
  step.SolverStatistics[1511 - 1] = Clock() - t;
  if (status != 0) return;
  t = Clock();
  const int32_t sides = RhsCount(step, b);
  if (byColumns && sides == 1) {
    ForwardByColumns(work.Columns(), b[0], n, status);
    if (status == 0) OneSideBack<true>(rows, b[0], n, status, rowStart);
  } else if (n <= kScalarSweeps && sides == 1) {
    OneSideSweeps<true>(rows, b[0], n, status, rowStart);
  } else {
    ProfileCholeskySweeps(step, rows, b, n, status, rowStart);
  }
  step.SolverStatistics[1523 - 1] = Clock() - t;
}

}  // namespace

void SolveProfileCholesky(TStepValues& step, TRowMatrix& a, const TRhsVectors& b, int32_t n, int32_t& status,
                          const int32_t* rowStart, int32_t* colEnd, bool computeProfiles, bool decomposed) {
  status = 0;
  if (n < 1) return;
  if (n == 2 && rowStart[0] <= 1 && rowStart[1] <= 2) {
    // two rows, the commonest system of a small model
    const bool reach = rowStart[1] <= 1;
    double* r0 = a[0].data();
    double* r1 = a[1].data();
    // the clock switch read once: while it is off every figure is 0
    const bool clocked = StepClockOn;
    double t = clocked ? StepClockMilliseconds() : 0.0;
    if (computeProfiles) ColumnEndsTwo(reach, colEnd);
    step.SolverStatistics[1512 - 1] = clocked ? StepClockMilliseconds() - t : 0.0;
    if (clocked) t = StepClockMilliseconds();
    if (!decomposed) DecomposeTwo(r0, r1, reach, status, colEnd);
    step.SolverStatistics[1511 - 1] = clocked ? StepClockMilliseconds() - t : 0.0;
    if (status != 0) return;
    if (clocked) t = StepClockMilliseconds();
    SweepsTwo(step, r0, r1, reach, b, status);
    step.SolverStatistics[1523 - 1] = clocked ? StepClockMilliseconds() - t : 0.0;
    return;
  }
  // the rows' pointers once for the factor and the sweeps
  const TRowPointers rowPointers(step.ProfileWork.Rows, a, n);
  double* const* rows = rowPointers.Rows();
  double t = Clock();
  // 1. the column ends of the profile
  if (computeProfiles) ProfileColumnEnds(n, rowStart, colEnd);
  step.SolverStatistics[1512 - 1] = Clock() - t;
  // 2. the factor; above the smallest systems by rows, with the sweeps
  t = Clock();
  if (n > kScalarFactor) return SolveByRows(step, rows, b, n, status, rowStart, colEnd, decomposed, t);
  if (!decomposed) {
    double column[kScalarFactor];
    DecomposeRowsScalar(rows, n, status, rowStart, colEnd, column);
  }
  step.SolverStatistics[1511 - 1] = Clock() - t;
  if (status != 0) return;
  // 3., 4. the sweeps
  t = Clock();
  if (RhsCount(step, b) == 1)
    OneSideSweeps<false>(rows, b[0], n, status, rowStart);
  else
    ProfileCholeskySweeps(step, rows, b, n, status, rowStart);
  step.SolverStatistics[1523 - 1] = Clock() - t;
}

void CholeskySolveProfile(TStepValues& step, const TRowMatrix& a, const TRhsVectors& b, int32_t n,
                          int32_t& status, const int32_t* rowStart, int32_t* colEnd, bool computeEnds) {
  if (n < 1) return;
  if (computeEnds) ColumnProfileEnds(a, n, colEnd);
  ProfileCholeskySweeps(step, TRowPointers(step.ProfileWork.Rows, a, n).Rows(), b, n, status, rowStart);
}

void DecomposeProfileLU(TRowMatrix& a, int32_t n, int32_t& status, const int32_t* rowStart,
                        const int32_t* upperStart) {
  status = 0;
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t rk = P(rowStart, k), ck = P(upperStart, k);
    double pivot = RowAt(a, k, k);
    for (int32_t j = std::max(rk, ck); j < k; ++j) pivot -= RowAt(a, k, j) * RowAt(a, j, k);
    if (pivot == 0.0 || !std::isfinite(pivot)) {
      status = 1;
      RowAt(a, k, k) = 1.0;
      for (int32_t i = k + 1; i <= n; ++i) RowAt(a, i, k) = 0.0;
      continue;
    }
    RowAt(a, k, k) = pivot;
    for (int32_t i = k + 1; i <= n; ++i) {
      // lower factor, column k
      const int32_t ri = P(rowStart, i), ci = P(upperStart, i);
      if (ri <= k) {
        double s = RowAt(a, i, k);
        for (int32_t j = std::max(ri, ck); j < k; ++j) s -= RowAt(a, i, j) * RowAt(a, j, k);
        RowAt(a, i, k) = s / pivot;
        if (!std::isfinite(RowAt(a, i, k))) status = 1;
      }
      // upper factor, row k
      if (ci <= k) {
        double s = RowAt(a, k, i);
        for (int32_t j = std::max(rk, ci); j < k; ++j) s -= RowAt(a, k, j) * RowAt(a, j, i);
        RowAt(a, k, i) = s;
        if (!std::isfinite(s)) status = 1;
      }
    }
  }
}


void SolveProfileLU(const TStepValues& step, TRowMatrix& a, const TRhsVectors& b, int32_t n, int32_t& status,
                    int32_t* rowStart, int32_t* upperStart, const int32_t* upperRowEnd, bool computeProfiles,
                    bool decompose) {
  status = 0;
  if (n < 1) return;
  // 1. the profiles from the pattern
  if (computeProfiles)
    for (int32_t i = 1; i <= n; ++i) {
      int32_t r = i, c = i;
      for (int32_t j = 1; j < i; ++j)
        if (RowAt(a, i, j) != 0.0) {
          r = j;
          break;
        }
      for (int32_t j = 1; j < i; ++j)
        if (RowAt(a, j, i) != 0.0) {
          c = j;
          break;
        }
      rowStart[i - 1] = r;
      upperStart[i - 1] = c;
    }
  // 2. the factor
  if (decompose) DecomposeProfileLU(a, n, status, rowStart, upperStart);
  if (status != 0) return;
  const int32_t m = RhsCount(step, b);
  // 3. forward with the unit lower factor
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t r = 0; r < m; ++r) {
      double* y = b[static_cast<size_t>(r)];
      double s = VecAt(y, i);
      for (int32_t j = P(rowStart, i); j < i; ++j) s -= RowAt(a, i, j) * VecAt(y, j);
      VecAt(y, i) = s;
    }
  // 4. back with the upper factor; a zero diagonal leaves its entry
  for (int32_t i = n; i >= 1; --i) {
    const int32_t last = upperRowEnd ? std::min(P(upperRowEnd, i), n) : n;
    const double d = RowAt(a, i, i);
    for (int32_t r = 0; r < m; ++r) {
      double* x = b[static_cast<size_t>(r)];
      double s = VecAt(x, i);
      for (int32_t j = i + 1; j <= last; ++j) s -= RowAt(a, i, j) * VecAt(x, j);
      const double q = s / d;
      if (d == 0.0 || !std::isfinite(q)) {
        status = 2;
        continue;
      }
      VecAt(x, i) = q;
    }
  }
}

}  // namespace qw
