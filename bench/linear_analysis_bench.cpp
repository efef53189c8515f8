// The linear analysis of hanging planar chains of 8 to 64 links: the whole
// analysis (equilibrium from a bent start, K, D, M, the state matrix and its
// eigenvalues), split into the evaluations of the equations and the eigen
// solve, and how it grows with N; then the eigenvalues of the 128 x 128 state
// matrix of the 64-link chain against LAPACK's dgeev on the same matrix,
// measured side by side.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/run_setup.h"
#include "foundation/messages.h"
#include "integration/linear_analysis.h"
#include "linear/eigen_solvers.h"
#include "model/model_core.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"

extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr,
                       double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr, double* work,
                       const int* lwork, int* info);

namespace {

// CPU seconds of the process
double Cpu() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// links of 0.1 m and 1 kg, the first 20 degrees off the vertical, the others bent slightly,
// a torsion damper in every joint
std::string Chain(int n) {
  std::string t = "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n";
  char b[320];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(b, sizeof b,
                  "with body%d; name=\"L%d\"; \r\n  m=1; ixx=2e-4; ixy=0; ixz=0; iyy=9e-4; iyz=0; izz=9e-4; "
                  "rcx=0.05; rcy=0; rcz=0; \r\n",
                  i, i);
    t += b;
  }
  for (int i = 1; i <= n; ++i) {
    const std::string parent = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    t += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + parent +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \r\n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \r\n";
    if (i > 1) t += "  with et; type=tc; ex=0.1; ey=0; ez=0; \r\n";
    std::snprintf(b, sizeof b, "  with et; type=rv; ex=0; ey=0; ez=1; coord0=%.17g; \r\n",
                  i == 1 ? -70.0 : 2.0 * std::sin(1.0 + i));
    t += b;
    t += "  with scalarforce; name=\"D" + std::to_string(i) + "\"; type=linear; \r\n    f0=0; k=0.5; l0=0; d=0.01; q=0; w=0; a=0; \r\n";
  }
  return t + "with end;\r\n";
}

using qw::TDenseMatrix;

double EigenSeconds(const TDenseMatrix& A) {
  TDenseMatrix a = A;
  std::vector<double*> rows;
  for (auto& r : a) rows.push_back(r.data());
  qw::TEigenvalues ev;
  const double t = Cpu();
  qw::ComputeEigenvalues(static_cast<int32_t>(a.size()), rows.data(), ev);
  return Cpu() - t;
}

double DgeevSeconds(const TDenseMatrix& A) {
  const int n = static_cast<int>(A.size()), one = 1;
  std::vector<double> a(static_cast<size_t>(n) * static_cast<size_t>(n)), wr(static_cast<size_t>(n)),
      wi(static_cast<size_t>(n)), work(static_cast<size_t>(64 * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[static_cast<size_t>(j * n + i)] = A[static_cast<size_t>(i)][static_cast<size_t>(j)];
  const int lwork = static_cast<int>(work.size());
  int info = 0;
  double dummy = 0;
  const double t = Cpu();
  dgeev_("N", "N", &n, a.data(), &n, wr.data(), wi.data(), &dummy, &one, &dummy, &one, work.data(), &lwork, &info);
  return Cpu() - t;
}

}  // namespace

int main() {
  qw::LoadProgramMessageFile();
  qw::InitModelCore();
  qw::InitStandardFunctions();
  qw::InitFunctionLibrary();
  std::printf("%6s %10s %10s %8s %10s %10s %8s\n", "links", "whole s", "rhs s", "rhs", "eigen s", "per N^2", "growth");
  double previous = 0.0;
  TDenseMatrix A64;
  for (int n : {8, 16, 32, 64}) {
    qw::bench::ResetForRun();
    if (!qw::MainObject().OpenObject(qw::OwnRunData(), nullptr, Chain(n), false)) {
      std::fprintf(stderr, "the chain of %d links does not open\n", n);
      return 1;
    }
    qw::TRunData& run = qw::OwnRunData();
    const double start = Cpu();
    TDenseMatrix M, D, K, A;
    if (!qw::GetLinearMatrices(run, 1, M, D, K, true) || !qw::StateMatrixOf(M, D, K, A)) {
      std::fprintf(stderr, "the analysis of %d links failed\n", n);
      return 1;
    }
    const double rhs = qw::LinearMatrices(run).RightHandSideSeconds;
    const long count = static_cast<long>(qw::LinearMatrices(run).RightHandSides);
    const double eigen = EigenSeconds(A);
    const double whole = Cpu() - start;
    std::printf("%6d %10.4f %10.4f %8ld %10.4f %10.3g %8.2f\n", n, whole, rhs, count, eigen, whole / (n * n),
                previous > 0 ? whole / previous : 0.0);
    previous = whole;
    if (n == 64) A64 = A;
    qw::MainObject().FreeObject(qw::OwnRunData());
  }
  // side by side, the best of several rounds each
  double ours = 1e30, lapack = 1e30;
  for (int k = 0; k < 7; ++k) {
    ours = std::min(ours, EigenSeconds(A64));
    lapack = std::min(lapack, DgeevSeconds(A64));
  }
  std::printf("eigenvalues of the %zu x %zu state matrix: ours %.5f s, dgeev %.5f s, ratio %.2f (target at most 3)\n",
              A64.size(), A64.size(), ours, lapack, ours / lapack);
  return 0;
}
