// The eigen solvers of the linear analysis against LAPACK (dgeev for general
// matrices, dsyev for symmetric ones) on a table of matrices, their
// eigenvectors by their residuals, and the bicycle benchmark of Meijaard,
// Papadopoulos, Ruina and Schwab (2007) through the root locus sweep.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "linear/eigen_solvers.h"
#include "linear/root_locus.h"
#include "simulation/output_values.h"

extern "C" {
// Feeds small matrices to the project's eigen solvers and holds the results against LAPACK,
// published figures or values known by hand. A matrix is built in Eigen, copied by ToRows into
// rows of doubles and handed over as row pointers from Pointers, so the rows must outlive the
// call. Eigenvalues found by ComputeEigenvalues are then an input of ComputeComplexEigenvectors,
// which has to run second on the same matrix. The symmetric solver and the root locus sweep have
// their own groups of tests, the latter building its matrix anew for each speed.
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr, double* wi,
            double* vl, const int* ldvl, double* vr, const int* ldvr, double* work, const int* lwork, int* info);
// With jobz "V" the eigenvectors overwrite a, one per column, and w comes back in ascending order.
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
            const int* lwork, int* info);
}

namespace qw::testing_eigen {
namespace {

using Eigen::MatrixXd;
using EigRows = std::vector<std::vector<double>>;
using Complex = std::complex<double>;

// Copies entry by entry because Eigen stores columns contiguously by default while the solvers
// take rows. A 0 x 0 matrix gives an empty outer vector.
EigRows ToRows(const MatrixXd& m) {
  EigRows r(static_cast<size_t>(m.rows()), std::vector<double>(static_cast<size_t>(m.cols())));
  for (int i = 0; i < m.rows(); ++i)
    for (int j = 0; j < m.cols(); ++j) r[static_cast<size_t>(i)][static_cast<size_t>(j)] = m(i, j);
  return r;
}

// The pointers aim into r's own rows, so r must neither be resized nor destroyed while they are in
// use, and whatever a solver writes lands in r.
std::vector<double*> Pointers(EigRows& r) {
  std::vector<double*> p;
  for (auto& row : r) p.push_back(row.data());
  return p;
}

// Taken by value because dgeev destroys its input. Eigen's column-major storage is the layout
// LAPACK expects, so a.data() goes in directly with n as the leading dimension.
std::vector<Complex> LapackEigenvalues(MatrixXd a) {
  const int n = static_cast<int>(a.rows()), one = 1;
  // LAPACK demands a leading dimension of at least 1, so the empty matrix must not reach it.
  if (n == 0) return {};
  std::vector<double> wr(static_cast<size_t>(n)), wi(static_cast<size_t>(n)), work(static_cast<size_t>(8 * n + 64));
  const int lwork = static_cast<int>(work.size());
  int info = 0;
  // With "N" for both sides no vectors are written, but the arguments still need an address and a
  // leading dimension of at least 1.
  double dummy = 0.0;
  dgeev_("N", "N", &n, a.data(), &n, wr.data(), wi.data(), &dummy, &one, &dummy, &one, work.data(), &lwork, &info);
  // A positive info means the QR iteration did not converge, so the eigenvalues below would be
  // incomplete.
  EXPECT_EQ(info, 0);
  std::vector<Complex> out;
  for (int i = 0; i < n; ++i) out.emplace_back(wr[static_cast<size_t>(i)], wi[static_cast<size_t>(i)]);
  return out;
}

// Returns the eigenvalues in ascending order. When vectors is given, its column i receives the
// unit eigenvector of the i-th value.
std::vector<double> LapackSymmetric(MatrixXd a, MatrixXd* vectors = nullptr) {
  const int n = static_cast<int>(a.rows());
  if (n == 0) return {};
  std::vector<double> w(static_cast<size_t>(n)), work(static_cast<size_t>(8 * n + 64));
  const int lwork = static_cast<int>(work.size());
  int info = 0;
  dsyev_(vectors ? "V" : "N", "L", &n, a.data(), &n, w.data(), work.data(), &lwork, &info);
  EXPECT_EQ(info, 0);
  // dsyev has replaced the copy a by the eigenvectors, so a is the result here and no longer the
  // matrix.
  if (vectors) *vectors = a;
  return w;
}

// each eigenvalue of ours matched to a distinct one of LAPACK's within tol (relative to the norm)
void ExpectSameEigenvalues(const std::vector<Complex>& ours, const std::vector<Complex>& lapack, double tol,
                        const std::string& name) {
  // A failed ASSERT leaves this helper only, and the calling test goes on.
  ASSERT_EQ(ours.size(), lapack.size()) << name;
  // Without this marking a double eigenvalue could be matched twice to one partner: ours {1, 1}
  // against {1, 3} would pass, whereas now the second 1 is left with 3, at distance 2.
  std::vector<bool> used(lapack.size(), false);
  for (const Complex& z : ours) {
    // The size stands for "nothing found". A NaN compares false with every distance, so best stays
    // here and the ASSERT below stops before lapack[best] is read out of range.
    size_t best = lapack.size();
    double bestDistance = 1e300;
    for (size_t k = 0; k < lapack.size(); ++k)
      if (!used[k] && std::abs(z - lapack[k]) < bestDistance) {
        bestDistance = std::abs(z - lapack[k]);
        best = k;
      }
    ASSERT_LT(best, lapack.size()) << name;
    used[best] = true;
    // The distance is compared as it is; any scaling by the size of the matrix has to be in tol
    // already.
    EXPECT_LE(bestDistance, tol) << name << ": " << z << " against " << lapack[best];
  }
}

// The solver works on a copy, so m is unchanged afterwards. keep receives the result in the
// solver's own layout, which the eigenvector tests pass on.
std::vector<Complex> OurEigenvalues(const MatrixXd& m, TEigenvalues* keep = nullptr) {
  EigRows a = ToRows(m);
  auto p = Pointers(a);
  TEigenvalues ev;
  ComputeEigenvalues(static_cast<int32_t>(m.rows()), p.data(), ev);
  std::vector<Complex> out;
  for (int i = 0; i < m.rows(); ++i) out.emplace_back(ev.Re[static_cast<size_t>(i)], ev.Im[static_cast<size_t>(i)]);
  if (keep) *keep = ev;
  return out;
}

struct TMatrixCase {
  std::string name;
  MatrixXd a;
  double tol;  // on the eigenvalues
};

// A fixed seed makes the matrix repeatable from run to run; the entries lie in [-1, 1) and are
// drawn row by row.
MatrixXd Random(int n, unsigned seed, bool symmetric) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  MatrixXd m(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) m(i, j) = u(g);
  // eval() computes the sum into a temporary first. Assigned directly, the transpose would read
  // entries already overwritten.
  if (symmetric) m = 0.5 * (m + m.transpose()).eval();
  return m;
}

std::vector<TMatrixCase> GeneralCases() {
  std::vector<TMatrixCase> c;
  MatrixXd m;
  // Checks that size 0 passes through the solver and comes back with no eigenvalues; the tolerance
  // is never used.
  c.push_back({"empty", MatrixXd(0, 0), 0});
  m.resize(1, 1);
  m << -3.5;
  c.push_back({"one", m, 1e-15});
  m.resize(2, 2);
  // The characteristic equation is x^2 + 4 = 0, which gives the pair 2i and -2i.
  m << 0, 1, -4, 0;
  c.push_back({"pair 2i", m, 1e-14});
  m.resize(3, 3);
  // The eigenvalues are 3 and 3 ± sqrt(3).
  m << 4, 1, 0, 1, 3, 1, 0, 1, 2;
  c.push_back({"symmetric", m, 1e-13});
  m.resize(4, 4);
  // A tolerance of 0 demands exactly LAPACK's values, the diagonal entries themselves.
  m << 2, 0, 0, 0, 0, -1, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0.5;
  c.push_back({"diagonal", m, 0});
  m.resize(3, 3);
  m << 2, 1, 0, 0, 2, 1, 0, 0, 2;
  // a Jordan block of 3: the eigenvalue is only determined to about eps^(1/3)
  c.push_back({"defective", m, 2e-5});
  m.resize(4, 4);
  m << 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3;
  // The Q of a QR factorization is orthogonal, so q m q^T is a full matrix that still has the
  // eigenvalues 1, 1, 3, 3.
  MatrixXd q = Random(4, 3, false).householderQr().householderQ();
  c.push_back({"repeated", q * m * q.transpose(), 1e-12});
  m.resize(3, 3);
  // The second row is twice the first, so one eigenvalue is 0.
  m << 1, 2, 3, 2, 4, 6, 1, 1, 1;
  c.push_back({"singular", m, 1e-12});
  m.resize(4, 4);
  // State matrix of two coupled, lightly damped oscillators: rows 1 and 3 say that a position's
  // derivative is its velocity, rows 2 and 4 hold stiffness and damping.
  m << 0, 1, 0, 0, -2, -0.1, 1, 0, 0, 0, 0, 1, 1, 0, -3, -0.2;
  c.push_back({"complex pairs", m, 1e-12});
  c.push_back({"random 12", Random(12, 7, false), 1e-11});
  c.push_back({"random 60", Random(60, 11, false), 1e-10});
  c.push_back({"random symmetric 40", Random(40, 13, true), 1e-11});
  // companion matrix of (x - 1)(x - 2)...(x - 6): well separated but ill-conditioned
  m = MatrixXd::Zero(6, 6);
  // Lowest power first, the leading 1 left out. Negated in the last column, with ones below the
  // diagonal, they make a matrix whose eigenvalues are the roots 1 to 6.
  const double coef[6] = {720, -1764, 1624, -735, 175, -21};  // x^6 - 21 x^5 + ... + 720
  for (int i = 0; i < 5; ++i) m(i + 1, i) = 1.0;
  for (int i = 0; i < 6; ++i) m(i, 5) = -coef[i];
  c.push_back({"companion", m, 1e-7});
  return c;
}

TEST(EigenSolvers, GeneralMatricesAgreeWithLapack) {
  for (const TMatrixCase& t : GeneralCases()) {
    const std::vector<Complex> ours = OurEigenvalues(t.a), lapack = LapackEigenvalues(t.a);
    // The tolerance grows with the largest entry but never shrinks below its table value: for the
    // companion matrix it is 1e-7 * 1764 = 1.764e-4. maxCoeff must not be called on an empty
    // matrix, hence the test of size().
    const double scale = std::max(1.0, t.a.size() ? t.a.cwiseAbs().maxCoeff() : 1.0);
    ExpectSameEigenvalues(ours, lapack, t.tol * scale, t.name);
    // a complex pair takes two places, +b first
    for (size_t i = 0; i < ours.size(); ++i)
      if (ours[i].imag() > 0) {
        ASSERT_LT(i + 1, ours.size()) << t.name;
        // Exact equality is meant: the two places must hold one conjugate pair, not two separately
        // rounded values. The eigenvector test reads place i + 1 on that understanding.
        EXPECT_EQ(ours[i + 1].real(), ours[i].real()) << t.name;
        EXPECT_EQ(ours[i + 1].imag(), -ours[i].imag()) << t.name;
      }
  }
}

// Fixes the order within the pair, which the comparison with LAPACK leaves open because it matches
// in any order.
TEST(EigenSolvers, PairOfTwoByTwo) {
  MatrixXd m(2, 2);
  m << 0, 1, -4, 0;
  TEigenvalues ev;
  OurEigenvalues(m, &ev);
  EXPECT_DOUBLE_EQ(ev.Re[0], 0.0);
  EXPECT_DOUBLE_EQ(ev.Im[0], 2.0);
  EXPECT_DOUBLE_EQ(ev.Im[1], -2.0);
}

TEST(EigenSolvers, InterruptLeavesTheRestAndReturns) {
  MatrixXd m = Random(30, 5, false);
  EigRows a = ToRows(m);
  auto p = Pointers(a);
  TEigenvalues ev;
  // 123 is a marker no eigenvalue can equal: with 30 entries per row, none above 1 in magnitude,
  // an eigenvalue cannot exceed 30.
  ev.Re.assign(30, 123.0);
  ev.Im.assign(30, 123.0);
  TAnalysisProgress progress;
  // The first progress call raises the flag, so the solver has to notice it before storing
  // anything.
  progress.ProcessMessages = [] { LinearAnalysisInterrupted = true; };
  LinearAnalysisInterrupted = false;
  ComputeEigenvalues(30, p.data(), ev, &progress);
  // The flag is global and would otherwise interrupt the tests that run later.
  LinearAnalysisInterrupted = false;
  EXPECT_EQ(std::count(ev.Re.begin(), ev.Re.end(), 123.0), 30);
}

// the eigenvectors: A v = lambda v, real and complex
TEST(EigenSolvers, EigenvectorsSatisfyTheirEquations) {
  for (const TMatrixCase& t : GeneralCases()) {
    // The eigenvalues of these two are accepted with errors of 2e-5 and 1e-7 before scaling, more
    // than the 1e-8 asked of the residuals here. A defective matrix has its own test below.
    if (t.name == "defective" || t.name == "companion") continue;
    const int n = static_cast<int>(t.a.rows());
    TEigenvalues ev;
    OurEigenvalues(t.a, &ev);
    EigRows a = ToRows(t.a);
    auto p = Pointers(a);
    EigRows vectors;
    std::vector<int32_t> kinds;
    ASSERT_EQ(ComputeComplexEigenvectors(n, p.data(), ev, vectors, kinds), 0) << t.name;
    for (int i = 0; i < n; ++i) {
      Eigen::VectorXcd v(n);
      // Read after the eigenvector call, because that call takes ev by reference and may turn a
      // nearly real pair into two real values.
      const Complex lambda(ev.Re[static_cast<size_t>(i)], ev.Im[static_cast<size_t>(i)]);
      if (ev.Im[static_cast<size_t>(i)] == 0.0) {
        for (int j = 0; j < n; ++j) v(j) = vectors[static_cast<size_t>(i)][static_cast<size_t>(j)];
      } else if (ev.Im[static_cast<size_t>(i)] > 0.0) {
        // Row i holds the real part and row i + 1 the imaginary part of the vector for a + bi.
        for (int j = 0; j < n; ++j)
          v(j) = Complex(vectors[static_cast<size_t>(i)][static_cast<size_t>(j)],
                         vectors[static_cast<size_t>(i + 1)][static_cast<size_t>(j)]);
        EXPECT_LT(kinds[static_cast<size_t>(i + 1)], 0) << t.name;
        // Both halves of a pair carry the same group number, negated in the second place.
        EXPECT_EQ(kinds[static_cast<size_t>(i + 1)], -kinds[static_cast<size_t>(i)]) << t.name;
      } else {
        // The vector for a - bi is the conjugate of the one just checked, since the matrix is
        // real, and needs no check of its own.
        continue;
      }
      // A zero vector would satisfy the equation trivially and make the division below 0/0.
      ASSERT_GT(v.norm(), 0.0) << t.name;
      const double residual = (t.a.cast<Complex>() * v - lambda * v).norm() / v.norm();
      EXPECT_LT(residual, 1e-8 * std::max(1.0, t.a.cwiseAbs().maxCoeff())) << t.name << " eigenvalue " << lambda;
    }
  }
}

TEST(EigenSolvers, RepeatedEigenvaluesGetIndependentVectors) {
  MatrixXd m(4, 4);
  m << 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3;
  TEigenvalues ev;
  OurEigenvalues(m, &ev);
  EigRows a = ToRows(m);
  auto p = Pointers(a);
  EigRows vectors;
  std::vector<int32_t> kinds;
  ASSERT_EQ(ComputeComplexEigenvectors(4, p.data(), ev, vectors, kinds), 0);
  MatrixXd V(4, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) V(j, i) = vectors[static_cast<size_t>(i)][static_cast<size_t>(j)];
  // If each double eigenvalue returned one vector twice, the rank would be 2.
  EXPECT_EQ(Eigen::FullPivLU<MatrixXd>(V).rank(), 4);
  // the two groups: equal eigenvalues share a group number
  std::vector<int32_t> groups = kinds;
  // Sorted because the order in which the eigenvalues come out is not part of this check.
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<int32_t>{1, 1, 2, 2}));
}

TEST(EigenSolvers, DefectiveMatrixHasOneVectorRepeated) {
  MatrixXd m(2, 2);
  // The eigenvalue 2 is double but has the single eigenvector direction (1, 0), so both places
  // must hold it, bit for bit.
  m << 2, 1, 0, 2;
  TEigenvalues ev;
  OurEigenvalues(m, &ev);
  EigRows a = ToRows(m);
  auto p = Pointers(a);
  EigRows vectors;
  std::vector<int32_t> kinds;
  EXPECT_EQ(ComputeComplexEigenvectors(2, p.data(), ev, vectors, kinds), 0);
  EXPECT_NEAR(std::fabs(vectors[0][0]), 1.0, 1e-12);
  EXPECT_NEAR(vectors[0][1], 0.0, 1e-7);
  EXPECT_EQ(vectors[0], vectors[1]);
}

TEST(EigenSolvers, NearlyRealPairIsTwoRealEigenvalues) {
  // Given by hand rather than computed. They are the exact eigenvalues of the matrix below, since
  // (x + 1)^2 = -1e-18 gives -1 ± 1e-9 i.
  TEigenvalues ev{{-1.0, -1.0}, {1e-9, -1e-9}};
  MatrixXd m(2, 2);
  m << -1, 1e-18, -1, -1;
  EigRows a = ToRows(m);
  auto p = Pointers(a);
  EigRows vectors;
  std::vector<int32_t> kinds;
  ComputeComplexEigenvectors(2, p.data(), ev, vectors, kinds);
  // The solver writes back into ev: the tiny imaginary parts become exactly 0, and the two equal
  // real values then share a group.
  EXPECT_EQ(ev.Im[0], 0.0);
  EXPECT_EQ(ev.Im[1], 0.0);
  EXPECT_EQ(kinds[0], kinds[1]);
}

// ---------------------------------------------------------------- symmetric

struct TSymmetricCase {
  std::string name;
  MatrixXd a;
};

std::vector<TSymmetricCase> SymmetricCases() {
  std::vector<TSymmetricCase> c;
  MatrixXd m;
  m.resize(1, 1);
  m << 4.0;
  c.push_back({"one", m});
  m.resize(2, 2);
  m << 2, -1, -1, 1;
  c.push_back({"two", m});
  m.resize(4, 4);
  // Deliberately out of order, so that the solver has to sort to -2, 1, 3, 5 and move the modes
  // along.
  m << 5, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 3;
  c.push_back({"diagonal", m});
  // a spring chain of 10 masses
  m = MatrixXd::Zero(10, 10);
  for (int i = 0; i < 10; ++i) {
    // The last mass has a spring on one side only, hence 1 instead of 2; the first is also tied to
    // the wall.
    m(i, i) = i < 9 ? 2.0 : 1.0;
    if (i > 0) m(i, i - 1) = m(i - 1, i) = -1.0;
  }
  c.push_back({"chain", m});
  c.push_back({"random 25", Random(25, 21, true)});
  m = Random(6, 5, true);
  // Clearing row and column together keeps the matrix symmetric and gives it an exact eigenvalue
  // 0.
  m.row(5).setZero();
  m.col(5).setZero();
  c.push_back({"singular", m});
  return c;
}

TEST(NaturalFrequencies, EigenvaluesAndModesAgreeWithLapack) {
  for (const TSymmetricCase& t : SymmetricCases()) {
    const int n = static_cast<int>(t.a.rows());
    MatrixXd V;
    const std::vector<double> lapack = LapackSymmetric(t.a, &V);
    EigRows a = ToRows(t.a);
    // only the lower triangle is read
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) a[static_cast<size_t>(i)][static_cast<size_t>(j)] = 99.0;
    auto p = Pointers(a);
    std::vector<double> lambda;
    EigRows modes;
    SolveNaturalFrequencies(n, lambda, p.data(), modes, true, false);
    ASSERT_EQ(lambda.size(), lapack.size()) << t.name;
    for (int i = 0; i < n; ++i) EXPECT_NEAR(lambda[static_cast<size_t>(i)], lapack[static_cast<size_t>(i)], 1e-12 * std::max(1.0, std::fabs(lapack[static_cast<size_t>(i)]))) << t.name;
    for (int i = 0; i < n; ++i) {
      // LAPACK's vector scaled so that its entry of largest magnitude is +1
      Eigen::VectorXd v = V.col(i);
      Eigen::Index at = 0;
      v.cwiseAbs().maxCoeff(&at);
      // Dividing by the signed entry, not its magnitude, also removes LAPACK's arbitrary sign.
      v /= v(at);
      Eigen::VectorXd ours(n);
      for (int j = 0; j < n; ++j) ours(j) = modes[static_cast<size_t>(i)][static_cast<size_t>(j)];
      EXPECT_NEAR(ours.cwiseAbs().maxCoeff(), 1.0, 1e-12) << t.name;
      // distinct eigenvalues: the same vector; the residual in any case
      const bool distinct = (i == 0 || lapack[static_cast<size_t>(i)] - lapack[static_cast<size_t>(i - 1)] > 1e-6) &&
                            (i == n - 1 || lapack[static_cast<size_t>(i + 1)] - lapack[static_cast<size_t>(i)] > 1e-6);
      // For equal eigenvalues any basis of their space is valid, so comparing single vectors would
      // mean nothing.
      if (distinct) {
        // entries of equal magnitude may pick the other sign
        EXPECT_LT(std::min((ours - v).cwiseAbs().maxCoeff(), (ours + v).cwiseAbs().maxCoeff()), 1e-8)
            << t.name << " mode " << i + 1;
      }
      // Uses t.a, whose upper triangle was not overwritten with 99.
      EXPECT_LT((t.a * ours - lambda[static_cast<size_t>(i)] * ours).norm(), 1e-9 * std::max(1.0, t.a.norm())) << t.name;
    }
  }
}

TEST(NaturalFrequencies, RepeatedEigenvaluesGiveOrthogonalModes) {
  // The eigenvalue 2 appears three times, so the solver must find three independent vectors in one
  // eigenspace; the rank shows independence and the residuals show that each is an eigenvector.
  MatrixXd d = Eigen::Vector4d(2, 2, 2, 5).asDiagonal();
  MatrixXd q = Random(4, 9, false).householderQr().householderQ();
  MatrixXd m = q * d * q.transpose();
  EigRows a = ToRows(m);
  auto p = Pointers(a);
  std::vector<double> lambda;
  EigRows modes;
  SolveNaturalFrequencies(4, lambda, p.data(), modes, true, false);
  MatrixXd X(4, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) X(j, i) = modes[static_cast<size_t>(i)][static_cast<size_t>(j)];
  EXPECT_EQ(Eigen::FullPivLU<MatrixXd>(X).rank(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_LT((m * X.col(i) - lambda[static_cast<size_t>(i)] * X.col(i)).norm(), 1e-9);
}

TEST(NaturalFrequencies, WithoutModesNothingIsWrittenAndEmptyIsEmpty) {
  MatrixXd m(2, 2);
  m << 3, 1, 1, 3;
  EigRows a = ToRows(m);
  auto p = Pointers(a);
  std::vector<double> lambda;
  // The sevens would betray any write to modes when none are asked for.
  EigRows modes{{7, 7}, {7, 7}};
  SolveNaturalFrequencies(2, lambda, p.data(), modes, false, false);
  EXPECT_NEAR(lambda[0], 2.0, 1e-14);
  EXPECT_NEAR(lambda[1], 4.0, 1e-14);
  EXPECT_EQ(modes, (EigRows{{7, 7}, {7, 7}}));
  // lambda still holds the two values of the previous call, so this also checks that it is
  // emptied; the matrix pointer may be null for n = 0.
  SolveNaturalFrequencies(0, lambda, nullptr, modes, true, false);
  EXPECT_TRUE(lambda.empty());
}

TEST(NaturalFrequencies, NormalizeByLargestTakesTheFirstLargest) {
  std::vector<double> x{1, 2, -2};
  // 2 and -2 tie, the first wins, and its position is returned counting from 1. Dividing by 2
  // gives 0.5, 1, -1.
  EXPECT_EQ(NormalizeByLargest(3, x.data()), 2);
  EXPECT_EQ(x, (std::vector<double>{0.5, 1, -1}));
  std::vector<double> z{0, 0};
  // A zero vector has nothing to divide by: position 0 is returned and the entries stay.
  EXPECT_EQ(NormalizeByLargest(2, z.data()), 0);
  EXPECT_EQ(z, (std::vector<double>{0, 0}));
}

// ---------------------------------------------------------------- the bicycle benchmark

// M q'' + v C1 q' + (g K0 + v^2 K2) q = 0, q = (roll, steer)
struct TWhipple {
  MatrixXd M{2, 2}, C1{2, 2}, K0{2, 2}, K2{2, 2};
  double g = 9.81;
  TWhipple() {
    M << 80.81722, 2.31941332208709, 2.31941332208709, 0.29784188199686;
    C1 << 0, 33.86641391492494, -0.85035641456978, 1.68540397397560;
    K0 << -80.95, -2.59951685249872, -2.59951685249872, -0.80329488458618;
    K2 << 0, 76.59734589573222, 0, 2.65431523794604;
  }
  // Rewrites the second-order equation as x' = A x with x = (q, q'): the upper half says q' = q',
  // the lower half is the equation solved for q''. Returns true because the sweep takes false as a
  // sign to stop.
  bool StateMatrix(double v, EigRows& A) const {
    const MatrixXd Minv = M.inverse();
    MatrixXd a = MatrixXd::Zero(4, 4);
    a.block(0, 2, 2, 2) = MatrixXd::Identity(2, 2);
    a.block(2, 0, 2, 2) = -Minv * (g * K0 + v * v * K2);
    a.block(2, 2, 2, 2) = -Minv * (v * C1);
    A = ToRows(a);
    return true;
  }
};

// A sweep of a single point. A negative result means that all four motions die out at speed v, so
// its sign is the stability test.
double LargestRealPart(const TWhipple& w, double v) {
  TRootLocus locus;
  EXPECT_TRUE(RootSweep(v, v, 1, [&](double p, EigRows& A) { return w.StateMatrix(p, A); }, locus));
  return *std::max_element(locus.ReVal[0].begin(), locus.ReVal[0].end());
}

// Needs exactly one change of stability between lo and hi. From a width of 2 it takes 45 halvings
// to get below 1e-13; the limit of 200 ends the loop in any case.
double Bisect(const TWhipple& w, double lo, double hi) {
  const bool loStable = LargestRealPart(w, lo) < 0;
  for (int k = 0; k < 200 && hi - lo > 1e-13; ++k) {
    // The end whose stability mid shares moves to mid, so the change stays enclosed.
    const double mid = 0.5 * (lo + hi);
    ((LargestRealPart(w, mid) < 0) == loStable ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(Bicycle, EigenvaluesOverSpeedAgreeWithThePublishedOnes) {
  const TWhipple w;
  // the published eigenvalues at 5 m/s: castor, capsize and the weave pair
  TRootLocus locus;
  // Three points put the middle one exactly on 5.
  ASSERT_TRUE(RootSweep(0.0, 10.0, 3, [&](double p, EigRows& A) { return w.StateMatrix(p, A); }, locus));
  ASSERT_EQ(locus.Computed, 3);
  EXPECT_EQ(locus.Parameter, (std::vector<double>{0.0, 5.0, 10.0}));
  std::vector<Complex> at5;
  for (size_t k = 0; k < 4; ++k) at5.emplace_back(locus.ReVal[1][k], locus.ImVal[1][k]);
  ExpectSameEigenvalues(at5,
                     {Complex(-14.0783896927982, 0), Complex(-0.32286642900409, 0),
                      Complex(-0.77534188219585, 4.46486771378823), Complex(-0.77534188219585, -4.46486771378823)},
                     1e-9, "v = 5");
  // at rest: the two inverted-pendulum pairs
  std::vector<Complex> at0;
  for (size_t k = 0; k < 4; ++k) at0.emplace_back(locus.ReVal[0][k], locus.ImVal[0][k]);
  ExpectSameEigenvalues(at0, {Complex(3.13164324790656, 0), Complex(-3.13164324790656, 0), Complex(5.53094371765393, 0),
                           Complex(-5.53094371765393, 0)},
                     1e-9, "v = 0");
  // every point of a finer sweep against LAPACK
  ASSERT_TRUE(RootSweep(0.0, 10.0, 101, [&](double p, EigRows& A) { return w.StateMatrix(p, A); }, locus));
  for (int i = 0; i < 101; ++i) {
    EigRows A;
    // Takes the speed the sweep recorded, so both solvers see the same matrix.
    w.StateMatrix(locus.Parameter[static_cast<size_t>(i)], A);
    MatrixXd a(4, 4);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) a(r, c) = A[static_cast<size_t>(r)][static_cast<size_t>(c)];
    std::vector<Complex> ours;
    for (size_t k = 0; k < 4; ++k) ours.emplace_back(locus.ReVal[static_cast<size_t>(i)][k], locus.ImVal[static_cast<size_t>(i)][k]);
    ExpectSameEigenvalues(ours, LapackEigenvalues(a), 1e-10, "v = " + std::to_string(locus.Parameter[static_cast<size_t>(i)]));
  }
}

TEST(Bicycle, WeaveAndCapsizeSpeeds) {
  const TWhipple w;
  // The bicycle goes from unstable to stable in the first interval and back in the second, so
  // Bisect has to work in both directions.
  EXPECT_NEAR(Bisect(w, 3.0, 5.0), 4.29238253634111, 1e-8);
  EXPECT_NEAR(Bisect(w, 5.0, 7.0), 6.02426201538837, 1e-8);
  // stable between them, unstable outside
  EXPECT_LT(LargestRealPart(w, 5.0), 0.0);
  EXPECT_GT(LargestRealPart(w, 4.0), 0.0);
  EXPECT_GT(LargestRealPart(w, 6.5), 0.0);
}

TEST(RootLocus, ParametersRunFromLeftToRightEitherWay) {
  // Points count from 1: the second of three from 2 to 1 is 2 + (1 - 2) * 1/2 = 1.5.
  EXPECT_DOUBLE_EQ(SweepParameter(2.0, 1.0, 3, 1), 2.0);
  EXPECT_DOUBLE_EQ(SweepParameter(2.0, 1.0, 3, 2), 1.5);
  EXPECT_DOUBLE_EQ(SweepParameter(2.0, 1.0, 3, 3), 1.0);
  // the sweep's current value, which the output variables read, beside the points
  SweepParameterValue = SweepParameter(2.0, 1.0, 3, 2);
  EXPECT_EQ(SweepParameterValue, 1.5);
  // Global state, put back so that later tests do not see 1.5.
  SweepParameterValue = 0.0;
  // a matrix that cannot be built stops the sweep and zeroes the rest
  TRootLocus locus;
  int calls = 0;
  EXPECT_FALSE(RootSweep(0.0, 1.0, 4, [&](double, EigRows& A) {
    A = {{1.0}};
    // The third call fails, so two points are computed, while ReVal still has four rows and the
    // rows not computed hold zeros.
    return ++calls < 3;
  }, locus));
  EXPECT_EQ(locus.Computed, 2);
  ASSERT_EQ(locus.ReVal.size(), 4u);
  EXPECT_EQ(locus.ReVal[3], std::vector<double>{0.0});
  // a stop before the fourth point keeps three
  int points = 0;
  // A requested stop is not a failure: the sweep returns true and Computed tells how far it got.
  EXPECT_TRUE(RootSweep(0.0, 1.0, 6, [&](double, EigRows& A) {
    A = {{1.0}};
    ++points;
    return true;
  }, locus, [&] { return points == 3; }));
  EXPECT_EQ(locus.Computed, 3);
}

}  // namespace
}  // namespace qw::testing_eigen
