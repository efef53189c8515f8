/*
 * Computes eigenvalues and eigenvectors of dense matrices held as row pointers. For a general
 * matrix, rotations give Hessenberg form, double-shift QR steps split it into blocks of one or two
 * rows, and a separate call finds the vectors as null spaces of A - lambda I. For a symmetric
 * matrix one call does everything: tridiagonal form, implicit QL for the values, inverse iteration
 * for the modes, and the recorded rotations in reverse to return to the original unknowns. The
 * reductions overwrite the matrix, so the separate vector call needs an intact copy. Progress
 * callbacks are optional throughout.
 */
#include "linear/eigen_solvers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/messages.h"

namespace qw {

// Polled between QR steps and between eigenvector groups; it is only read here, so the caller must
// set and clear it. After an interruption the eigenvalues not yet found keep whatever their slots
// held.
bool LinearAnalysisInterrupted = false;

namespace {

// 1-based access to row pointers
struct TEigRows {
  // The raw pointers are 0-based while operator() is 1-based, so a.a[k] in the rotations below is
  // row k + 1.
  double* const* a;
  double& operator()(int32_t i, int32_t j) const { return a[i - 1][j - 1]; }
};

void EigProcessMessages(const TAnalysisProgress* p) {
  if (p && p->ProcessMessages) p->ProcessMessages();
}
void EigPosition(const TAnalysisProgress* p, int32_t position, int32_t maximum) {
  if (p && p->Position) p->Position(position, maximum);
}
void EigSubProcess(const TAnalysisProgress* p, const char* text) {
  if (p && p->SubProcess) p->SubProcess(text);
}
void EigProcessText(const TAnalysisProgress* p, const char* text) {
  if (p && p->ProcessText) p->ProcessText(text);
}

// ---------------------------------------------------------------- general matrices

class TGeneralEigenSolver {
 public:
  // Keeps the row pointers and a reference to the eigenvalues, so both must outlive the solver;
  // the matrix is destroyed by the work.
  TGeneralEigenSolver(int32_t n, double** A, TEigenvalues& ev, const TAnalysisProgress* p)
      : n(n), a{A}, ev(ev), progress(p) {}

  // upper Hessenberg form of rows and columns low..high by plane rotations;
  // limited: the bulge of a double-shift step only (two rows below the subdiagonal)
  void HessenbergByRotations(int32_t low, int32_t high, bool full) {
    // Each rotation mixes rows k + 1 and i to clear a(i, k), then the same two columns, so the
    // eigenvalues of the block stay the same.
    for (int32_t k = low; k <= high - 2; ++k) {
      if (full && progress) {
        EigPosition(progress, k, n);
        EigProcessMessages(progress);
      }
      // After a double-shift step only rows k + 2 and k + 3 of column k can hold bulge entries,
      // and the column rotations fill in no lower than row k + 4. The shorter ranges make a step
      // cost a multiple of the block size squared instead of cubed.
      const int32_t last = full ? high : std::min(k + 3, high);
      const int32_t rowsTo = full ? high : std::min(k + 4, high);
      for (int32_t i = k + 2; i <= last; ++i) {
        const double x = a(i, k);
        if (std::fabs(x) <= 1e-19) continue;
        const double y = a(k + 1, k);
        const double r = std::hypot(y, x);
        // With y = 3 and x = 4, r = 5, c = 0.6 and s = -0.8: the upper entry becomes 0.6 * 3 + 0.8
        // * 4 = 5 and the lower one -0.8 * 3 + 0.6 * 4 = 0.
        const double c = y / r, s = -x / r;
        double* r1 = a.a[k];
        double* r2 = a.a[i - 1];
        // Columns left of k are already zero in both rows. Nothing outside low..high is updated,
        // which is enough for the eigenvalues of the block but not for a full Schur form.
        for (int32_t j = k; j <= high; ++j) {
          const double u = r1[j - 1], v = r2[j - 1];
          r1[j - 1] = c * u - s * v;
          r2[j - 1] = s * u + c * v;
        }
        // Stored as an exact zero so that rounding residue does not come back in later steps.
        a(i, k) = 0.0;
        for (int32_t m = low; m <= rowsTo; ++m) {
          double* row = a.a[m - 1];
          const double u = row[k], v = row[i - 1];
          row[k] = c * u - s * v;
          row[i - 1] = s * u + c * v;
        }
      }
    }
  }

  // one implicit double-shift step on the block (the shifts: the eigenvalues
  // of its trailing 2 x 2 block, or the exceptional shifts of a block that is slow to split)
  void DoubleShiftQRStep(int32_t lo, int32_t hi, bool exceptional) {
    // Only the sum s and the product t of the two shifts are needed, and both are real even when
    // the shifts are a complex pair, so the whole step stays in real arithmetic.
    double s = a(hi - 1, hi - 1) + a(hi, hi);
    double t = a(hi - 1, hi - 1) * a(hi, hi) - a(hi - 1, hi) * a(hi, hi - 1);
    if (exceptional) {
      const double w = std::fabs(a(hi, hi - 1)) + (hi - 2 >= lo ? std::fabs(a(hi - 1, hi - 2)) : 0.0);
      s = 1.5 * w;
      t = w * w;
    }
    // The first column of H^2 - s H + t I, which has just three nonzero entries because H is
    // Hessenberg. Row lo + 2 is read, so the block must have at least three rows; QRSolveBlock
    // handles smaller ones itself.
    double w0 = a(lo, lo) * a(lo, lo) + a(lo, lo + 1) * a(lo + 1, lo) - s * a(lo, lo) + t;
    const double w[3] = {0.0, a(lo + 1, lo) * (a(lo, lo) + a(lo + 1, lo + 1) - s), a(lo + 1, lo) * a(lo + 2, lo + 1)};
    for (int32_t r = 1; r <= 2; ++r) {
      const double rho = std::hypot(w0, w[r]);
      if (rho == 0.0) continue;
      const double sn = -w[r] / rho, cs = w0 / rho;
      double* r1 = a.a[lo - 1];
      double* r2 = a.a[lo + r - 1];
      for (int32_t j = lo; j <= hi; ++j) {
        const double x = r1[j - 1], y = r2[j - 1];
        r1[j - 1] = cs * x - sn * y;
        r2[j - 1] = sn * x + cs * y;
      }
      // Mixing the first three columns fills in down to row lo + 3, which is the bulge that the
      // limited Hessenberg pass then chases out of the block.
      const int32_t rowsTo = std::min(hi, lo + 3);
      for (int32_t m = lo; m <= rowsTo; ++m) {
        double* row = a.a[m - 1];
        const double x = row[lo - 1], y = row[lo + r - 1];
        row[lo - 1] = cs * x - sn * y;
        row[lo + r - 1] = sn * x + cs * y;
      }
      // w0 becomes the length of the part already rotated, so the second rotation works on the
      // right vector: 3 and 4 give 5.
      w0 = cs * w0 - sn * w[r];
    }
    HessenbergByRotations(lo, hi, false);
  }

  void TwoByTwo(int32_t lo, int32_t hi) {
    const double p = a(lo, lo), q = a(hi, hi), bc = a(lo, hi) * a(hi, lo);
    const double m = 0.5 * (p + q);
    // A quarter of the discriminant. For p = q = 2 and bc = 1, d = 1 and r = 1, so big = 3 and
    // other = (4 - 1) / 3 = 1. For p = q = 1 and bc = -4, d = -4 and r = 2, giving 1 + 2i and 1 -
    // 2i.
    const double d = bc + 0.25 * (p - q) * (p - q);
    const double r = std::sqrt(std::fabs(d));
    if (d >= 0.0) {
      // the larger one first; the other from the determinant where m and r cancel
      const double big = m >= 0.0 ? m + r : m - r;
      const double other = big != 0.0 ? (p * q - bc) / big : 0.0;
      Set(lo, std::max(big, other), 0.0);
      Set(hi, std::min(big, other), 0.0);
    } else {
      // The member with positive imaginary part goes first; ComputeComplexEigenvectors relies on
      // this order to recognise a pair.
      Set(lo, m, r);
      Set(hi, m, -r);
    }
    found += 2;
  }

  void Set(int32_t i, double re, double im) {
    // The slot is the row where the value split off, so the recursive calls write to separate
    // slots and the result is not sorted.
    ev.Re[static_cast<size_t>(i - 1)] = re;
    ev.Im[static_cast<size_t>(i - 1)] = im;
  }

  // the eigenvalues of rows low..high, splitting where a subdiagonal vanishes
  void QRSolveBlock(int32_t low, int32_t high) {
    // The part below a split is solved by recursion and the part above by another turn of this
    // loop. With rows 1..5 split at 3, the recursion takes 4..5 and the loop goes on with 1..3.
    while (true) {
      if (progress) {
        EigPosition(progress, found, n);
        EigProcessMessages(progress);
      }
      if (LinearAnalysisInterrupted) return;
      if (high < low) return;
      if (high == low) {
        Set(low, a(low, low), 0.0);
        ++found;
        return;
      }
      if (high == low + 1) return TwoByTwo(low, high);
      int32_t count = 0;
      int32_t split = -1;
      while (split < 0) {
        // the last vanishing subdiagonal of the block: the block below it is the smaller part
        double smallest = 1e300;
        int32_t smallestAt = low;
        for (int32_t i = high - 1; i >= low; --i) {
          const double sub = std::fabs(a(i + 1, i));
          double scale = std::fabs(a(i, i)) + std::fabs(a(i + 1, i + 1));
          // Two zero diagonals would make the relative test meaningless, so the subdiagonal is
          // then judged on its absolute size.
          if (scale == 0.0) scale = 1.0;
          // A subdiagonal that is not finite counts as vanished; otherwise the block would keep
          // iterating on values that cannot converge.
          if (sub <= 1e-14 * scale || !std::isfinite(sub)) {
            split = i;
            break;
          }
          if (sub / scale < smallest) {
            smallest = sub / scale;
            smallestAt = i;
          }
        }
        if (split >= 0) break;
        // After 1000 steps the block is cut at its relatively smallest subdiagonal, which ends the
        // loop at the price of accuracy.
        if (count >= 1000) {
          split = smallestAt;
          break;
        }
        ++count;
        // count was just raised, so the exceptional shifts come at steps 10, 21, 32 and so on, to
        // break a cycle that the ordinary shifts cannot leave.
        DoubleShiftQRStep(low, high, count % 11 == 10);
        if (LinearAnalysisInterrupted) return;
      }
      a(split + 1, split) = 0.0;
      QRSolveBlock(split + 1, high);
      if (LinearAnalysisInterrupted) return;
      high = split;
    }
  }

  int32_t n;
  TEigRows a;
  TEigenvalues& ev;
  const TAnalysisProgress* progress;
  // Eigenvalues found so far, used only for the progress position.
  int32_t found = 0;
};

// the elimination with complete pivoting of an n x n matrix B (rows of T): the
// rank, the column order; B becomes upper triangular in that order
template <class T>
int32_t EliminateFullPivoting(std::vector<std::vector<T>>& B, std::vector<int32_t>& columns, double tolerance,
                              double reference, int32_t multiplicity) {
  const int32_t n = static_cast<int32_t>(B.size());
  columns.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) columns[static_cast<size_t>(i)] = i;
  for (int32_t k = 0; k < n; ++k) {
    int32_t pr = k, pc = k;
    // Starts below any magnitude, so a remainder of zeros still selects its first entry with pivot
    // 0.
    double pivot = -1.0;
    for (int32_t i = k; i < n; ++i)
      for (int32_t j = k; j < n; ++j) {
        const double v = std::abs(B[static_cast<size_t>(i)][static_cast<size_t>(j)]);
        if (v > pivot) {
          pivot = v;
          pr = i;
          pc = j;
        }
      }
    bool becameReference = false;
    // The reference is the largest pivot so far or the caller's value if that is larger. When it
    // started at 0, the first nonzero pivot becomes its own reference and could not look small by
    // comparison, so the test below also measures it against the bare tolerance.
    if (reference == 0.0 || pivot > reference) {
      becameReference = reference == 0.0;
      reference = std::max(reference, pivot);
    }
    // The rank may drop only in the last multiplicity steps, so the null space is no larger than
    // the group of equal eigenvalues. With n = 5 and multiplicity 2 the first test is at k = 3,
    // and the result is 3, 4 or 5.
    if (k >= n - multiplicity &&
        (pivot == 0.0 || pivot <= tolerance * reference || (becameReference && pivot <= tolerance)))
      return k;
    std::swap(B[static_cast<size_t>(k)], B[static_cast<size_t>(pr)]);
    if (pc != k) {
      // Whole columns are swapped, finished rows included, so that the upper triangle matches the
      // recorded column order.
      for (auto& row : B) std::swap(row[static_cast<size_t>(k)], row[static_cast<size_t>(pc)]);
      std::swap(columns[static_cast<size_t>(k)], columns[static_cast<size_t>(pc)]);
    }
    const std::vector<T>& rk = B[static_cast<size_t>(k)];
    const T d = rk[static_cast<size_t>(k)];
    for (int32_t i = k + 1; i < n; ++i) {
      std::vector<T>& ri = B[static_cast<size_t>(i)];
      const T f = ri[static_cast<size_t>(k)] / d;
      if (f == T(0)) continue;
      ri[static_cast<size_t>(k)] = T(0);
      for (int32_t j = k + 1; j < n; ++j) ri[static_cast<size_t>(j)] -= f * rk[static_cast<size_t>(j)];
    }
  }
  return n;
}

// the null vectors of the eliminated matrix: a free unknown set to 1 in turn
template <class T>
std::vector<std::vector<T>> NullVectorsBackSubstitution(const std::vector<std::vector<T>>& B,
                                                        const std::vector<int32_t>& columns, int32_t rank,
                                                        int32_t count) {
  const int32_t n = static_cast<int32_t>(B.size());
  std::vector<std::vector<T>> out;
  // Unknowns from rank on are free. With rows (2, 4) and (0, 0) and rank 1, x = (-4 / 2, 1) = (-2,
  // 1), which is scaled to (1, -0.5) at the end.
  for (int32_t f = rank; f < n && static_cast<int32_t>(out.size()) < count; ++f) {
    std::vector<T> x(static_cast<size_t>(n), T(0));
    x[static_cast<size_t>(f)] = T(1);
    for (int32_t i = rank - 1; i >= 0; --i) {
      T s = T(0);
      // The sum runs to n rather than to rank, because the free unknown enters through the columns
      // beyond the rank.
      for (int32_t j = i + 1; j < n; ++j) s += B[static_cast<size_t>(i)][static_cast<size_t>(j)] * x[static_cast<size_t>(j)];
      x[static_cast<size_t>(i)] = -s / B[static_cast<size_t>(i)][static_cast<size_t>(i)];
    }
    // back to the order of the unknowns
    std::vector<T> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(columns[static_cast<size_t>(i)])] = x[static_cast<size_t>(i)];
    // the entry of largest magnitude becomes 1
    size_t big = 0;
    for (size_t i = 1; i < v.size(); ++i)
      if (std::abs(v[i]) > std::abs(v[big])) big = i;
    if (std::abs(v[big]) > 0.0) {
      // Copied before the loop, since v[big] itself is divided on the way. For complex vectors the
      // division also fixes the phase.
      const T s = v[big];
      for (T& e : v) e /= s;
    }
    out.push_back(std::move(v));
  }
  return out;
}

double Modulus(double re, double im) { return std::hypot(re, im); }

}  // namespace

void ComputeEigenvalues(int32_t n, double** A, TEigenvalues& Eigenvalues, const TAnalysisProgress* Progress) {
  // The arrays only grow; entries beyond n keep their old contents.
  if (static_cast<int32_t>(Eigenvalues.Re.size()) < n) Eigenvalues.Re.resize(static_cast<size_t>(std::max(n, 0)), 0.0);
  if (static_cast<int32_t>(Eigenvalues.Im.size()) < n) Eigenvalues.Im.resize(static_cast<size_t>(std::max(n, 0)), 0.0);
  if (n < 1) return;
  if (Progress) {
    EigSubProcess(Progress, "Computation of Hessenberg form");
    EigProcessText(Progress, "Eigenvalue problem");
    EigPosition(Progress, 0, n);
  }
  TGeneralEigenSolver solver(n, A, Eigenvalues, Progress);
  // Must come before QRSolveBlock, which looks only at the diagonal and the entries next to it
  // when it tests for splits.
  solver.HessenbergByRotations(1, n, true);
  if (Progress) {
    EigPosition(Progress, 0, n);
    EigSubProcess(Progress, "Computation of eigenvalues");
  }
  solver.QRSolveBlock(1, n);
}

// Needs the matrix as it was before ComputeEigenvalues, and reorders the eigenvalues so that equal
// ones are adjacent. Returns 0 on success, 1 when a group yields no usable null space, 2 when a
// complex group has fewer independent vectors than its size, and 3 when interrupted. Vectors of
// groups finished before a nonzero return stay filled in.
int32_t ComputeComplexEigenvectors(int32_t n, double* const* A, TEigenvalues& Eigenvalues,
                                   std::vector<std::vector<double>>& Vectors, std::vector<int32_t>& Kinds,
                                   const TAnalysisProgress* Progress) {
  const size_t N = static_cast<size_t>(std::max(n, 0));
  Kinds.assign(N, 0);
  Vectors.assign(N, std::vector<double>(N, 0.0));
  if (n < 1) return 0;
  std::vector<double>& re = Eigenvalues.Re;
  std::vector<double>& im = Eigenvalues.Im;
  // ClassifyEigenvalues: nearly real pairs become real; equal eigenvalues side by side
  for (size_t i = 0; i + 1 < N; ++i)
    if (im[i] > 0.0 && std::fabs(im[i]) < 1e-6 * std::fabs(re[i])) im[i] = im[i + 1] = 0.0;
  // One run of equal eigenvalues. size counts a conjugate pair once, so a complex group covers 2 *
  // size slots from first on.
  struct TGroup {
    size_t first;
    int32_t size;
    bool complex;
  };
  std::vector<TGroup> groups;
  int32_t g = 0;
  for (size_t i = 0; i < N;) {
    const bool complex = im[i] != 0.0 && i + 1 < N;
    const size_t width = complex ? 2 : 1;
    ++g;
    // A group has one number, negated for the conjugate partner. The values 5, 2 + 3i, 2 - 3i, 5
    // become 5, 5, 2 + 3i, 2 - 3i with kinds 1, 1, 2, -2.
    Kinds[i] = g;
    if (complex) Kinds[i + 1] = -g;
    size_t end = i + width;
    const double mod = Modulus(re[i], im[i]);
    for (size_t j = end; j < N;) {
      const bool cj = im[j] != 0.0 && j + 1 < N;
      const size_t wj = cj ? 2 : 1;
      const double dist = std::fabs(re[j] - re[i]) + std::fabs(std::fabs(im[j]) - std::fabs(im[i]));
      const double mj = Modulus(re[j], im[j]);
      // The distance is relative to the modulus of the group's first member, but absolute when
      // that is 0 or the candidate's modulus is below 1, where a relative limit would be too
      // strict.
      const bool close = (mod == 0.0 || mj < 1.0) ? dist < 1e-6 : dist < 1e-6 * mod;
      if (cj == complex && close && (!cj || im[j] > 0.0)) {
        // moved next to its group with its partner
        for (size_t w = 0; w < wj; ++w) {
          // Rotating moves one value to the end of the group and shifts those in between by one
          // place, so their order and their pairing survive.
          std::rotate(re.begin() + static_cast<long>(end), re.begin() + static_cast<long>(j + w),
                      re.begin() + static_cast<long>(j + w + 1));
          std::rotate(im.begin() + static_cast<long>(end), im.begin() + static_cast<long>(j + w),
                      im.begin() + static_cast<long>(j + w + 1));
          // Kinds from end on are still 0 at this point, so inserting one and dropping the last
          // keeps the length at N.
          Kinds.insert(Kinds.begin() + static_cast<long>(end), 0);
          Kinds.pop_back();
          Kinds[end] = w == 0 ? g : -g;
          ++end;
        }
        j += wj;
      } else {
        j += wj;
      }
    }
    groups.push_back({i, static_cast<int32_t>((end - i) / width), complex});
    i = end;
  }
  // the eigenvectors of each group
  for (const TGroup& group : groups) {
    EigProcessMessages(Progress);
    if (LinearAnalysisInterrupted) return 3;
    const size_t first = group.first;
    const int32_t k = group.size;
    const size_t width = group.complex ? 2 : 1;
    std::vector<int32_t> columns;
    if (!group.complex) {
      const double lambda = re[first];
      std::vector<std::vector<double>> B(N, std::vector<double>(N));
      for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j) B[i][j] = A[i][j] - (i == j ? lambda : 0.0);
      // The magnitude of lambda is the starting reference, so pivots are judged against the
      // eigenvalue even if the matrix entries left after the shift are small.
      const int32_t rank = EliminateFullPivoting(B, columns, 1e-8, std::fabs(lambda), k);
      const int32_t d = n - rank;
      if (d == 0 || d > k) return 1;
      const auto vectors = NullVectorsBackSubstitution(B, columns, rank, d);
      // When a multiple eigenvalue has fewer independent vectors than its multiplicity, they are
      // repeated in turn. With k = 3 and d = 2 the rows get vectors 0, 1, 0.
      for (int32_t q = 0; q < k; ++q) Vectors[first + static_cast<size_t>(q)] = vectors[static_cast<size_t>(q % d)];
    } else {
      const std::complex<double> lambda(re[first], im[first]);
      std::vector<std::vector<std::complex<double>>> B(N, std::vector<std::complex<double>>(N));
      for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j) B[i][j] = A[i][j] - (i == j ? lambda : 0.0);
      const int32_t rank = EliminateFullPivoting(B, columns, 1e-7, 0.0, k);
      const int32_t d = std::min(n - rank, k);
      if (d == 0) return 1;
      const auto vectors = NullVectorsBackSubstitution(B, columns, rank, d);
      for (int32_t q = 0; q < k; ++q) {
        const auto& v = vectors[static_cast<size_t>(q % d)];
        // The pair shares two rows: the real part, then the imaginary part, of the vector for the
        // eigenvalue with positive imaginary part. The partner's vector is its conjugate and is
        // not stored.
        std::vector<double>& r1 = Vectors[first + width * static_cast<size_t>(q)];
        std::vector<double>& r2 = Vectors[first + width * static_cast<size_t>(q) + 1];
        for (size_t i = 0; i < N; ++i) {
          r1[i] = v[i].real();
          r2[i] = v[i].imag();
        }
      }
      // Tested after storing, so the rows are filled with repeats even when 2 is returned.
      if (d < k) return 2;
    }
  }
  return 0;
}

// Divides by the signed entry of largest magnitude, so that entry becomes exactly 1, and returns
// its 1-based position: (1, -4, 2) becomes (-0.25, 1, -0.5) and gives 2. The first of equal
// magnitudes wins, and 0 means there was nothing to scale by.
int32_t NormalizeByLargest(int32_t n, double* x) {
  if (n < 1) return 0;
  int32_t at = 0;
  double largest = 0.0;
  for (int32_t j = 1; j <= n; ++j)
    if (std::fabs(x[j - 1]) > largest) {
      largest = std::fabs(x[j - 1]);
      at = j;
    }
  // a vector of zeros stays as it is
  if (at == 0) return 0;
  const double s = x[at - 1];
  for (int32_t j = 0; j < n; ++j) x[j] /= s;
  return at;
}

// ---------------------------------------------------------------- symmetric matrices

namespace {

// One plane rotation of the tridiagonal reduction: the two 1-based rows with its sine and cosine,
// kept so that the modes can be carried back later.
struct QRTransformRec {
  int32_t _i, _j;
  double _s, _c;
};
using TQRRansformArray = std::vector<QRTransformRec>;

// the eigenvalues of the symmetric tridiagonal matrix (d, e: e[j] between j and
// j + 1, e sized n with a trailing 0) by implicit QL steps with Wilkinson's shift;
// a block that will not split within 30 n steps keeps its last values
void TridiagonalEigenvalues(std::vector<double>& d, std::vector<double>& e) {
  const int32_t n = static_cast<int32_t>(d.size());
  const int32_t limit = 30 * std::max(n, 1);
  for (int32_t l = 0; l < n; ++l) {
    int32_t iter = 0, m = l;
    do {
      for (m = l; m < n - 1; ++m) {
        const double dd = std::fabs(d[static_cast<size_t>(m)]) + std::fabs(d[static_cast<size_t>(m + 1)]);
        // m stops at the first negligible coupling, so rows l..m form a block of their own; one
        // that is not finite also counts as a split.
        if (std::fabs(e[static_cast<size_t>(m)]) <= 1e-16 * dd || !std::isfinite(e[static_cast<size_t>(m)])) break;
      }
      // Row l has come loose, so d[l] is an eigenvalue.
      if (m == l) break;
      if (iter++ == limit) break;
      double g = (d[static_cast<size_t>(l + 1)] - d[static_cast<size_t>(l)]) / (2.0 * e[static_cast<size_t>(l)]);
      double r = std::hypot(g, 1.0);
      // g is d[m] minus the shift. Giving r the sign of g makes the denominator add two terms of
      // the same sign, so it cannot cancel to 0.
      g = d[static_cast<size_t>(m)] - d[static_cast<size_t>(l)] + e[static_cast<size_t>(l)] / (g + std::copysign(r, g));
      double s = 1.0, c = 1.0, p = 0.0;
      int32_t i = m - 1;
      bool early = false;
      for (; i >= l; --i) {
        const double f = s * e[static_cast<size_t>(i)], b = c * e[static_cast<size_t>(i)];
        r = std::hypot(f, g);
        e[static_cast<size_t>(i + 1)] = r;
        // A zero radius means the block has come apart in mid-sweep: the pending correction p is
        // taken off, and the search for a split starts again with the same l.
        if (r == 0.0) {
          d[static_cast<size_t>(i + 1)] -= p;
          e[static_cast<size_t>(m)] = 0.0;
          early = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[static_cast<size_t>(i + 1)] - p;
        r = (d[static_cast<size_t>(i)] - g) * s + 2.0 * c * b;
        p = s * r;
        d[static_cast<size_t>(i + 1)] = g + p;
        g = c * r - b;
      }
      if (early) continue;
      d[static_cast<size_t>(l)] -= p;
      e[static_cast<size_t>(l)] = g;
      e[static_cast<size_t>(m)] = 0.0;
    } while (m != l);
  }
}

double VecDotN(int32_t n, const double* x, const double* y) {
  double s = 0.0;
  for (int32_t j = 0; j < n; ++j) s += x[j] * y[j];
  return s;
}

// Removes from x its components along the k modes before mode i. The coefficients all come from
// the same x before anything is subtracted, and they are divided by mm because modes are scaled to
// a largest entry of 1, not to unit length. With i = 4 and k = 2 these are modes 3 and 2.
void OrthogonalizeInGroup(int32_t n, double* x, std::vector<std::vector<double>>& Modes, int32_t i, int32_t k) {
  std::vector<double> c(static_cast<size_t>(k) + 1, 0.0);
  for (int32_t q = 1; q <= k; ++q) {
    const double* m = Modes[static_cast<size_t>(i - q - 1)].data();
    const double mm = VecDotN(n, m, m);
    c[static_cast<size_t>(q)] = mm > 0.0 ? VecDotN(n, x, m) / mm : 0.0;
  }
  for (int32_t q = 1; q <= k; ++q) {
    const double* m = Modes[static_cast<size_t>(i - q - 1)].data();
    for (int32_t j = 0; j < n; ++j) x[j] -= c[static_cast<size_t>(q)] * m[j];
  }
  NormalizeByLargest(n, x);
}

std::string NumberText(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

void ReportModeFailure(bool report, int32_t i, double lambda, double error) {
  if (!report) return;
  AppMessageDlg("Cannot compute the eigenvector " + std::to_string(i) + ", Frequency=" + NumberText(lambda) +
                    " Error = " + NumberText(error),
                mtInformation, mbOK);
}

// stage 4: the modes by inverse iteration on the tridiagonal matrix
void ComputeEigenvectors(int32_t n, const std::vector<double>& d, const std::vector<double>& e,
                         const std::vector<double>& lambda, const std::vector<int32_t>& groups,
                         std::vector<std::vector<double>>& Modes, int32_t ModeCount, bool ReportFailures) {
  if (n == 0) return;
  if (n == 1) {
    Modes[0][0] = 1.0;
    return;
  }
  auto D = [&](int32_t j) { return d[static_cast<size_t>(j - 1)]; };
  auto E = [&](int32_t j) { return e[static_cast<size_t>(j - 1)]; };
  // u and l hold the pivots and multipliers of L D L^T for the tridiagonal matrix minus li, both
  // 1-based.
  std::vector<double> u(static_cast<size_t>(n) + 1), l(static_cast<size_t>(n) + 1), copy(static_cast<size_t>(n));
  std::vector<int32_t> used;
  int32_t i = 1;
  while (i <= ModeCount) {
    // The first slot of a group holds its size and the others 0. A group that starts within
    // ModeCount is completed even beyond it, so Modes must have room for n vectors.
    const int32_t m = groups[static_cast<size_t>(i - 1)];
    if (m == 0) {
      ++i;
      continue;
    }
    const int32_t groupStart = i;
    // k counts the modes accepted in this group and retry the starts made for it; used lists start
    // positions already taken, so that equal eigenvalues do not lead to the same vector again.
    int32_t k = 0, retry = -1, p = 1;
    used.clear();
    bool nextGroup = false;
    while (!nextGroup) {
      double* x = Modes[static_cast<size_t>(i - 1)].data();
      std::fill_n(x, n, 0.0);
      ++retry;
      const double li = lambda[static_cast<size_t>(i - 1)];
      u[1] = D(1) - li;
      for (int32_t j = 1; j <= n - 1; ++j) {
        // With diagonal (2, 2), coupling 1 and li = 1: u1 = 1, l1 = 1 and u2 = 2 - 1 - 1 = 0. The
        // zero pivot picks p = 2, and the start (-1, 1), scaled to (1, -1), is already the mode.
        l[static_cast<size_t>(j)] = u[static_cast<size_t>(j)] != 0.0 ? E(j) / u[static_cast<size_t>(j)] : 0.0;
        u[static_cast<size_t>(j + 1)] = D(j + 1) - li - u[static_cast<size_t>(j)] * l[static_cast<size_t>(j)] * l[static_cast<size_t>(j)];
      }
      double smallest = 1e100;
      for (int32_t j = 1; j <= n; ++j)
        if (std::fabs(u[static_cast<size_t>(j)]) < smallest && std::find(used.begin(), used.end(), j) == used.end()) {
          smallest = std::fabs(u[static_cast<size_t>(j)]);
          p = j;
        }
      x[p - 1] = 1.0;
      for (int32_t j = n - 1; j >= 1; --j) x[j - 1] -= l[static_cast<size_t>(j)] * x[j];
      int32_t q = NormalizeByLargest(n, x);
      if (k > 0) OrthogonalizeInGroup(n, x, Modes, i, k);
      double change = 1.0;
      int32_t steps = 0;
      // At least n / 80 steps are made, which is none below n = 80; further ones follow while the
      // vector still changes moderately, up to 10.
      while (steps < n / 80 || (change > 0.0 && change < 1.5 && steps < 10)) {
        std::copy_n(x, n, copy.begin());
        for (int32_t j = 1; j <= n - 1; ++j) x[j] -= l[static_cast<size_t>(j)] * x[j - 1];
        for (int32_t j = 1; j <= n; ++j) {
          const double uj = u[static_cast<size_t>(j)];
          // An exact zero pivot at the start position becomes a huge entry, which dominates after
          // scaling as a true singular solve would; at other positions it gives 0.
          x[j - 1] = uj != 0.0 ? x[j - 1] / uj : (j == p ? 1e30 : 0.0);
        }
        for (int32_t j = n - 1; j >= 1; --j) x[j - 1] -= l[static_cast<size_t>(j)] * x[j];
        q = NormalizeByLargest(n, x);
        if (k > 0) OrthogonalizeInGroup(n, x, Modes, i, k);
        change = 0.0;
        for (int32_t j = 0; j < n; ++j) change = std::max(change, std::fabs(x[j] - copy[static_cast<size_t>(j)]));
        ++steps;
      }
      // the check: the Rayleigh-like ratio at the largest entry
      double error = 1e300;
      // q is 0 for a vector without a usable entry, and the error then stays huge and forces a new
      // start.
      if (q >= 1) {
        double y = D(q) * x[q - 1];
        if (q > 1) y += E(q - 1) * x[q - 2];
        if (q < n) y += E(q) * x[q];
        error = std::fabs(li - y / x[q - 1]);
        if (std::fabs(li) > 1.0) error /= std::fabs(li);
      }
      // Written as a negation so that an error that is not a number also counts as a failure. The
      // same mode is tried again from another position, and when the starts run out the rest of
      // the group is skipped.
      if (!(error <= 1e-9)) {
        if (retry < n) {
          used.push_back(p);
          continue;
        }
        ReportModeFailure(ReportFailures, i, li, error);
        i = groupStart + m;
        nextGroup = true;
        continue;
      }
      // Modes of one group should be orthogonal. A product above 1 with the previous mode is taken
      // as the same vector again, and another start is tried while retry is at most 60; after that
      // the vector is reported but kept.
      if (k > 0 && std::fabs(VecDotN(n, x, Modes[static_cast<size_t>(i - 2)].data())) > 1.0) {
        used.push_back(p);
        if (retry <= 60) continue;
        ReportModeFailure(ReportFailures, i, li, error);
      }
      ++k;
      if (k >= m) {
        i = groupStart + m;
        nextGroup = true;
        continue;
      }
      // p and the retry count carry over to the next mode of the group, which therefore starts
      // from a different position.
      used.push_back(p);
      ++i;
      if (retry > 60) {
        ReportModeFailure(ReportFailures, i, lambda[static_cast<size_t>(i - 1)], error);
        i = groupStart + m;
        nextGroup = true;
      }
    }
  }
}

}  // namespace

// Reads only the lower triangle of A and overwrites the whole matrix. Eigenvalues come back in
// ascending order, and the scaled modes match that order. A ModeCount outside 0..n means all
// modes, and without ComputeModes the call ends after the grouping.
void SolveNaturalFrequencies(int32_t n, std::vector<double>& Eigenvalues, double** A,
                             std::vector<std::vector<double>>& Modes, bool ComputeModes, bool ReportFailures,
                             int32_t ModeCount, const TAnalysisProgress* Progress) {
  const size_t N = static_cast<size_t>(std::max(n, 0));
  Eigenvalues.assign(N, 0.0);
  if (ModeCount < 0 || ModeCount > n) ModeCount = n;
  if (ComputeModes && Modes.size() < N) Modes.resize(N);
  if (ComputeModes)
    for (auto& m : Modes)
      if (m.size() < N) m.resize(N, 0.0);
  if (n < 1) return;
  TEigRows a{A};
  // the full symmetric matrix from the lower triangle
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = i + 1; j <= n; ++j) a(i, j) = a(j, i);
  // stage 1: tridiagonal form by plane rotations
  if (Progress) {
    EigSubProcess(Progress, "Computation of Hessenberg form");
    EigProcessText(Progress, "Natural frequencies and modes problem");
    EigPosition(Progress, 0, n);
  }
  TQRRansformArray rotations;
  for (int32_t k = 1; k <= n - 2; ++k) {
    if (Progress) {
      EigPosition(Progress, k, n);
      EigProcessMessages(Progress);
    }
    for (int32_t j = k + 2; j <= n; ++j) {
      const double x = a(j, k);
      if (std::fabs(x) <= 1e-19) continue;
      const double y = a(k + 1, k);
      const double r = std::hypot(y, x);
      const double s = -x / r, c = y / r;
      // Recorded in the order applied, and only when modes are wanted, since up to (n - 1)(n - 2)
      // / 2 rotations can pile up.
      if (ComputeModes) rotations.push_back({j, k + 1, s, c});
      double* r1 = A[k];
      double* r2 = A[j - 1];
      for (int32_t m = k; m <= n; ++m) {
        const double u = r1[m - 1], v = r2[m - 1];
        r1[m - 1] = c * u - s * v;
        r2[m - 1] = s * u + c * v;
      }
      // The same rotation on the columns keeps the matrix symmetric and its eigenvalues unchanged.
      // Rows before k are finished and hold zeros in both columns.
      for (int32_t m = k; m <= n; ++m) {
        double* row = A[m - 1];
        const double u = row[k], v = row[j - 1];
        row[k] = c * u - s * v;
        row[j - 1] = s * u + c * v;
      }
      a(j, k) = a(k, j) = 0.0;
    }
  }
  std::vector<double> d(N), e(N, 0.0);
  for (int32_t j = 1; j <= n; ++j) d[static_cast<size_t>(j - 1)] = a(j, j);
  for (int32_t j = 1; j < n; ++j) e[static_cast<size_t>(j - 1)] = a(j + 1, j);
  if (Progress) {
    EigPosition(Progress, 0, n);
    EigSubProcess(Progress, "Computation of Frequencies");
  }
  // stage 2: the eigenvalues
  std::vector<double> dd = d, ee = e;
  TridiagonalEigenvalues(dd, ee);
  Eigenvalues = dd;
  // stage 3: ascending, equal ones grouped
  std::sort(Eigenvalues.begin(), Eigenvalues.end());
  std::vector<int32_t> groups(N, 0);
  for (size_t i = 0; i < N;) {
    // Distances are measured from the first of the group, not from the neighbour, so a chain of
    // close values cannot grow without limit: 1, 1 + 3e-8 and 1 + 6e-8 give sizes 2, 0, 1.
    size_t g = 1;
    while (i + g < N && std::fabs(Eigenvalues[i] - Eigenvalues[i + g]) < 5e-8) groups[i + g++] = 0;
    groups[i] = static_cast<int32_t>(g);
    i += g;
  }
  if (!ComputeModes) return;
  // stage 4: the modes, then back through the rotations
  if (Progress) {
    EigSubProcess(Progress, "Computation of modes");
    EigProcessText(Progress, "Natural frequencies and modes problem");
    EigPosition(Progress, 0, ModeCount);
    EigProcessMessages(Progress);
  }
  ComputeEigenvectors(n, d, e, Eigenvalues, groups, Modes, ModeCount, ReportFailures);
  for (int32_t mode = 1; mode <= ModeCount; ++mode) {
    if (Progress) {
      EigPosition(Progress, mode, ModeCount);
      EigProcessMessages(Progress);
    }
    double* x = Modes[static_cast<size_t>(mode - 1)].data();
    // The modes belong to the tridiagonal matrix, so the inverse rotations are applied, the last
    // one first. Only the first ModeCount modes are carried back.
    for (auto r = rotations.rbegin(); r != rotations.rend(); ++r) {
      // The old value is needed for both updates, so it is saved before the first overwrites it.
      const double t = x[r->_j - 1];
      x[r->_j - 1] = t * r->_c + x[r->_i - 1] * r->_s;
      x[r->_i - 1] = -t * r->_s + x[r->_i - 1] * r->_c;
    }
    // The rotations change which entry is largest, so the scaling has to be done again.
    NormalizeByLargest(n, x);
  }
}

}  // namespace qw
