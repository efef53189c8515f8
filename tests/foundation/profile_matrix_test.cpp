/*
 * Tests the allocation of vectors, row matrices and profile matrices, then the linear solver and
 * the damped Newton solver built on them. A linear system is typically set up twice from the same
 * random numbers: as a Dense matrix or band array for LAPACK, and in the solver's own storage. The
 * two solutions are then compared by MaxRelDiff or element by element. The solver works in place,
 * so the matrix and right-hand side are rebuilt or copied before each solve, and the solution is
 * read from the right-hand side afterwards. Vectors and matrices are handles that share storage
 * when copied, and are released explicitly with the size they were allocated with.
 */
#include "foundation/profile_matrix.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "foundation/qw_exception.h"

using namespace qw;

// LAPACK, the independent oracle
extern "C" {
// The Fortran routines take their arguments by pointer and expect column-major arrays. They
// overwrite their input: the matrix becomes its factors and b becomes the solution.
void dgbsv_(const int* n, const int* kl, const int* ku, const int* nrhs, double* ab,
            const int* ldab, int* ipiv, double* b, const int* ldb, int* info);
// uplo_len is the length of the uplo text, which Fortran compilers pass as an extra argument by
// value after the declared ones.
void dpbsv_(const char* uplo, const int* n, const int* kd, const int* nrhs, double* ab,
            const int* ldab, double* b, const int* ldb, int* info, size_t uplo_len);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
}

namespace {

// dense column-major matrix for the oracles
struct Dense {
  // n is the number of rows and also the leading dimension given to LAPACK; m is the number of
  // columns.
  int n = 0, m = 0;
  std::vector<double> a;
  // The storage starts at zero, so a test only has to fill the elements inside its band.
  Dense(int n_, int m_) : n(n_), m(m_), a(static_cast<size_t>(n_) * m_, 0.0) {}
  // Indices start at 1, as in the matrices under test, and columns are contiguous. With n = 3,
  // element (2, 3) is a[(3 - 1) * 3 + 1] = a[7].
  double& operator()(int i, int j) { return a[static_cast<size_t>(j - 1) * n + (i - 1)]; }
  double operator()(int i, int j) const { return a[static_cast<size_t>(j - 1) * n + (i - 1)]; }
};

// Both arguments are taken by value because dgesv_ overwrites them, so the caller can go on using
// its matrix and right-hand side. The check of info is an EXPECT since ASSERT macros cannot be
// used in a function that returns a value.
std::vector<double> SolveDgesv(Dense A, std::vector<double> b) {
  int n = A.n, nrhs = 1, info = 0;
  std::vector<int> ipiv(static_cast<size_t>(n));
  dgesv_(&n, &nrhs, A.a.data(), &n, ipiv.data(), b.data(), &n, &info);
  EXPECT_EQ(info, 0);
  return b;
}

double MaxRelDiff(const std::vector<double>& x, VectRPtr y) {
  double num = 0, den = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    num = std::max(num, std::fabs(x[i] - y(static_cast<int32_t>(i) + 1)));
    den = std::max(den, std::fabs(x[i]));
  }
  // The lower bound keeps an all-zero reference from dividing by zero.
  return num / std::max(den, 1e-300);
}

// The caller owns the result and must release it with FreeVector and the same size.
VectRPtr MakeVector(const std::vector<double>& v) {
  VectRPtr r;
  AllocVector(r, static_cast<int32_t>(v.size()), v.data());
  return r;
}

// profile matrix with the rows lo(i)..hi(i) filled from a dense matrix
struct Profile {
  MatrRPtr A;
  // First and last stored column of each row. For symmetric storage beg alone is used and end
  // stays null.
  VectIPtr beg, end;
  // Must be set before the destructor runs, because the release is checked against this number of
  // rows.
  int32_t n = 0;
  // Releases the rows together with the profile vectors. A Profile must not be copied, as both
  // copies would release the same storage. A test that has already released A leaves it null, and
  // then nothing happens here.
  ~Profile() {
    if (A) FreeProfileMatrix(A, n, beg, end, false);
  }
};

// Copies just the columns a row stores, so p needs its n and its allocated rows first. Elements of
// d outside the profile are dropped: they must be zero, or the mirror image of stored ones, for
// the reference solution to belong to the same system.
void FillFromDense(Profile& p, const Dense& d) {
  for (int32_t i = 1; i <= p.n; ++i) {
    const TMatrRow& r = p.A.Row(i);
    for (int32_t j = r.First; j <= r.Last(); ++j) p.A(i, j) = d(i, j);
  }
}

// random symmetric band matrix, diagonally dominant (SPD) unless signs flips
Dense RandomSymBand(std::mt19937& rng, int n, int kd, bool indefinite) {
  // The range of the off-diagonal elements, below 1 in magnitude, is what the size of the diagonal
  // below relies on.
  std::uniform_real_distribution<double> u(-1, 1);
  Dense d(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = std::max(1, i - kd); j < i; ++j) d(i, j) = d(j, i) = u(rng);
  for (int i = 1; i <= n; ++i) {
    // A row has at most 2 * kd off-diagonal elements, each no larger than 1. With kd = 3 they add
    // up to at most 6 while the diagonal is at least 7, so the matrix is strictly dominant.
    const double mag = 2.0 * kd + 1 + std::fabs(u(rng));
    // Negating every third diagonal element makes the matrix indefinite but leaves it dominant,
    // hence regular without any row exchange.
    d(i, i) = (indefinite && (i % 3 == 0)) ? -mag : mag;
  }
  return d;
}

// The generator is passed by reference and moves on with each call. Reordering the calls in a test
// therefore changes its data, although the seed is fixed.
std::vector<double> RandomVector(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> b(static_cast<size_t>(n));
  for (auto& v : b) v = u(rng);
  return b;
}

}  // namespace

// ---- allocation ----

TEST(ProfileMatrix, VectorsAllocateZeroOrCopyAndFree) {
  VectRPtr v;
  // Size 0 gives a null vector, not an empty allocated one.
  AllocVector(v, 0);
  EXPECT_FALSE(v);
  AllocVector(v, 3);
  ASSERT_TRUE(v);
  EXPECT_EQ(v.Size(), 3);
  EXPECT_EQ(v(1), 0.0);
  EXPECT_EQ(v(3), 0.0);
  FreeVector(v, 3);
  EXPECT_FALSE(v);
  FreeVector(v, 3);  // a null vector is left alone

  const double init[] = {1.5, -2, 7};
  AllocVector(v, 3, init);
  EXPECT_EQ(v(1), 1.5);
  EXPECT_EQ(v(3), 7.0);
  FreeVector(v, 3);

  const int32_t iinit[] = {4, 5};
  VectIPtr iv;
  AllocVector(iv, 2, iinit);
  EXPECT_EQ(iv(2), 5);
  FreeVector(iv, 2);
}

// Misuse has to raise EQWError with the name of the failing routine in the message; raising
// anything else, or nothing, fails the test.
TEST(ProfileMatrix, FreeRoutinesRaiseOnMisuse) {
  auto expectError = [](auto&& f, const std::string& routine) {
    try {
      f();
      ADD_FAILURE() << "no error from " << routine;
    } catch (const EQWError& e) {
      EXPECT_NE(std::string(e.what()).find(routine), std::string::npos) << e.what();
    }
  };
  VectRPtr v, copy;
  AllocVector(v, 4);
  expectError([&] { FreeVector(v, 5); }, "FreeVector");  // wrong size
  // copy refers to the same storage as v. FreeVector clears the handle it is given, so copy still
  // points to the released vector and the second release must be noticed.
  copy = v;
  FreeVector(v, 4);
  expectError([&] { FreeVector(copy, 4); }, "FreeVector");  // released twice

  MatrRPtr a, acopy;
  AllocRowMatrix(a, 3, 3);
  expectError([&] { FreeRowMatrix(a, 2); }, "FreeRowMatrix");
  // The same check for row matrices: a is cleared by its release, acopy is not.
  acopy = a;
  FreeRowMatrix(a, 3);
  expectError([&] { FreeRowMatrix(acopy, 3); }, "FreeRowMatrix");

  // profiles outside the columns, missing profiles
  VectIPtr beg, end;
  // Row 1 spans columns 0..1, and column 0 lies before the first column. Row 2 with 1..2 is valid,
  // so the error comes from row 1 alone.
  const int32_t b0[] = {0, 1}, e0[] = {1, 2};
  AllocVector(beg, 2, b0);
  AllocVector(end, 2, e0);
  expectError([&] { AllocProfileMatrix(a, 2, 2, -1, beg, end); }, "AllocProfileMatrix");
  // A band width of -1 means that the spans come from the vectors, so null vectors leave nothing
  // to allocate from.
  VectIPtr none1, none2;
  expectError([&] { AllocProfileMatrix(a, 2, 2, -1, none1, none2); }, "AllocProfileMatrix");
  // The failed allocations leave the profile vectors with the caller, who still has to release
  // them.
  FreeVector(beg, 2);
  FreeVector(end, 2);
}

// The third argument of AllocRowMatrix decides the shape: -1 gives rows that end at the diagonal,
// MaxInt as many columns as rows, and another value is the number of columns itself. The last
// argument is written to the diagonal, and the other elements are 0.
TEST(ProfileMatrix, RowMatricesSquareRectangularAndTriangular) {
  MatrRPtr a;
  AllocRowMatrix(a, 4, -1, 2.0);  // lower triangle
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(a.Row(i).First, 1);
    EXPECT_EQ(a.Row(i).Count, i);
    EXPECT_EQ(a(i, i), 2.0);
    if (i > 1) {
      EXPECT_EQ(a(i, 1), 0.0);
    }
  }
  FreeRowMatrix(a, 4);

  AllocRowMatrix(a, 3, MaxInt, 1.0);  // square
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(a.Row(i).Count, 3);
    for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(a(i, j), i == j ? 1.0 : 0.0);
  }
  FreeRowMatrix(a, 3);

  // Two rows of five columns: the diagonal value goes to (1, 1) and (2, 2) only.
  AllocRowMatrix(a, 2, 5, 3.0);
  EXPECT_EQ(a.Row(2).Count, 5);
  EXPECT_EQ(a(2, 2), 3.0);
  EXPECT_EQ(a(2, 5), 0.0);
  FreeRowMatrix(a, 2);

  AllocRowMatrix(a, 2, 0);  // rows of length 0 are null
  EXPECT_EQ(a.Row(1).Data, nullptr);
  FreeRowMatrix(a, 2);
  // A matrix without rows is null, like a vector of size 0.
  AllocRowMatrix(a, 0, 3);
  EXPECT_FALSE(a);
}

// The steps build on each other: every edit starts from the spans left by the one before, so the
// expected columns must be followed from the top.
TEST(ProfileMatrix, ProfileAllocationRowSpansAndEdits) {
  MatrRPtr a;
  VectIPtr beg, end;
  // half-band 5: two columns either side
  AllocProfileMatrix(a, 6, 6, 5, beg, end);
  // Width 5 gives row i the columns i - 2 to i + 2, cut off at 1 and 6. Row 1 gets 1..3 and row 5
  // gets 3..6.
  const int32_t expBeg[] = {1, 1, 1, 2, 3, 4}, expEnd[] = {3, 4, 5, 6, 6, 6};
  for (int32_t i = 1; i <= 6; ++i) {
    EXPECT_EQ(beg(i), expBeg[i - 1]);
    EXPECT_EQ(end(i), expEnd[i - 1]);
    EXPECT_EQ(a.Row(i).First, beg(i));
    EXPECT_EQ(a.Row(i).Last(), end(i));
  }
  // widening keeps the values, new columns are 0
  a(1, 2) = 5;
  a(1, 3) = 6;
  // Row 1 stores 1..3 and is asked to cover 5..6 as well. A row is one contiguous span, so it
  // becomes 1..6, including column 4 in the gap.
  SetRowProfile(a, 1, 5, 6, beg, end, true);
  EXPECT_EQ(beg(1), 1);
  EXPECT_EQ(end(1), 6);
  EXPECT_EQ(a(1, 2), 5.0);
  EXPECT_EQ(a(1, 3), 6.0);
  EXPECT_EQ(a(1, 5), 0.0);
  // without widening the row takes exactly the new span
  SetRowProfile(a, 1, 3, 4, beg, end, false);
  // Column 3 lies in both the old and the new span and keeps its 6; the value in column 2 is gone.
  EXPECT_EQ(beg(1), 3);
  EXPECT_EQ(end(1), 4);
  EXPECT_EQ(a(1, 3), 6.0);
  EXPECT_FALSE(a.Stores(1, 2));
  // Get may be asked for a column that is not stored and answers 0, whereas the plain call
  // operator is used here for stored columns.
  EXPECT_EQ(a.Get(1, 2), 0.0);
  // Column 7 is outside the six columns, so the request raises an error.
  EXPECT_THROW(SetRowProfile(a, 1, 1, 7, beg, end, false), EQWError);
  // an empty row stores nothing
  SetRowProfile(a, 2, 3, 2, beg, end, false);
  // A last column before the first, here 3..2, is how an empty row is written.
  EXPECT_EQ(a.Row(2).Data, nullptr);
  EXPECT_LT(end(2), beg(2));

  // swap exchanges the rows and their profile entries
  a(4, 4) = 44;
  // Before the swap row 1 spans 3..4 and row 4 spans 2..6. Afterwards the spans and the values 6
  // and 44 have changed places.
  SwapProfileRows(a, 1, 4, beg, end);
  EXPECT_EQ(beg(1), 2);
  EXPECT_EQ(end(1), 6);
  EXPECT_EQ(a(1, 4), 44.0);
  EXPECT_EQ(beg(4), 3);
  EXPECT_EQ(a(4, 3), 6.0);

  // Sets the stored elements to 0 and the stored diagonal elements to 7. A row whose span misses
  // its diagonal gets no 7, and its span is not widened.
  FillProfileMatrix(a, 6, 6, beg, end, 7);
  EXPECT_EQ(a(1, 4), 0.0);
  EXPECT_FALSE(a.Stores(1, 1));  // row 1 now spans 2..6: no diagonal
  EXPECT_EQ(a(3, 3), 7.0);
  FreeProfileMatrix(a, 6, beg, end, false);
  EXPECT_FALSE(a);
  EXPECT_FALSE(beg);
  EXPECT_FALSE(end);

  // symmetric: the same vector for both, rows up to the diagonal
  VectIPtr prof;
  AllocProfileMatrix(a, 4, 4, 3, prof, prof);
  // Width 3 would give one column on each side. Passing one vector as both profiles drops the
  // upper half, so row 3 stores 2..3.
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(a.Row(i).First, std::max(1, i - 1));
    EXPECT_EQ(a.Row(i).Last(), i);
  }
  // The shared vector is released once and cleared, although it is passed twice.
  FreeProfileMatrix(a, 4, prof, prof, false);
  EXPECT_FALSE(prof);

  // caller's profiles, kept at release
  const int32_t b0[] = {1, 1, 2}, e0[] = {2, 3, 3};
  AllocVector(beg, 3, b0);
  AllocVector(end, 3, e0);
  AllocProfileMatrix(a, 3, 3, -1, beg, end);
  EXPECT_EQ(a.Row(2).Count, 3);
  // The last argument keeps the profile vectors, so beg and end still have to be released here.
  FreeProfileMatrix(a, 3, beg, end, true);
  EXPECT_TRUE(beg);
  FreeVector(beg, 3);
  FreeVector(end, 3);
}

// ---- the worked cases of the solver ----

TEST(LinearSolver, ZeroTopLeftNeedsRowPivoting) {
  // Without row exchanges the first pivot is the 0 at the top left and the solve fails. With flag
  // 1 the second row is brought up and 2 becomes the pivot.
  for (const int32_t flags : {0, 1}) {
    MatrRPtr a;
    AllocRowMatrix(a, 2, 2);
    a(1, 1) = 0, a(1, 2) = 1;
    a(2, 1) = 2, a(2, 2) = 1;
    VectRPtr b = MakeVector({3, 4});  // x = (0.5, 3)
    // b holds the right-hand side on entry and the unknowns on return, which is why matrix and
    // vector are built anew for each flag.
    const bool ok = SolveLinearSystem(2, a, b, 0.0, {}, {}, flags);
    if (flags == 1) {
      EXPECT_TRUE(ok);
      EXPECT_NEAR(b(1), 0.5, 1e-15);
      EXPECT_NEAR(b(2), 3.0, 1e-15);
    } else {
      EXPECT_FALSE(ok);
    }
    FreeRowMatrix(a, 2);
    FreeVector(b, 2);
  }
}

TEST(LinearSolver, SignedCholeskyDefiniteIndefiniteAndSingular) {
  // factor is the expected result of SignedCholeskyDecomp: 1 for positive definite, -1 for regular
  // but indefinite, 0 for singular.
  struct Case {
    const char* name;
    std::vector<double> diag, off;
    int32_t factor;
  };
  const Case cases[] = {
      {"SPD tridiagonal", {4, 4, 4, 4, 4}, {1, 1, 1, 1}, 1},
      {"one negated diagonal", {4, 4, -4, 4, 4}, {1, 1, 1, 1}, -1},
      {"two equal rows", {1, 1, 3}, {1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.diag.size());
    Dense d(n, n);
    for (int i = 1; i <= n; ++i) d(i, i) = c.diag[i - 1];
    for (int i = 1; i < n; ++i) d(i + 1, i) = d(i, i + 1) = c.off[i - 1];
    std::vector<double> b(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) b[i - 1] = i;

    Profile p;
    p.n = n;
    // The same vector for first and last columns selects symmetric storage, so FillFromDense
    // copies the lower triangle only.
    AllocProfileMatrix(p.A, n, n, 3, p.beg, p.beg);
    FillFromDense(p, d);
    // the factor on a copy of the matrix tells the kind
    Profile q;
    q.n = n;
    AllocProfileMatrix(q.A, n, n, 3, q.beg, q.beg);
    FillFromDense(q, d);
    // The sign follows from the pivots. With the negated diagonal they start 4, then 4 - 1/4 =
    // 3.75, then -4 - 1/3.75, about -4.27, so the result is -1. The decomposition overwrites q.A,
    // and p.A has to stay untouched for the solve below.
    EXPECT_EQ(SignedCholeskyDecomp(n, q.A, q.beg), c.factor);

    VectRPtr x = MakeVector(b);
    const bool ok = SolveLinearSystem(n, p.A, x, 0.0, p.beg, {});
    if (c.factor != 0) {
      EXPECT_TRUE(ok);
      EXPECT_LT(MaxRelDiff(SolveDgesv(d, b), x), 1e-14);
    } else {
      // Rows 1 and 2 are both (1, 1, 0), so the second pivot is 1 - 1 * 1 = 0, exactly so in
      // floating point.
      EXPECT_FALSE(ok);
      EXPECT_EQ(x(2), 0.0);  // the unknown of the singular pivot
    }
    FreeVector(x, n);
  }
}

TEST(LinearSolver, KeepMatrixSolvesTriangularSystems) {
  // lower triangle in its own storage, upper triangle dense
  MatrRPtr lo, up;
  AllocRowMatrix(lo, 3, -1);
  lo(1, 1) = 2;
  lo(2, 1) = 1, lo(2, 2) = 4;
  lo(3, 1) = -1, lo(3, 2) = 2, lo(3, 3) = 5;
  AllocRowMatrix(up, 3, 3);
  up(1, 1) = 2, up(1, 2) = 1, up(1, 3) = -1;
  up(2, 2) = 4, up(2, 3) = 2;
  up(3, 3) = 5;
  const std::vector<double> x0 = {1, -2, 3};
  // The loop copies handles, not elements, so both passes work on lo and up themselves and the
  // checks after the loop see any change.
  for (MatrRPtr a : {lo, up}) {
    // The right-hand side is the matrix times x0, which makes x0 the exact solution. For lo it is
    // (2, -7, 10). Get is needed because lo does not store its upper triangle.
    std::vector<double> b(3, 0.0);
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) b[i - 1] += a.Get(i, j) * x0[j - 1];
    VectRPtr x = MakeVector(b);
    // With slKeepMatrix the matrix is not factored. Both matrices are triangular, so substitution
    // alone gives the solution.
    EXPECT_TRUE(SolveLinearSystem(3, a, x, 0.0, {}, {}, slKeepMatrix | slRowPivoting));
    EXPECT_LT(MaxRelDiff(x0, x), 1e-15);
    FreeVector(x, 3);
  }
  EXPECT_EQ(lo(3, 1), -1.0);  // unchanged
  EXPECT_EQ(up(1, 3), -1.0);
  FreeRowMatrix(lo, 3);
  FreeRowMatrix(up, 3);
}

TEST(LinearSolver, PivotRatioBelowEpsFails) {
  auto solve = [](double eps) {
    MatrRPtr a;
    AllocRowMatrix(a, 2, 2);
    a(1, 1) = 1, a(1, 2) = 1;
    // Eliminating the first column leaves (1 + 1e-12) - 1, about 1e-12, as second pivot beside a
    // first pivot of 1. The solve passes with eps = 1e-13 and fails with 1e-10.
    a(2, 1) = 1, a(2, 2) = 1 + 1e-12;  // second pivot 1e-12 of the first
    VectRPtr b = MakeVector({2, 2});
    const bool ok = SolveLinearSystem(2, a, b, eps);
    FreeRowMatrix(a, 2);
    FreeVector(b, 2);
    return ok;
  };
  EXPECT_TRUE(solve(0.0));
  EXPECT_TRUE(solve(1e-13));
  EXPECT_FALSE(solve(1e-10));
  EXPECT_FALSE(solve(-1e-10));  // by magnitude
}

TEST(LinearSolver, NullMatrixAndMismatchedProfile) {
  VectRPtr b = MakeVector({1, 2});
  // A null matrix is reported by the result, while the mismatches below raise an error.
  EXPECT_FALSE(SolveLinearSystem(2, MatrRPtr{}, b));
  MatrRPtr a;
  VectIPtr beg, end;
  AllocProfileMatrix(a, 2, 2, 3, beg, end);
  // Row 1 stores columns 1..2, but the changed profile claims 1..1.
  end(1) = 1;  // says less than the row stores
  EXPECT_THROW(SolveLinearSystem(2, a, b, 0.0, beg, end), EQWError);
  FreeProfileMatrix(a, 2, beg, end, false);
  // One element cannot serve two equations.
  VectRPtr shortB = MakeVector({1});
  AllocRowMatrix(a, 2, 2, 1.0);
  EXPECT_THROW(SolveLinearSystem(2, a, shortB), EQWError);
  FreeRowMatrix(a, 2);
  FreeVector(b, 2);
  FreeVector(shortB, 1);
}

TEST(LinearSolver, RectangularSystems) {
  // two equations, three unknowns: the third unknown is 0
  MatrRPtr a;
  AllocRowMatrix(a, 2, 3);
  a(1, 1) = 1, a(1, 2) = 2, a(1, 3) = 9;
  a(2, 1) = 3, a(2, 2) = 4, a(2, 3) = 9;
  // b needs room for three unknowns though there are only two equations. The 42 belongs to no
  // equation and must be overwritten by the 0 of the third unknown. The others follow from 1 + 2 *
  // 2 = 5 and 3 + 4 * 2 = 11.
  VectRPtr b = MakeVector({5, 11, 42});
  EXPECT_TRUE(SolveLinearSystem(2, a, b, 0.0, {}, {}, slRowPivoting, {}, {}, 3));
  EXPECT_NEAR(b(1), 1, 1e-14);
  EXPECT_NEAR(b(2), 2, 1e-14);
  EXPECT_EQ(b(3), 0.0);
  FreeRowMatrix(a, 2);
  FreeVector(b, 3);
}

// ---- against LAPACK ----

TEST(LinearSolver, PivotingSolverMatchesDgesv) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  // Size 1 leaves nothing to exchange; the larger sizes make exchanges practically certain with
  // random elements.
  for (const int n : {1, 2, 7, 30, 120}) {
    for (const int32_t flags : {slRowPivoting, slRowPivoting | slColPivoting}) {
      SCOPED_TRACE("n=" + std::to_string(n) + " flags=" + std::to_string(flags));
      Dense d(n, n);
      for (auto& v : d.a) v = u(rng);
      const std::vector<double> b = RandomVector(rng, n);
      const std::vector<double> ref = SolveDgesv(d, b);

      MatrRPtr a;
      AllocRowMatrix(a, n, n);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) a(i, j) = d(i, j);
      VectRPtr x = MakeVector(b);
      VectIPtr rowPerm, colPerm;
      AllocVector(rowPerm, n);
      AllocVector(colPerm, n);
      ASSERT_TRUE(SolveLinearSystem(n, a, x, 0.0, {}, {}, flags, rowPerm, colPerm));
      EXPECT_LT(MaxRelDiff(ref, x), 1e-10);
      // the permutations are permutations
      std::vector<int32_t> rp(rowPerm.Data(), rowPerm.Data() + n),
          cp(colPerm.Data(), colPerm.Data() + n);
      std::sort(rp.begin(), rp.end());
      std::sort(cp.begin(), cp.end());
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(rp[i], i + 1);
        // Checked for both flag sets: ColPerm must be a full permutation even when no column
        // pivoting was asked for.
        EXPECT_EQ(cp[i], i + 1);
      }
      FreeRowMatrix(a, n);
      FreeVector(x, n);
      FreeVector(rowPerm, n);
      FreeVector(colPerm, n);
    }
  }
}

TEST(LinearSolver, ColumnPivotingWithoutColPermStillInOrder) {
  // column pivoting without ColPerm: the unknowns come back in their order
  MatrRPtr a;
  AllocRowMatrix(a, 3, 3);
  // The 10 in the last column is the largest element of its row and of the whole matrix, so column
  // pivoting has a reason to move that column.
  const double m[3][3] = {{1, 2, 10}, {0, 3, 1}, {2, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a(i + 1, j + 1) = m[i][j];
  // The three values differ, so unknowns returned in an exchanged order would show up.
  const std::vector<double> x0 = {1, 2, 3};
  std::vector<double> b(3, 0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) b[i] += m[i][j] * x0[j];
  VectRPtr x = MakeVector(b);
  ASSERT_TRUE(SolveLinearSystem(3, a, x, 0.0, {}, {}, slRowPivoting | slColPivoting));
  EXPECT_LT(MaxRelDiff(x0, x), 1e-14);
  FreeRowMatrix(a, 3);
  FreeVector(x, 3);
}

TEST(LinearSolver, SeveralRightHandSides) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  const int n = 12, nrhs = 3;
  Dense d(n, n);
  for (auto& v : d.a) v = u(rng);
  for (const int32_t flags : {slRowPivoting, slRowPivoting | slColPivoting}) {
    MatrRPtr a, b;
    AllocRowMatrix(a, n, n);
    // b has one row per equation and one column per right-hand side; the solutions replace the
    // columns in place.
    AllocRowMatrix(b, n, nrhs);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) a(i, j) = d(i, j);
    std::vector<std::vector<double>> cols(nrhs);
    for (int c = 0; c < nrhs; ++c) {
      cols[c] = RandomVector(rng, n);
      for (int i = 1; i <= n; ++i) b(i, c + 1) = cols[c][i - 1];
    }
    ASSERT_TRUE(SolveLinearSystem(n, a, b, nrhs, 0.0, {}, {}, flags));
    for (int c = 0; c < nrhs; ++c) {
      // The reference solves one column at a time from the untouched d, so a mix-up between
      // columns would be seen.
      const std::vector<double> ref = SolveDgesv(d, cols[c]);
      for (int i = 1; i <= n; ++i) EXPECT_NEAR(b(i, c + 1), ref[i - 1], 1e-11);
    }
    FreeRowMatrix(a, n);
    FreeRowMatrix(b, n);
  }
}

TEST(LinearSolver, ProfileCholeskyMatchesDpbsv) {
  std::mt19937 rng(11);
  for (const int n : {5, 50, 400}) {
    for (const int kd : {1, 3, 10}) {
      SCOPED_TRACE("n=" + std::to_string(n) + " kd=" + std::to_string(kd));
      const Dense d = RandomSymBand(rng, n, kd, false);
      const std::vector<double> b = RandomVector(rng, n);
      // LAPACK lower band storage
      const int ldab = kd + 1, nrhs = 1;
      std::vector<double> ab(static_cast<size_t>(ldab) * n, 0.0), ref = b;
      // Column j of the band array starts with the diagonal, followed by the elements below it.
      // With kd = 3 there are 4 places per column, and element (5, 3) is at (3 - 1) * 4 + 2 = 10.
      for (int j = 1; j <= n; ++j)
        for (int i = j; i <= std::min(n, j + kd); ++i)
          ab[static_cast<size_t>(j - 1) * ldab + (i - j)] = d(i, j);
      int info = 0;
      dpbsv_("L", &n, &kd, &nrhs, ab.data(), &ldab, ref.data(), &n, &info, 1);
      ASSERT_EQ(info, 0);

      Profile p;
      p.n = n;
      // The width counts both sides and the diagonal, 2 * kd + 1, but the shared vector keeps only
      // the kd columns left of the diagonal.
      AllocProfileMatrix(p.A, n, n, 2 * kd + 1, p.beg, p.beg);
      FillFromDense(p, d);
      VectRPtr x = MakeVector(b);
      // A first-column profile with a null last-column profile marks the matrix as symmetric. The
      // solve leaves the factor in p.A, which the diagonal check below reads.
      ASSERT_TRUE(SolveLinearSystem(n, p.A, x, 0.0, p.beg, {}));
      EXPECT_LT(MaxRelDiff(ref, x), 1e-12);
      // the factor is LAPACK's (its diagonal at least)
      for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(p.A(i, i), ab[static_cast<size_t>(i - 1) * ldab], 1e-12 * std::fabs(p.A(i, i)));
      FreeVector(x, n);
    }
  }
}

TEST(LinearSolver, SkylineCholeskyWithRaggedProfileMatchesDgesv) {
  std::mt19937 rng(5);
  // Each row reaches 0 to 12 columns left of its diagonal, so neighbouring rows start at unrelated
  // columns.
  std::uniform_int_distribution<int> w(0, 12);
  std::uniform_real_distribution<double> u(-1, 1);
  for (const bool indefinite : {false, true}) {
    const int n = 150;
    VectIPtr prof;
    AllocVector(prof, n);
    for (int i = 1; i <= n; ++i) prof(i) = std::max(1, i - w(rng));
    Dense d(n, n);
    for (int i = 1; i <= n; ++i) {
      for (int j = prof(i); j < i; ++j) d(i, j) = d(j, i) = u(rng);
    }
    for (int i = 1; i <= n; ++i) {
      // A row has at most 12 elements left of the diagonal and, by symmetry, at most 12 to the
      // right. Their sum is at most 24, below the 30 of the diagonal, so the matrix stays regular
      // with either sign.
      const double mag = 30 + std::fabs(u(rng));
      d(i, i) = (indefinite && i % 4 == 0) ? -mag : mag;
    }
    const std::vector<double> b = RandomVector(rng, n);
    Profile p;
    p.n = n;
    // p takes over prof and releases it in its destructor.
    p.beg = prof;
    VectIPtr none;
    AllocProfileMatrix(p.A, n, n, -1, p.beg, none);
    FillFromDense(p, d);
    Profile q;  // for the factor's kind
    q.n = n;
    AllocProfileMatrix(q.A, n, n, -1, p.beg, none);
    FillFromDense(q, d);
    EXPECT_EQ(SignedCholeskyDecomp(n, q.A, p.beg), indefinite ? -1 : 1);
    q.beg = {};  // shared with p
    // q used the profile vector of p, so its own handle is cleared first and only the rows are
    // released. This also leaves q.A null, and the destructor of q then does nothing.
    FreeProfileMatrix(q.A, n, q.beg, q.end, true);

    VectRPtr x = MakeVector(b);
    // Passing the same vector as both profiles is the other way to mark a symmetric matrix, beside
    // a null last profile.
    ASSERT_TRUE(SolveLinearSystem(n, p.A, x, 0.0, p.beg, p.beg));
    EXPECT_LT(MaxRelDiff(SolveDgesv(d, b), x), 1e-12);
    FreeVector(x, n);
  }
}

TEST(LinearSolver, DenseSymmetricFlagUsesTheLowerPart) {
  std::mt19937 rng(9);
  const int n = 20;
  // A half-width of n - 1 fills the whole matrix.
  const Dense d = RandomSymBand(rng, n, n - 1, true);
  const std::vector<double> b = RandomVector(rng, n);
  MatrRPtr a;
  AllocRowMatrix(a, n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a(i, j) = j <= i ? d(i, j) : 99.0;  // upper part ignored
  VectRPtr x = MakeVector(b);
  ASSERT_TRUE(SolveLinearSystem(n, a, x, 0.0, {}, {}, slSymmetric));
  EXPECT_LT(MaxRelDiff(SolveDgesv(d, b), x), 1e-12);
  // The upper part is not written either: its marker value survives the solve.
  EXPECT_EQ(a(1, n), 99.0);
  FreeRowMatrix(a, n);
  FreeVector(x, n);
}

TEST(LinearSolver, ProfileLUMatchesDgbsv) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<double> u(-1, 1);
  struct Band {
    // kl and ku count the diagonals below and above the main one.
    int n, kl, ku;
  };
  for (const Band bd :
       {Band{6, 1, 1}, Band{40, 2, 5}, Band{300, 4, 2}, Band{500, 7, 7}, Band{200, 0, 3}}) {
    SCOPED_TRACE("n=" + std::to_string(bd.n) + " kl=" + std::to_string(bd.kl) +
                 " ku=" + std::to_string(bd.ku));
    const int n = bd.n, kl = bd.kl, ku = bd.ku;
    Dense d(n, n);
    for (int i = 1; i <= n; ++i)
      for (int j = std::max(1, i - kl); j <= std::min(n, i + ku); ++j) d(i, j) = u(rng);
    for (int i = 1; i <= n; ++i) d(i, i) += (kl == 0 ? 2.0 : 0.0);  // triangular: keep it regular
    const std::vector<double> b = RandomVector(rng, n);

    // dgbsv_ needs kl extra rows at the top of each column for fill-in. With kl = 2 and ku = 5 a
    // column has 10 places, and the diagonal is at offset 7.
    const int ldab = 2 * kl + ku + 1, nrhs = 1;
    std::vector<double> ab(static_cast<size_t>(ldab) * n, 0.0), ref = b;
    for (int j = 1; j <= n; ++j)
      for (int i = std::max(1, j - ku); i <= std::min(n, j + kl); ++i)
        ab[static_cast<size_t>(j - 1) * ldab + (kl + ku + i - j)] = d(i, j);
    std::vector<int> ipiv(static_cast<size_t>(n));
    int info = 0;
    dgbsv_(&n, &kl, &ku, &nrhs, ab.data(), &ldab, ipiv.data(), ref.data(), &n, &info);
    ASSERT_EQ(info, 0);

    Profile p;
    p.n = n;
    AllocVector(p.beg, n);
    AllocVector(p.end, n);
    for (int i = 1; i <= n; ++i) {
      p.beg(i) = std::max(1, i - kl);
      p.end(i) = std::min(n, i + ku);
    }
    AllocProfileMatrix(p.A, n, n, -1, p.beg, p.end);
    FillFromDense(p, d);
    VectRPtr x = MakeVector(b);
    VectIPtr rowPerm;
    AllocVector(rowPerm, n);
    ASSERT_TRUE(SolveLinearSystem(n, p.A, x, 0.0, p.beg, p.end, slRowPivoting, rowPerm));
    EXPECT_LT(MaxRelDiff(ref, x), 1e-10);
    // fill-in stays within the band of partial pivoting
    for (int i = 1; i <= n; ++i) {
      // Row i can receive a row from up to kl places below, which ends ku columns after its own
      // diagonal. With kl = 2 and ku = 5, row 10 starts out ending at 15 and may grow to 17.
      EXPECT_LE(p.end(i), std::min(n, i + kl + ku));
      // The solver must update the profile vector whenever it widens or exchanges rows, or the
      // release and later calls would see the wrong spans.
      EXPECT_EQ(p.A.Row(i).Last(), p.end(i));
    }
    // the same row exchanges as LAPACK
    std::vector<int32_t> perm(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) perm[i] = i + 1;
    // ipiv lists exchanges, not a permutation: step i swapped row i with row ipiv[i]. They must be
    // applied in order. For ipiv = (2, 3, 3) the rows go from 1, 2, 3 to 2, 1, 3 and then to 2, 3,
    // 1.
    for (int i = 0; i < n; ++i) std::swap(perm[i], perm[ipiv[i] - 1]);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(rowPerm(i), perm[i - 1]) << "row " << i;
    FreeVector(x, n);
    FreeVector(rowPerm, n);
  }
}

TEST(LinearSolver, ProfileResultEqualsDenseResult) {
  // the same band system in profile and in dense storage
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-1, 1);
  const int n = 60, kl = 3, ku = 2;
  Dense d(n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = std::max(1, i - kl); j <= std::min(n, i + ku); ++j) d(i, j) = u(rng);
  const std::vector<double> b = RandomVector(rng, n);
  Profile p;
  p.n = n;
  AllocVector(p.beg, n);
  AllocVector(p.end, n);
  for (int i = 1; i <= n; ++i) {
    p.beg(i) = std::max(1, i - kl);
    p.end(i) = std::min(n, i + ku);
  }
  AllocProfileMatrix(p.A, n, n, -1, p.beg, p.end);
  FillFromDense(p, d);
  MatrRPtr a;
  AllocRowMatrix(a, n, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a(i, j) = d(i, j);
  VectRPtr x1 = MakeVector(b), x2 = MakeVector(b);
  // Both solves use the default flags, so storage is the only difference between them.
  ASSERT_TRUE(SolveLinearSystem(n, p.A, x1, 0.0, p.beg, p.end));
  ASSERT_TRUE(SolveLinearSystem(n, a, x2));
  // The tolerance is absolute near zero and relative for large values: 1e-12 for an unknown of 0,
  // about 1e-10 for 100.
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(x1(i), x2(i), 1e-12 * (1 + std::fabs(x2(i))));
  FreeRowMatrix(a, n);
  FreeVector(x1, n);
  FreeVector(x2, n);
}

// ---- damped Newton solver ----

namespace {

struct NewtonCase {
  std::function<void(TNewtonSystemRec&)> residual;  // fills R (and J when FDStep is 0)
  // Counts each evaluation of the residual, including those made for difference quotients.
  int32_t calls = 0;
};

// Runs the solver on a copy of x and writes the final point back even when it fails, so a test can
// look at where it stopped. nc is held by reference, which lets the count be read afterwards.
bool RunNewton(NewtonCase& nc, int32_t n, std::vector<double>& x, const TNewtonInitProc& init,
               int32_t m = -1) {
  VectRPtr xv = MakeVector(x);
  const bool ok = NewtonSystemSolve(
      [&nc](TNewtonSystemRec& rec) {
        ++nc.calls;
        nc.residual(rec);
      },
      n, xv, init, m);
  for (size_t i = 0; i < x.size(); ++i) x[i] = xv(static_cast<int32_t>(i) + 1);
  FreeVector(xv, xv.Size());
  return ok;
}

}  // namespace

TEST(NewtonSolver, SquareRootOfTwo) {
  NewtonCase nc;
  nc.residual = [](TNewtonSystemRec& r) { r.R(1) = r.X(1) * r.X(1) - 2; };
  std::vector<double> x = {1};
  EXPECT_TRUE(RunNewton(nc, 1, x, [](TNewtonSystemRec& r) {
    // A step other than 0 lets the solver form the Jacobian by differences, so the residual fills
    // only R.
    r.FDStep = 1e-8;
    r.Tol = 1e-12;
  }));
  EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-12);
}

TEST(NewtonSolver, SmallSystemsWithKnownRoots) {
  struct Case {
    const char* name;
    int32_t n;
    std::vector<double> start, root;
    double fdstep;
    std::function<void(TNewtonSystemRec&)> f;
  };
  const Case cases[] = {
      {"circle and diagonal, caller's Jacobian",
       2,
       {1, 0.5},
       {std::sqrt(2.0), std::sqrt(2.0)},
       0,
       [](TNewtonSystemRec& r) {
         // (-sqrt(2), -sqrt(2)) solves the system too; the start point leads to the positive root.
         const double x = r.X(1), y = r.X(2);
         r.R(1) = x * x + y * y - 4;
         r.R(2) = x - y;
         r.J(1, 1) = 2 * x, r.J(1, 2) = 2 * y;
         r.J(2, 1) = 1, r.J(2, 2) = -1;
       }},
      {"Rosenbrock system",
       2,
       {-1.2, 1},
       {1, 1},
       1e-7,
       [](TNewtonSystemRec& r) {
         // The second equation gives x1 = 1, and the first then gives x2 = 1.
         r.R(1) = 10 * (r.X(2) - r.X(1) * r.X(1));
         r.R(2) = 1 - r.X(1);
       }},
      {"three unknowns",
       3,
       {0.8, 1.7, 3.3},
       {1, 2, 3},
       1e-8,
       [](TNewtonSystemRec& r) {
         // With x = 2 / y and z = 6 / y the sum gives y * y - 6 * y + 8 = 0, so y is 2 or 4. The
         // start lies near (1, 2, 3), not near the other root (0.5, 4, 1.5).
         const double x = r.X(1), y = r.X(2), z = r.X(3);
         r.R(1) = x * y - 2;
         r.R(2) = y * z - 6;
         r.R(3) = x + y + z - 6;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewtonCase nc;
    nc.residual = c.f;
    std::vector<double> x = c.start;
    const double fd = c.fdstep;
    EXPECT_TRUE(RunNewton(nc, c.n, x, [fd](TNewtonSystemRec& r) {
      r.FDStep = fd;
      r.Tol = 1e-12;
    }));
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(x[i], c.root[i], 1e-8);
  }
}

TEST(NewtonSolver, ProfileJacobianWithRowExchanges) {
  // tridiagonal system whose sub-diagonal outweighs the diagonal, so every
  // step exchanges rows of the profile Jacobian
  const int n = 25;
  std::vector<double> root(n), rhs(n);
  for (int i = 0; i < n; ++i) root[i] = 0.3 * std::sin(i + 1.0);
  // Row i has 1 left of the diagonal, -1 right of it and 0.2 + 1.5 * x * x on it. At the root x is
  // at most 0.3 in magnitude, so the diagonal is at most 0.335.
  auto eq = [n](const double* x, int i) {
    double r = 0.2 * x[i] + 0.5 * x[i] * x[i] * x[i];
    if (i > 0) r += x[i - 1];
    if (i + 1 < n) r -= x[i + 1];
    return r;
  };
  // Taking the right-hand side from the chosen root makes that root solve the system.
  for (int i = 0; i < n; ++i) rhs[i] = eq(root.data(), i);
  for (const bool profile : {false, true}) {
    SCOPED_TRACE(profile ? "profile" : "dense");
    VectIPtr beg, end;
    if (profile) {
      AllocVector(beg, n);
      AllocVector(end, n);
      for (int i = 1; i <= n; ++i) beg(i) = std::max(1, i - 1), end(i) = std::min(n, i + 1);
    }
    NewtonCase nc;
    nc.residual = [&](TNewtonSystemRec& r) {
      for (int i = 0; i < n; ++i) r.R(i + 1) = eq(r.X.Data(), i) - rhs[i];
    };
    std::vector<double> x(n, 0.0);
    EXPECT_TRUE(RunNewton(nc, n, x, [&](TNewtonSystemRec& r) {
      r.FDStep = 1e-8;
      r.Tol = 1e-13;
      // In the dense pass both vectors are null and the Jacobian is stored in full.
      r.ProfBeg = beg;
      r.ProfEnd = end;
    }));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], root[i], 1e-8) << i;
    // Releasing is harmless in the dense pass because null vectors are left alone.
    FreeVector(beg, beg.Size());
    FreeVector(end, end.Size());
  }
}

TEST(NewtonSolver, StopsAtTheIterationLimitWithoutRoot) {
  // x^2 + 1 = 0 has no real root; a small damping keeps the residual falling
  // for a long time, so only the limit stops it
  NewtonCase nc;
  nc.residual = [](TNewtonSystemRec& r) { r.R(1) = r.X(1) * r.X(1) + 1; };
  std::vector<double> x = {1};
  EXPECT_FALSE(RunNewton(nc, 1, x, [](TNewtonSystemRec& r) {
    r.FDStep = 1e-8;
    r.Tol = 1e-12;
    r.MaxIterations = 40;
    r.Damping = [](TNewtonSystemRec&, VectRPtr, double& lambda) {
      lambda = 1000;
    };  // 1/1000
  }));
  EXPECT_EQ(nc.calls, 40 * 2);  // residual and one difference per step
  // At x = 1 the full Newton step is 2 / 2 = 1, so the damped one is 0.001. Forty of them bring x
  // to about 0.96.
  EXPECT_LT(x[0], 1.0);         // the best point so far
  EXPECT_GT(x[0], 0.9);

  // undamped it wanders and gets stuck: False, in finite time
  NewtonCase nc2;
  nc2.residual = nc.residual;
  std::vector<double> x2 = {1};
  EXPECT_FALSE(RunNewton(nc2, 1, x2, [](TNewtonSystemRec& r) {
    r.FDStep = 1e-8;
    r.Tol = 1e-12;
    r.MaxRestarts = 3;
  }));
  EXPECT_LE(nc2.calls, NewtonDefaultMaxIterations * 2);
}

TEST(NewtonSolver, EdgeCases) {
  VectRPtr x = MakeVector({2});
  // Without a residual function the result is false, not an error.
  EXPECT_FALSE(NewtonSystemSolve(nullptr, 1, x));
  // a root at the start point is success
  NewtonCase nc;
  // With no init procedure FDStep keeps its default, and the residual supplies J itself.
  nc.residual = [](TNewtonSystemRec& r) {
    r.R(1) = r.X(1) - 2;
    r.J(1, 1) = 1;
  };
  std::vector<double> at = {2};
  EXPECT_TRUE(RunNewton(nc, 1, at, nullptr));
  // One call is enough because the residual is tested before any step is taken.
  EXPECT_EQ(nc.calls, 1);
  // Tol above 1 is its reciprocal; a singular Jacobian gets stuck
  NewtonCase sing;
  // The residual never changes and the Jacobian is 0, so there is no step to take.
  sing.residual = [](TNewtonSystemRec& r) {
    r.R(1) = 1;
    r.J(1, 1) = 0;
  };
  std::vector<double> s = {0};
  EXPECT_FALSE(RunNewton(sing, 1, s, [](TNewtonSystemRec& r) { r.Tol = 1e6; }));
  FreeVector(x, 1);
}
