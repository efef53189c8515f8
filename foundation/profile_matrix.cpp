/*
 * Allocates and frees 1-based vectors and matrices whose rows each store one contiguous span of
 * columns, and solves linear and nonlinear systems on them. Allocated blocks are entered in a
 * mutex-guarded set, and the free routines take them out of it before they delete.
 * SolveLinearSystem checks sizes and profiles, then runs signed Cholesky for symmetric storage or
 * Gaussian elimination otherwise; the solution replaces the right-hand side. NewtonSystemSolve
 * uses all of these: it allocates its work storage, solves for each step and puts the exchanged
 * Jacobian rows back. Bad arguments raise EQWError, while a singular system is reported by the
 * return value.
 */
#include "foundation/profile_matrix.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/qw_exception.h"

namespace qw {

struct TMatrixAccess {
  template <class T>
  static TVectPtr<T> MakeVect(T* p, int32_t n) {
    return TVectPtr<T>(p, n);
  }
  static MatrRPtr MakeMatr(TMatrRow* rows, int32_t n, int32_t cols) {
    MatrRPtr a;
    a.rows_ = rows;
    a.n_ = n;
    a.cols_ = cols;
    return a;
  }
  static TMatrRow* Rows(const MatrRPtr& a) { return a.rows_; }
};

namespace {

// ---- blocks handed out by the allocation routines ----

std::mutex& LiveMutex() {
  // A local static is built on first use, so an allocation made while other static objects are
  // still being constructed finds it ready.
  static std::mutex m;
  return m;
}
std::unordered_set<const void*>& LiveBlocks() {
  static std::unordered_set<const void*> s;
  return s;
}
void Register(const void* p) {
  std::lock_guard<std::mutex> lock(LiveMutex());
  LiveBlocks().insert(p);
}
bool Unregister(const void* p) {
  // Test and removal happen under one lock, so of two threads releasing the same block only one
  // gets true.
  std::lock_guard<std::mutex> lock(LiveMutex());
  return LiveBlocks().erase(p) == 1;
}

[[noreturn]] void Fail(const char* routine, const std::string& what) {
  throw EQWError(std::string(routine) + ": " + what);
}

std::string Str(long long v) { return std::to_string(v); }

template <class T>
T* NewBlock(const char* routine, int64_t n) {
  try {
    // The trailing () value-initialises the block, so numbers start at 0 and callers set only the
    // entries that differ.
    return new T[static_cast<size_t>(n)]();
  } catch (const std::bad_alloc&) {
    Fail(routine, "cannot allocate " + Str(n) + " elements");
  }
}

template <class T>
void AllocVectorT(const char* routine, TVectPtr<T>& V, int32_t N, const T* Init) {
  // The handle owns nothing: a block V still refers to is not freed here, and for N < 1 V simply
  // stays empty.
  V = {};
  if (N < 1) return;
  T* p = NewBlock<T>(routine, N);
  if (Init) std::copy(Init, Init + N, p);
  Register(p);
  V = TMatrixAccess::MakeVect(p, N);
}

template <class T>
void FreeVectorT(const char* routine, TVectPtr<T>& V, int32_t N) {
  if (!V) return;
  if (N != V.Size()) Fail(routine, "the vector has " + Str(V.Size()) + " elements, not " + Str(N));
  // Must come before the delete. Clearing V leaves other copies of the handle pointing at the
  // block, and a second release through such a copy stops here unless the address has been handed
  // out again.
  if (!Unregister(V.Data())) Fail(routine, "the vector is not allocated (released twice?)");
  delete[] V.Data();
  V = {};
}

void FreeRows(TMatrRow* rows, int32_t n) {
  // Also used after a half-finished allocation: rows not reached yet have no Data, and delete[]
  // accepts null.
  for (int32_t i = 0; i < n; ++i) delete[] rows[i].Data;
  delete[] rows;
}

// row r to span exactly nb..ne (empty when ne < nb), keeping common columns
void Respan(const char* routine, TMatrRow& r, int32_t nb, int32_t ne) {
  if (ne < nb) {
    delete[] r.Data;
    r.Data = nullptr;
    r.Count = 0;
    r.First = nb;
    return;
  }
  const int32_t cnt = ne - nb + 1;
  // The new block is obtained before the old one is deleted, so a failed allocation leaves the row
  // as it was. Example: going from columns 2..4 to 3..6 copies 3 and 4 into d[0] and d[1] and
  // leaves 5 and 6 at 0.
  double* d = NewBlock<double>(routine, cnt);
  if (r.Count > 0) {
    const int32_t lo = std::max(nb, r.First), hi = std::min(ne, r.Last());
    for (int32_t j = lo; j <= hi; ++j) d[j - nb] = r.Data[j - r.First];
  }
  delete[] r.Data;
  r.Data = d;
  r.First = nb;
  r.Count = cnt;
}

bool SymmetricProfile(const VectIPtr& ProfBeg, const VectIPtr& ProfEnd) {
  // Symmetric storage is recognised by ProfBeg alone or by the same vector given twice; row i then
  // ends at its diagonal, and no end vector is read.
  return ProfBeg && (!ProfEnd || ProfEnd == ProfBeg);
}

// the rows of A must be what the profile vectors say
void CheckProfile(const char* routine, const MatrRPtr& A, int32_t N, const VectIPtr& ProfBeg,
                  const VectIPtr& ProfEnd) {
  const bool sym = SymmetricProfile(ProfBeg, ProfEnd);
  if (ProfBeg.Size() < N || (!sym && ProfEnd.Size() < N))
    Fail(routine, "the profile vectors are shorter than " + Str(N) + " rows");
  for (int32_t i = 1; i <= N; ++i) {
    const TMatrRow& r = A.Row(i);
    const int32_t beg = ProfBeg(i), end = sym ? i : ProfEnd(i);
    // An empty row matches on its count alone, whatever First says. Otherwise beg = 3 and end = 5
    // need First = 3 and Count = 3.
    const bool ok = end < beg ? r.Count == 0 : (r.First == beg && r.Count == end - beg + 1);
    if (!ok) Fail(routine, "the profile of row " + Str(i) + " does not match its storage");
  }
}

// right-hand sides: a vector or the rows of a matrix
struct TRhsView {
  double* vec = nullptr;     // element 1 at vec[0]
  TMatrRow* rows = nullptr;  // row i at rows[i-1], columns 1..nrhs
  int32_t nrhs = 1;
  // Column 1 is element 0 of the result, so rows of a right-hand-side matrix must start at column
  // 1; the matrix overload of SolveLinearSystem checks that.
  double* Row(int32_t i) const { return vec ? vec + (i - 1) : rows[i - 1].Data; }
};

void SwapRhs(const TRhsView& b, int32_t i, int32_t j) {
  double* bi = b.Row(i);
  double* bj = b.Row(j);
  for (int32_t c = 0; c < b.nrhs; ++c) std::swap(bi[c], bj[c]);
}

// ---- signed Cholesky ----

constexpr double kSingularPivot = 1e-21;  // |s| below: singular pivot
// Consistent with kSingularPivot: the smallest accepted pivot, 1e-21, has the root 3.2e-11, which
// is above this limit, so the sweeps drop just the unknowns whose pivot was rejected.
constexpr double kZeroDiagonal = 1e-12;   // |L(i,i)| below: unknown set to 0

bool HasDiagonal(const TMatrRow& r, int32_t i) { return r.Stores(i); }

// row-by-row form of the column sweep: row j takes L(j, i) for its stored
// columns i < j from the finished rows i, then its own pivot
int32_t SignedCholeskyRows(int32_t N, TMatrRow* rows) {
  // Factors A = G*D*G' with D = +1 or -1 and stores the sign of D on the diagonal of G. Example:
  // the rows (-4) and (2, 3) give L(1,1) = -2 and D(1) = -1, then L(2,1) = 2 / -2 = -1, then the
  // pivot 3 + 1 = 4 and L(2,2) = 2. Columns right of the diagonal are not read.
  std::vector<double> D(static_cast<size_t>(N), 1.0);
  std::vector<char> singular(static_cast<size_t>(N), 0);
  bool anyNegative = false, anySingular = false;
  for (int32_t j = 1; j <= N; ++j) {
    TMatrRow& rj = rows[j - 1];
    if (!HasDiagonal(rj, j)) {
      singular[j - 1] = 1;
      anySingular = true;
      continue;
    }
    const int32_t sj = rj.First;
    double* Lj = rj.Data;
    // off-diagonal elements of row j
    for (int32_t i = sj; i < j; ++i) {
      const TMatrRow& ri = rows[i - 1];
      if (singular[i - 1]) {
        // A zero here takes the singular column out of all later sums and avoids dividing by its
        // missing or zero diagonal.
        Lj[i - sj] = 0.0;
        continue;
      }
      const int32_t si = ri.First;
      // Columns before k0 are zero in at least one of the two rows. Example: row 5 from column 2
      // and row 4 from column 3 share only column 3 in the sum for L(5,4).
      const int32_t k0 = std::max(si, sj);
      const double* pi = ri.Data + (k0 - si);
      const double* pj = Lj + (k0 - sj);
      const int32_t len = i - k0;
      double s = Lj[i - sj];
      // While every D is +1 the plain product gives the same result with one multiplication less.
      if (anyNegative) {
        const double* dk = D.data() + (k0 - 1);
        for (int32_t t = 0; t < len; ++t) s -= dk[t] * pi[t] * pj[t];
      } else {
        for (int32_t t = 0; t < len; ++t) s -= pi[t] * pj[t];
      }
      // The diagonal carries the sign of D(i), so this one division takes out both the root and
      // the sign.
      Lj[i - sj] = s / ri.Data[i - si];
    }
    // pivot of row j
    double s = Lj[j - sj];
    for (int32_t k = sj; k < j; ++k) s -= D[k - 1] * Lj[k - sj] * Lj[k - sj];
    // A NaN fails this comparison and is handled as a singular pivot.
    if (std::fabs(s) >= kSingularPivot) {
      if (s > 0) {
        Lj[j - sj] = std::sqrt(s);
      } else {
        Lj[j - sj] = -std::sqrt(-s);
        D[j - 1] = -1.0;
        anyNegative = true;
      }
    } else {
      Lj[j - sj] = 0.0;
      singular[j - 1] = 1;
      anySingular = true;
    }
  }
  return anySingular ? 0 : (anyNegative ? -1 : 1);
}

void SignedCholeskySweeps(int32_t N, TMatrRow* rows, const TRhsView& b) {
  // Solves G*D*G'*x = b in three passes over b. Example: with the factor -2; -1, 2 and b = (-2,
  // 5), forward gives (-1, 2), the sign pass (1, 2), and backward x2 = 1, then x1 = (1 + 1) / 2 =
  // 1.
  const int32_t nr = b.nrhs;
  auto diag = [&](int32_t i) {
    const TMatrRow& r = rows[i - 1];
    return HasDiagonal(r, i) ? r.Data[i - r.First] : 0.0;
  };
  // forward: G*y = b with G the factor of absolute diagonal
  for (int32_t i = 1; i <= N; ++i) {
    const TMatrRow& ri = rows[i - 1];
    double* bi = b.Row(i);
    const double d = std::fabs(diag(i));
    if (!HasDiagonal(ri, i) || d < kZeroDiagonal) {
      for (int32_t c = 0; c < nr; ++c) bi[c] = 0.0;
      continue;
    }
    for (int32_t c = 0; c < nr; ++c) {
      double s = bi[c];
      for (int32_t k = ri.First; k < i; ++k) s -= ri.Data[k - ri.First] * b.Row(k)[c];
      bi[c] = s / d;
    }
  }
  // signs of the diagonal
  for (int32_t i = 1; i <= N; ++i)
    if (diag(i) < 0) {
      double* bi = b.Row(i);
      for (int32_t c = 0; c < nr; ++c) bi[c] = -bi[c];
    }
  // backward: G'*x = D*y
  for (int32_t i = N; i >= 1; --i) {
    const TMatrRow& ri = rows[i - 1];
    double* bi = b.Row(i);
    const double d = std::fabs(diag(i));
    if (!HasDiagonal(ri, i) || d < kZeroDiagonal) {
      for (int32_t c = 0; c < nr; ++c) bi[c] = 0.0;
      continue;
    }
    for (int32_t c = 0; c < nr; ++c) {
      const double x = bi[c] / d;
      bi[c] = x;
      // Row i of G is column i of G', so a finished unknown is subtracted at once from all earlier
      // rows it touches.
      if (x != 0.0)
        for (int32_t k = ri.First; k < i; ++k) b.Row(k)[c] -= ri.Data[k - ri.First] * x;
    }
  }
}

// ---- Gaussian elimination on dense or profile rows ----

bool SolveGeneral(int32_t N, int32_t M, TMatrRow* rows, const TRhsView& b, double Eps,
                  VectIPtr ProfBeg, VectIPtr ProfEnd, int32_t Flags, VectIPtr RowPerm,
                  VectIPtr ColPerm) {
  static const char* routine = "SolveLinearSystem";
  const bool profile = static_cast<bool>(ProfBeg);
  const bool keep = (Flags & slKeepMatrix) != 0;
  const bool rowPiv = !keep && (Flags & slRowPivoting) != 0;
  // column exchanges need rows that store every column
  bool colPiv = !keep && !profile && (Flags & slColPivoting) != 0;
  // A single row that does not store columns 1..M turns column pivoting off without an error.
  for (int32_t i = 0; colPiv && i < N; ++i)
    if (rows[i].First != 1 || rows[i].Count < M) colPiv = false;
  // With more equations than unknowns, the rows after K are reduced but not tested: a true result
  // does not say that they are satisfied.
  const int32_t K = std::min(N, M);
  const int32_t nr = b.nrhs;
  const double eps = std::fabs(Eps);

  // unknowns beyond the equations are zero
  for (int32_t i = N + 1; i <= M; ++i) {
    double* bi = b.Row(i);
    for (int32_t c = 0; c < nr; ++c) bi[c] = 0.0;
  }

  // row ids (original positions) and where they are now
  std::vector<int32_t> posOf(static_cast<size_t>(N) + 1), idAt(static_cast<size_t>(N) + 1);
  // posOf gives the place of a row id, idAt the id at a place. The active list holds ids, so a row
  // exchange only has to update these two.
  for (int32_t i = 0; i <= N; ++i) posOf[i] = idAt[i] = i;
  std::vector<int32_t> colOf;  // column exchanges: original column at each place
  if (colPiv) {
    colOf.resize(static_cast<size_t>(M) + 1);
    for (int32_t j = 0; j <= M; ++j) colOf[j] = j;
  }

  // rows in the order of their first stored column: a row joins the active
  // set at the step of its first column and leaves it as pivot row or when
  // it ends before the current column (elimination never moves a first column)
  std::vector<int32_t> order;
  {
    std::vector<int32_t> count(static_cast<size_t>(K) + 2, 0);
    for (int32_t i = 1; i <= N; ++i)
      if (rows[i - 1].Count > 0 && rows[i - 1].First <= K) ++count[rows[i - 1].First];
    // Counting sort: count[f] becomes the number of rows starting at column f or earlier, and
    // count[f-1] the first slot for rows starting at f. Example: first columns 2, 1, 2 give the
    // order 2, 1, 3.
    for (int32_t f = 1; f <= K + 1; ++f) count[f] += count[f - 1];
    order.resize(static_cast<size_t>(count[K]));
    std::vector<int32_t> at(count.begin(), count.end() - 1);
    for (int32_t i = 1; i <= N; ++i)
      if (rows[i - 1].Count > 0 && rows[i - 1].First <= K) order[at[rows[i - 1].First - 1]++] = i;
  }
  size_t nextInOrder = 0;
  std::vector<int32_t> active, cand;

  double largest = 0.0;
  for (int32_t k = 1; k <= K; ++k) {
    while (nextInOrder < order.size() && rows[posOf[order[nextInOrder]] - 1].First <= k)
      active.push_back(order[nextInOrder++]);
    // positions below k that store column k
    cand.clear();
    size_t keepCount = 0;
    for (size_t t = 0; t < active.size(); ++t) {
      const int32_t id = active[t];
      const int32_t p = posOf[id];
      // A row that ends before column k can leave for good: only rows eliminated in a step receive
      // fill-in, so it never reaches a later column.
      if (p < k || rows[p - 1].Last() < k) continue;  // done, or ended before column k
      active[keepCount++] = id;
      if (p > k) cand.push_back(p);
    }
    active.resize(keepCount);

    // pivot search
    int32_t pr = k, pc = k;
    // Below every absolute value, so if no row stores column k it stays -1 and the test after the
    // search returns false.
    double best = -1.0;
    if (colPiv) {
      for (int32_t q = k; q <= M; ++q) {
        const int32_t last = rowPiv ? N : k;
        for (int32_t p = k; p <= last; ++p) {
          const double v = std::fabs(rows[p - 1].Data[q - 1]);
          if (v > best) best = v, pr = p, pc = q;
        }
      }
    } else {
      if (rows[k - 1].Stores(k)) best = std::fabs(rows[k - 1].Data[k - rows[k - 1].First]);
      if (rowPiv)
        for (const int32_t p : cand) {
          const double v = std::fabs(rows[p - 1].Data[k - rows[p - 1].First]);
          // On a tie the lowest position wins, so the choice does not depend on the order of the
          // candidates.
          if (v > best || (v == best && p < pr)) best = v, pr = p;
        }
    }
    if (!(best > 0.0)) return false;  // zero pivot (or not a number)
    largest = std::max(largest, best);
    // The pivot is judged against the largest one so far. Example: largest 1e3 and best 1e-8 give
    // 1e-11, which fails for Eps = 1e-10. A false return leaves the matrix and right-hand side
    // partly eliminated.
    if (best / largest <= eps) return false;

    // row exchange
    if (pr != k) {
      // Read before the swap, which exchanges whole row records, so spans and data move together
      // without copying elements.
      const bool oldStoresK = rows[k - 1].Stores(k);
      std::swap(rows[k - 1], rows[pr - 1]);
      if (profile) {
        std::swap(ProfBeg(k), ProfBeg(pr));
        std::swap(ProfEnd(k), ProfEnd(pr));
      }
      SwapRhs(b, k, pr);
      if (RowPerm) std::swap(RowPerm(k), RowPerm(pr));
      std::swap(idAt[k], idAt[pr]);
      posOf[idAt[k]] = k;
      posOf[idAt[pr]] = pr;
      // Position pr now holds the former row k. If that row has no column k there is nothing to
      // eliminate, and indexing its column k below would leave its storage.
      if (!colPiv && !oldStoresK) cand.erase(std::find(cand.begin(), cand.end(), pr));
    }
    // column exchange (dense rows)
    if (pc != k) {
      // All N rows take part, finished ones too, so that back substitution finds the columns of
      // every pivot row in the same order.
      for (int32_t i = 0; i < N; ++i) std::swap(rows[i].Data[k - 1], rows[i].Data[pc - 1]);
      std::swap(colOf[k], colOf[pc]);
      if (ColPerm) std::swap(ColPerm(k), ColPerm(pc));
    }
    if (colPiv) {  // dense: every later row
      cand.clear();
      for (int32_t p = k + 1; p <= N; ++p) cand.push_back(p);
    }

    // elimination
    TMatrRow& rk = rows[k - 1];
    const double piv = rk.Data[k - rk.First];
    const int32_t lastK = std::min(rk.Last(), M);
    const double* bk = b.Row(k);
    for (const int32_t p : cand) {
      TMatrRow& ri = rows[p - 1];
      const double l = ri.Data[k - ri.First] / piv;
      if (l == 0.0) continue;
      if (!keep) {
        ri.Data[k - ri.First] = l;
        if (ri.Last() < lastK) {  // fill-in
          // Rows grow only to the right, up to the end of the pivot row. Respan replaces ri.Data,
          // so the pointer a must be taken after it.
          Respan(routine, ri, ri.First, lastK);
          if (profile) ProfEnd(p) = lastK;
        }
        double* a = ri.Data + (k + 1 - ri.First);
        const double* c = rk.Data + (k + 1 - rk.First);
        const int32_t len = lastK - k;
        for (int32_t t = 0; t < len; ++t) a[t] -= l * c[t];
      }
      double* bi = b.Row(p);
      for (int32_t c = 0; c < nr; ++c) bi[c] -= l * bk[c];
    }
  }

  // back substitution, row by row
  for (int32_t k = K; k >= 1; --k) {
    const TMatrRow& rk = rows[k - 1];
    const double piv = rk.Data[k - rk.First];
    // Unknowns beyond K were set to 0 at the start, so their columns add nothing.
    const int32_t lastK = std::min(rk.Last(), K);
    double* bk = b.Row(k);
    for (int32_t c = 0; c < nr; ++c) {
      double s = bk[c];
      for (int32_t j = k + 1; j <= lastK; ++j) s -= rk.Data[j - rk.First] * b.Row(j)[c];
      bk[c] = s / piv;
    }
  }

  // unknowns back into their order before the column exchanges
  if (colPiv) {
    // The value at place j belongs to original column colOf[j]. The copy is needed because writing
    // straight into b would overwrite values not yet moved.
    std::vector<double> x(static_cast<size_t>(M) * nr);
    for (int32_t j = 1; j <= M; ++j)
      for (int32_t c = 0; c < nr; ++c) x[(static_cast<size_t>(j) - 1) * nr + c] = b.Row(j)[c];
    for (int32_t j = 1; j <= M; ++j)
      for (int32_t c = 0; c < nr; ++c)
        b.Row(colOf[j])[c] = x[(static_cast<size_t>(j) - 1) * nr + c];
  }
  return true;
}

bool SolveLinearSystemImpl(int32_t N, const MatrRPtr& A, const TRhsView& b, int32_t bRows,
                           double Eps, VectIPtr ProfBeg, VectIPtr ProfEnd, int32_t Flags,
                           VectIPtr RowPerm, VectIPtr ColPerm, int32_t M) {
  static const char* routine = "SolveLinearSystem";
  if (!A || N < 1) return false;
  if (M < 1) M = N;
  if (A.Rows() < N) Fail(routine, "the matrix has " + Str(A.Rows()) + " rows, not " + Str(N));
  // The unknowns replace the right-hand side, so it needs room for the longer of the two.
  if (bRows < std::max(N, M))
    Fail(routine, "the right-hand side has " + Str(bRows) + " rows, not " + Str(std::max(N, M)));
  if (RowPerm && RowPerm.Size() < N) Fail(routine, "RowPerm is shorter than " + Str(N));
  if (ColPerm && ColPerm.Size() < M) Fail(routine, "ColPerm is shorter than " + Str(M));
  if (!ProfBeg && ProfEnd) Fail(routine, "ProfEnd without ProfBeg");
  if (ProfBeg) CheckProfile(routine, A, N, ProfBeg, ProfEnd);
  // Both start as the identity and follow each exchange: afterwards RowPerm(p) is the original row
  // now at place p. The Cholesky branch leaves them so.
  if (RowPerm)
    for (int32_t i = 1; i <= N; ++i) RowPerm(i) = i;
  if (ColPerm)
    for (int32_t j = 1; j <= M; ++j) ColPerm(j) = j;
  TMatrRow* rows = TMatrixAccess::Rows(A);

  const bool symProfile = SymmetricProfile(ProfBeg, ProfEnd);
  if (symProfile && N != M) Fail(routine, "symmetric storage needs a square matrix");
  if (symProfile || (!ProfBeg && (Flags & slSymmetric) != 0 && N == M)) {
    const int32_t f = SignedCholeskyRows(N, rows);
    // The sweeps run even after a singular factorisation: b then holds a solution with the
    // singular unknowns at 0, though the result is false.
    SignedCholeskySweeps(N, rows, b);
    return f != 0;
  }
  return SolveGeneral(N, M, rows, b, Eps, ProfBeg, ProfEnd, Flags, RowPerm, ColPerm);
}

}  // namespace

// ---- vectors ----

void AllocVector(VectRPtr& V, int32_t N, const double* Init) {
  AllocVectorT("AllocVector", V, N, Init);
}
void AllocVector(VectIPtr& V, int32_t N, const int32_t* Init) {
  AllocVectorT("AllocVector", V, N, Init);
}
void FreeVector(VectRPtr& V, int32_t N) { FreeVectorT("FreeVector", V, N); }
void FreeVector(VectIPtr& V, int32_t N) { FreeVectorT("FreeVector", V, N); }

// ---- dense and triangular matrices ----

void AllocRowMatrix(MatrRPtr& A, int32_t N, int32_t M, double Diag) {
  static const char* routine = "AllocRowMatrix";
  A = {};
  if (N < 1) return;
  // A negative M asks for a lower triangle in which row i stores columns 1..i. Example: N = 3
  // gives rows of 1, 2 and 3 elements and 3 columns.
  const bool lower = M < 0;
  if (M == MaxInt) M = N;
  TMatrRow* rows = NewBlock<TMatrRow>(routine, N);
  try {
    for (int32_t i = 1; i <= N; ++i) {
      const int32_t len = lower ? i : M;
      if (len < 1) continue;
      TMatrRow& r = rows[i - 1];
      r.Data = NewBlock<double>(routine, len);
      r.First = 1;
      r.Count = len;
      if (i <= len) r.Data[i - 1] = Diag;
    }
  } catch (...) {
    FreeRows(rows, N);
    throw;
  }
  // Only the row array is registered, not the data of each row, so rows can be exchanged or
  // respanned later without touching the set.
  Register(rows);
  A = TMatrixAccess::MakeMatr(rows, N, lower ? N : std::max(M, 0));
}

void FreeRowMatrix(MatrRPtr& A, int32_t N) {
  static const char* routine = "FreeRowMatrix";
  if (!A) return;
  if (N != A.Rows()) Fail(routine, "the matrix has " + Str(A.Rows()) + " rows, not " + Str(N));
  TMatrRow* rows = TMatrixAccess::Rows(A);
  if (!Unregister(rows)) Fail(routine, "the matrix is not allocated (released twice?)");
  FreeRows(rows, N);
  A = {};
}

// ---- profile matrices ----

void AllocProfileMatrix(MatrRPtr& A, int32_t N, int32_t NCols, int32_t HalfBand, VectIPtr& ProfBeg,
                        VectIPtr& ProfEnd) {
  static const char* routine = "AllocProfileMatrix";
  // Settled first, because the assignments below change both vectors. Symmetric means one variable
  // or one vector for both, or a caller's profile without an end vector.
  const bool sym =
      &ProfBeg == &ProfEnd || (ProfBeg && ProfBeg == ProfEnd) || (HalfBand < 0 && !ProfEnd);
  A = {};
  if (N < 1) {
    if (HalfBand >= 0) ProfBeg = ProfEnd = {};
    return;
  }
  if (NCols < 1) NCols = N;
  if (HalfBand >= 0) {
    VectIPtr beg, end;
    AllocVector(beg, N);
    if (!sym) AllocVector(end, N);
    // HalfBand counts both sides together. Example: HalfBand = 4 and NCols = 5 give hb = 2, so row
    // 1 spans 1..3 and row 4 spans 2..5; HalfBand = 5 gives the same.
    const int32_t hb = HalfBand / 2;
    for (int32_t i = 1; i <= N; ++i) {
      beg(i) = std::max(1, i - hb);
      if (!sym) end(i) = std::min(NCols, i + hb);
    }
    ProfBeg = beg;
    ProfEnd = sym ? beg : end;
  } else {
    if (!ProfBeg || ProfBeg.Size() < N || (!sym && ProfEnd.Size() < N))
      Fail(routine, "the profile vectors are missing or shorter than " + Str(N) + " rows");
  }
  TMatrRow* rows = NewBlock<TMatrRow>(routine, N);
  try {
    for (int32_t i = 1; i <= N; ++i) {
      const int32_t beg = ProfBeg(i), end = sym ? std::min(i, NCols) : ProfEnd(i);
      TMatrRow& r = rows[i - 1];
      r.First = beg;
      if (end < beg) continue;
      if (beg < 1 || end > NCols)
        Fail(routine, "row " + Str(i) + " spans columns " + Str(beg) + ".." + Str(end) +
                          " outside 1.." + Str(NCols));
      r.Count = end - beg + 1;
      r.Data = NewBlock<double>(routine, r.Count);
    }
  } catch (...) {
    FreeRows(rows, N);
    throw;
  }
  Register(rows);
  A = TMatrixAccess::MakeMatr(rows, N, NCols);
}

void SetRowProfile(MatrRPtr A, int32_t i, int32_t Beg, int32_t End, VectIPtr ProfBeg,
                   VectIPtr ProfEnd, bool Widen) {
  static const char* routine = "SetRowProfile";
  if (!A || i < 1 || i > A.Rows()) Fail(routine, "row " + Str(i) + " is not a row of the matrix");
  TMatrRow& r = TMatrixAccess::Rows(A)[i - 1];
  int32_t nb = Beg, ne = End;
  // Widening takes the union with the stored span: 3..5 and a request for 2..4 give 2..5. An empty
  // request keeps the row as it is.
  if (Widen && r.Count > 0) {
    if (End < Beg) {
      nb = r.First, ne = r.Last();
    } else {
      nb = std::min(Beg, r.First), ne = std::max(End, r.Last());
    }
  }
  if (ne >= nb && (nb < 1 || ne > A.Cols()))
    Fail(routine, "columns " + Str(nb) + ".." + Str(ne) + " outside 1.." + Str(A.Cols()));
  const bool sym = SymmetricProfile(ProfBeg, ProfEnd);
  if (sym && ne >= nb && ne != i) Fail(routine, "a row of symmetric storage ends at its diagonal");
  if (ProfBeg && ProfBeg.Size() < i) Fail(routine, "ProfBeg is shorter than row " + Str(i));
  if (!sym && ProfEnd && ProfEnd.Size() < i) Fail(routine, "ProfEnd is shorter than row " + Str(i));
  // Comes after all checks, so a rejected request changes neither the row nor the profile vectors.
  Respan(routine, r, nb, ne);
  if (ProfBeg) ProfBeg(i) = nb;
  if (!sym && ProfEnd) ProfEnd(i) = ne;
}

void FillProfileMatrix(MatrRPtr A, int32_t N, int32_t NCols, VectIPtr ProfBeg, VectIPtr ProfEnd,
                       double Diag) {
  if (!A) return;
  if (N > A.Rows())
    Fail("FillProfileMatrix", "the matrix has " + Str(A.Rows()) + " rows, not " + Str(N));
  for (int32_t i = 1; i <= N; ++i) {
    // The span is taken from the row itself, so empty profile vectors will do, and dense matrices
    // work as well.
    const TMatrRow& r = A.Row(i);
    std::fill(r.Data, r.Data + r.Count, 0.0);
    if (r.Stores(i)) r.Data[i - r.First] = Diag;
  }
}

void SwapProfileRows(MatrRPtr A, int32_t i, int32_t j, VectIPtr ProfBeg, VectIPtr ProfEnd) {
  static const char* routine = "SwapProfileRows";
  if (!A || i < 1 || j < 1 || i > A.Rows() || j > A.Rows())
    Fail(routine, "rows " + Str(i) + " and " + Str(j) + " are not rows of the matrix");
  if (i == j) return;
  TMatrRow* rows = TMatrixAccess::Rows(A);
  std::swap(rows[i - 1], rows[j - 1]);
  const int32_t hi = std::max(i, j);
  if (ProfBeg) {
    if (ProfBeg.Size() < hi) Fail(routine, "ProfBeg is shorter than row " + Str(hi));
    std::swap(ProfBeg(i), ProfBeg(j));
  }
  // A vector shared by both roles has been exchanged above; a second swap would undo it.
  if (ProfEnd && ProfEnd != ProfBeg) {
    if (ProfEnd.Size() < hi) Fail(routine, "ProfEnd is shorter than row " + Str(hi));
    std::swap(ProfEnd(i), ProfEnd(j));
  }
}

void FreeProfileMatrix(MatrRPtr& A, int32_t N, VectIPtr& ProfBeg, VectIPtr& ProfEnd,
                       bool KeepProfiles) {
  static const char* routine = "FreeProfileMatrix";
  if (A) {
    if (N != A.Rows()) Fail(routine, "the matrix has " + Str(A.Rows()) + " rows, not " + Str(N));
    TMatrRow* rows = TMatrixAccess::Rows(A);
    if (!Unregister(rows)) Fail(routine, "the matrix is not allocated (released twice?)");
    FreeRows(rows, N);
    A = {};
  }
  if (KeepProfiles) return;
  // Must be known before ProfBeg is freed and emptied, so that a shared vector is released once
  // and ProfEnd is only cleared.
  const bool same = &ProfBeg == &ProfEnd || ProfBeg == ProfEnd;
  if (ProfBeg) FreeVectorT(routine, ProfBeg, ProfBeg.Size());
  if (same) {
    ProfEnd = {};
  } else if (ProfEnd) {
    FreeVectorT(routine, ProfEnd, ProfEnd.Size());
  }
}

// ---- linear solver ----

bool SolveLinearSystem(int32_t N, MatrRPtr A, VectRPtr B, double Eps, VectIPtr ProfBeg,
                       VectIPtr ProfEnd, int32_t Flags, VectIPtr RowPerm, VectIPtr ColPerm,
                       int32_t M) {
  if (!A || N < 1) return false;
  TRhsView b;
  b.vec = B.Data();
  return SolveLinearSystemImpl(N, A, b, B.Size(), Eps, ProfBeg, ProfEnd, Flags, RowPerm, ColPerm,
                               M);
}

bool SolveLinearSystem(int32_t N, MatrRPtr A, MatrRPtr B, int32_t NRHS, double Eps,
                       VectIPtr ProfBeg, VectIPtr ProfEnd, int32_t Flags, VectIPtr RowPerm,
                       VectIPtr ColPerm, int32_t M) {
  static const char* routine = "SolveLinearSystem";
  if (!A || N < 1) return false;
  if (NRHS < 1) Fail(routine, "a right-hand-side matrix needs NRHS >= 1");
  const int32_t need = std::max(N, M < 1 ? N : M);
  if (!B || B.Rows() < need)
    Fail(routine, "the right-hand side has fewer than " + Str(need) + " rows");
  for (int32_t i = 1; i <= need; ++i)
    if (B.Row(i).First != 1 || B.Row(i).Count < NRHS)
      Fail(routine,
           "row " + Str(i) + " of the right-hand side has fewer than " + Str(NRHS) + " columns");
  TRhsView b;
  b.rows = TMatrixAccess::Rows(B);
  b.nrhs = NRHS;
  return SolveLinearSystemImpl(N, A, b, B.Rows(), Eps, ProfBeg, ProfEnd, Flags, RowPerm, ColPerm,
                               M);
}

int32_t SignedCholeskyDecomp(int32_t N, MatrRPtr A, VectIPtr ProfBeg) {
  static const char* routine = "SignedCholeskyDecomp";
  if (!A || N < 1) return 0;
  if (A.Rows() < N) Fail(routine, "the matrix has " + Str(A.Rows()) + " rows, not " + Str(N));
  if (ProfBeg) CheckProfile(routine, A, N, ProfBeg, ProfBeg);
  return SignedCholeskyRows(N, TMatrixAccess::Rows(A));
}

void SignedCholeskySolve(int32_t N, MatrRPtr A, VectRPtr B) {
  static const char* routine = "SignedCholeskySolve";
  if (!A || N < 1) return;
  if (A.Rows() < N) Fail(routine, "the matrix has " + Str(A.Rows()) + " rows, not " + Str(N));
  if (B.Size() < N) Fail(routine, "the right-hand side has fewer than " + Str(N) + " entries");
  TRhsView b;
  b.vec = B.Data();
  // Needs the factor that SignedCholeskyDecomp left in A and only reads it, so one factorisation
  // serves several right-hand sides.
  SignedCholeskySweeps(N, TMatrixAccess::Rows(A), b);
}

// ---- damped Newton solver ----

bool NewtonSystemSolve(const TNewtonResidualProc& Residual, int32_t N, VectRPtr X,
                       const TNewtonInitProc& Init, int32_t M) {
  static const char* routine = "NewtonSystemSolve";
  if (!Residual) return false;
  if (M < 0) M = N;
  if (N < 1 || M < 1) return false;
  if (X.Size() < M) Fail(routine, "X has fewer than " + Str(M) + " unknowns");

  TNewtonSystemRec rec;
  rec.N = N;
  rec.M = M;
  rec.Flags = slRowPivoting;
  if (Init) Init(rec);

  // work storage the caller did not supply
  const bool ownX = !rec.X, ownR = !rec.R, ownJ = !rec.J;
  VectRPtr delta, r0;
  VectIPtr rowPerm;
  // Runs on the normal and on the exception path. The free routines ignore empty handles, so it
  // also works when only some of the allocations were made.
  auto release = [&] {
    if (ownX) FreeVector(rec.X, rec.X.Size());
    if (ownR) FreeVector(rec.R, rec.R.Size());
    if (ownJ) {
      if (rec.ProfBeg) {
        VectIPtr pb = rec.ProfBeg, pe = rec.ProfEnd;
        FreeProfileMatrix(rec.J, rec.J.Rows(), pb, pe, true);
      } else {
        FreeRowMatrix(rec.J, rec.J.Rows());
      }
    }
    FreeVector(delta, delta.Size());
    FreeVector(r0, r0.Size());
    FreeVector(rowPerm, rowPerm.Size());
  };
  bool result = false;
  try {
    if (ownX) AllocVector(rec.X, M);
    if (ownR) AllocVector(rec.R, N);
    if (ownJ) {
      if (rec.ProfBeg) {
        AllocProfileMatrix(rec.J, N, M, -1, rec.ProfBeg, rec.ProfEnd);
      } else {
        AllocRowMatrix(rec.J, N, M);
      }
    }
    if (rec.X.Size() < M || rec.R.Size() < N || rec.J.Rows() < N)
      Fail(routine, "the record's X, R or J is smaller than the system");
    // Carries N residuals into the solver and M unknowns out of it.
    AllocVector(delta, std::max(N, M));
    AllocVector(r0, N);
    AllocVector(rowPerm, N);
    for (int32_t i = 1; i <= N; ++i) rowPerm(i) = i;
    if (rec.X.Data() != X.Data()) std::copy(X.Data(), X.Data() + M, rec.X.Data());

    // defaults
    rec.MaxRestarts = std::max(rec.MaxRestarts, 1);
    double tol = std::fabs(rec.Tol);
    // A tolerance above 1 is read as a reduction factor: 1000 becomes 0.001.
    if (tol > 1) tol = 1 / tol;
    rec.Tol = tol;
    if (rec.MaxNoImprove < 1) rec.MaxNoImprove = 5;
    if (rec.MaxIterations < 1) rec.MaxIterations = NewtonDefaultMaxIterations;

    double best = 1e300, ref = 0;
    bool haveRef = false;
    int32_t noImprove = 0, restartsLeft = rec.MaxRestarts, iterations = 0;
    for (;;) {
      if (iterations >= rec.MaxIterations) {  // iteration limit: not converged
        result = false;
        break;
      }
      ++iterations;
      // residual, and the Jacobian by the caller or by forward differences
      if (rec.FDStep == 0) {
        // The last solve left its factors in J, so J is zeroed before Residual, which here has to
        // supply the Jacobian too.
        FillProfileMatrix(rec.J, N, M, {}, {}, 0.0);
      }
      Residual(rec);
      ++rec.Evaluations;
      if (rec.FDStep != 0) {
        std::copy(rec.R.Data(), rec.R.Data() + N, r0.Data());
        for (int32_t j = 1; j <= M; ++j) {
          const double xj = rec.X(j);
          // The step is relative to the unknown: xj = 200 and FDStep = 1e-6 give h = 2e-4. At xj =
          // 0, FDStep itself is the step, so h is not 0.
          const double h = xj != 0 ? xj * rec.FDStep : rec.FDStep;
          rec.X(j) = xj + h;
          Residual(rec);
          ++rec.Evaluations;
          for (int32_t i = 1; i <= N; ++i)
            if (rec.J.Stores(i, j)) rec.J(i, j) = (rec.R(i) - r0(i)) / h;
          rec.X(j) = xj;
        }
        // The shifted evaluations overwrote R; the norm and the Newton step need the residual at
        // the unshifted point.
        std::copy(r0.Data(), r0.Data() + N, rec.R.Data());
      }

      double sum = 0;
      for (int32_t i = 1; i <= N; ++i) sum += rec.R(i) * rec.R(i);
      const double rms = std::sqrt(sum / N);
      if (!haveRef) ref = rms, haveRef = true;

      bool stuck = false;
      // Written as a negation so that a NaN residual counts as no improvement and is not copied to
      // X.
      if (!(rms < best)) {
        if (++noImprove > rec.MaxNoImprove) stuck = true;
      } else {
        best = rms;
        std::copy(rec.X.Data(), rec.X.Data() + M, X.Data());
        // The test is relative to the first residual since the start or the last restart: with ref
        // = 50 and tol = 0.001 it ends at 0.05.
        if (rms == 0 || (tol != 0 && rms / ref <= tol)) {
          result = true;
          break;
        }
        noImprove = 0;
      }

      if (!stuck) {
        // Newton step J*delta = R
        std::fill(delta.Data(), delta.Data() + delta.Size(), 0.0);
        std::copy(rec.R.Data(), rec.R.Data() + N, delta.Data());
        const bool solved = SolveLinearSystem(N, rec.J, delta, 0.0, rec.ProfBeg, rec.ProfEnd,
                                              rec.Flags, rowPerm, {}, M);
        // rows of J back to their equations (the solve exchanged them)
        for (int32_t p = 1; p <= N; ++p)
          while (rowPerm(p) != p) {
            // Each swap puts one row in its final place. Example: rowPerm = 2, 3, 1: swapping rows
            // 1 and 2 settles row 2, then swapping 1 and 3 settles both. This is done after a
            // failed solve as well, since some exchanges may already have happened.
            const int32_t t = rowPerm(p);
            SwapProfileRows(rec.J, p, t, rec.ProfBeg, rec.ProfEnd);
            rowPerm(p) = rowPerm(t);
            rowPerm(t) = t;
          }
        if (!solved) {
          stuck = true;
        } else {
          double lambda = 1;
          if (rec.Damping) rec.Damping(rec, delta, lambda);
          lambda = std::fabs(lambda);
          // A factor of 0 or NaN becomes a full step, and one above 1 is inverted, so 4 means
          // 0.25.
          if (!(lambda > 0)) lambda = 1;
          if (lambda > 1) lambda = 1 / lambda;
          for (int32_t j = 1; j <= M; ++j) rec.X(j) -= lambda * delta(j);
        }
      }

      if (stuck) {
        // MaxRestarts = 1 thus allows no second attempt. After the last one, tol = 0 accepts
        // whatever lowered the residual, while any other tolerance must be met by the best value
        // found.
        if (--restartsLeft <= 0) {
          result = tol == 0 ? best < ref : best / ref <= tol;
          break;
        }
        // The next attempt goes on from the current rec.X and takes its residual as the new
        // reference; the iteration count is not reset.
        best = 1e300;
        noImprove = 0;
        haveRef = false;
      }
    }
  } catch (...) {
    release();
    throw;
  }
  release();
  return result;
}

}  // namespace qw
