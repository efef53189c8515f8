#pragma once
// 1-based vectors and row-pointer matrices of Doubles, profile (skyline)
// storage, the pivoting linear solver with its signed Cholesky path, and the
// damped Newton solver for nonlinear systems.
//
// VectRPtr, VectIPtr and MatrRPtr are handles: copies share the elements, as
// pointers do. Only the Alloc/Free routines below create and release them.
// Indices are 1-based; the storage underneath is 0-based and contiguous.
#include <cassert>
#include <cstdint>
#include <functional>
#include <limits>

namespace qw {

constexpr int32_t MaxInt = std::numeric_limits<int32_t>::max();

struct TMatrixAccess;  // the allocation routines' access to the handles

// a 1-based vector of N elements
template <class T>
class TVectPtr {
 public:
  TVectPtr() = default;
  T& operator()(int32_t i) const {
    assert(i >= 1 && i <= n_);
    return p_[i - 1];
  }
  T* Data() const { return p_; }  // element 1; N contiguous elements
  int32_t Size() const { return n_; }
  explicit operator bool() const { return p_ != nullptr; }
  friend bool operator==(const TVectPtr& a, const TVectPtr& b) { return a.p_ == b.p_; }

 private:
  friend struct TMatrixAccess;
  TVectPtr(T* p, int32_t n) : p_(p), n_(n) {}
  T* p_ = nullptr;
  int32_t n_ = 0;
};

using VectRPtr = TVectPtr<double>;
using VectIPtr = TVectPtr<int32_t>;

// one row of a row matrix: the stored columns First..First+Count-1
struct TMatrRow {
  double* Data = nullptr;  // column First at Data[0]; null when nothing is stored
  int32_t First = 1;
  int32_t Count = 0;
  int32_t Last() const { return First + Count - 1; }
  bool Stores(int32_t j) const { return j >= First && j - First < Count; }
};

// N rows, each storing a span of columns (all of them for a dense matrix,
// 1..i for a lower triangle, the profile for a profile matrix)
class MatrRPtr {
 public:
  MatrRPtr() = default;
  // element (i, j); j must be stored in row i
  double& operator()(int32_t i, int32_t j) const {
    assert(i >= 1 && i <= n_ && rows_[i - 1].Stores(j));
    const TMatrRow& r = rows_[i - 1];
    return r.Data[j - r.First];
  }
  // element (i, j), 0 for a column that row i does not store
  double Get(int32_t i, int32_t j) const {
    const TMatrRow& r = rows_[i - 1];
    return r.Stores(j) ? r.Data[j - r.First] : 0.0;
  }
  bool Stores(int32_t i, int32_t j) const { return rows_[i - 1].Stores(j); }
  const TMatrRow& Row(int32_t i) const { return rows_[i - 1]; }
  int32_t Rows() const { return n_; }
  int32_t Cols() const { return cols_; }  // largest column any row may store
  explicit operator bool() const { return rows_ != nullptr; }
  friend bool operator==(const MatrRPtr& a, const MatrRPtr& b) { return a.rows_ == b.rows_; }

 private:
  friend struct TMatrixAccess;
  TMatrRow* rows_ = nullptr;
  int32_t n_ = 0;
  int32_t cols_ = 0;
};

// ---- allocation (misuse raises EQWError naming the routine) ----

// V := null when N < 1, else N elements, zero or copied from Init[0..N-1]
void AllocVector(VectRPtr& V, int32_t N, const double* Init = nullptr);
void AllocVector(VectIPtr& V, int32_t N, const int32_t* Init = nullptr);
// releases V (N must be its size) and sets it to null; a null V is left alone
void FreeVector(VectRPtr& V, int32_t N);
void FreeVector(VectIPtr& V, int32_t N);

// N rows of M zeros with Diag on the diagonal; M = MaxInt: square; M < 0: row
// i has i elements (lower triangle); a row of length 0 is null
void AllocRowMatrix(MatrRPtr& A, int32_t N, int32_t M = MaxInt, double Diag = 0.0);
void FreeRowMatrix(MatrRPtr& A, int32_t N);

// Profile matrix of N rows and NCols columns. HalfBand >= 0: new profile
// vectors, row i spanning max(1, i - HalfBand/2)..min(NCols, i + HalfBand/2),
// or up to i when ProfBeg and ProfEnd are the same vector (symmetric, lower
// part). HalfBand < 0: the rows follow the profiles the caller gives (a null
// ProfEnd then means the symmetric form). All stored elements are 0.
void AllocProfileMatrix(MatrRPtr& A, int32_t N, int32_t NCols, int32_t HalfBand, VectIPtr& ProfBeg,
                        VectIPtr& ProfEnd);
// row i to span Beg..End (Widen: the union with its old span); values of the
// columns that stay are kept, new ones are 0; the profile entries follow
void SetRowProfile(MatrRPtr A, int32_t i, int32_t Beg, int32_t End, VectIPtr ProfBeg,
                   VectIPtr ProfEnd, bool Widen);
// all stored elements 0, the stored diagonal elements Diag
void FillProfileMatrix(MatrRPtr A, int32_t N, int32_t NCols, VectIPtr ProfBeg, VectIPtr ProfEnd,
                       double Diag);
void SwapProfileRows(MatrRPtr A, int32_t i, int32_t j, VectIPtr ProfBeg, VectIPtr ProfEnd);
void FreeProfileMatrix(MatrRPtr& A, int32_t N, VectIPtr& ProfBeg, VectIPtr& ProfEnd,
                       bool KeepProfiles);

// ---- linear solver ----

// Flags of SolveLinearSystem
constexpr int32_t slRowPivoting = 1;  // pivot searched in rows k..N
constexpr int32_t slColPivoting = 2;  // pivot searched in columns k..M (dense storage only)
constexpr int32_t slKeepMatrix = 4;   // no exchanges, A unchanged: B reduced and back-substituted
constexpr int32_t slSymmetric = 8;    // a dense square matrix is taken as symmetric (lower part)

// Solves A*X = B in place: the solution replaces B (max(N, M) entries), A is
// overwritten by its factors. M < 1 means M = N. ProfBeg/ProfEnd give profile
// storage (both null: dense); ProfBeg with ProfEnd null or the same vector is
// the symmetric lower profile, solved by the signed Cholesky method, as is a
// dense square matrix with slSymmetric. RowPerm/ColPerm receive the
// permutations when given. False for a null matrix, a zero pivot or a pivot
// ratio not above |Eps|; A and B are then partly transformed.
bool SolveLinearSystem(int32_t N, MatrRPtr A, VectRPtr B, double Eps = 0.0, VectIPtr ProfBeg = {},
                       VectIPtr ProfEnd = {}, int32_t Flags = slRowPivoting, VectIPtr RowPerm = {},
                       VectIPtr ColPerm = {}, int32_t M = 0);
// the same with NRHS right-hand sides: B has max(N, M) rows of NRHS columns
bool SolveLinearSystem(int32_t N, MatrRPtr A, MatrRPtr B, int32_t NRHS, double Eps = 0.0,
                       VectIPtr ProfBeg = {}, VectIPtr ProfEnd = {}, int32_t Flags = slRowPivoting,
                       VectIPtr RowPerm = {}, VectIPtr ColPerm = {}, int32_t M = 0);

// Signed Cholesky factorisation of the symmetric lower part of A (profile
// rows ProfBeg(i)..i, or dense rows): A = L*D*L' with the signs D in the
// stored diagonal. 1: positive definite, -1: indefinite, 0: a singular pivot
// (its column is cleared in the later rows).
int32_t SignedCholeskyDecomp(int32_t N, MatrRPtr A, VectIPtr ProfBeg = {});
// forward and backward sweeps with the factor; unknowns of singular pivots are 0
void SignedCholeskySolve(int32_t N, MatrRPtr A, VectRPtr B);

// ---- damped Newton solver ----

struct TNewtonSystemRec;
// fills R from X (and J when FDStep is 0)
using TNewtonResidualProc = std::function<void(TNewtonSystemRec& Rec)>;
// sets Tol, FDStep, Damping, the limits, a profile or own X, R, J
using TNewtonInitProc = std::function<void(TNewtonSystemRec& Rec)>;
// may shorten the step Delta by changing Lambda (start 1)
using TNewtonDampingProc =
    std::function<void(TNewtonSystemRec& Rec, VectRPtr Delta, double& Lambda)>;

struct TNewtonSystemRec {
  int32_t N = 0;      // equations
  int32_t M = 0;      // unknowns
  VectRPtr X;         // M unknowns
  VectRPtr R;         // N residuals
  MatrRPtr J;         // N x M Jacobian
  double FDStep = 0;  // relative finite-difference step; 0: Residual fills J
  double Tol = 0;
  TNewtonDampingProc Damping;
  int32_t MaxRestarts = 0;
  int32_t MaxNoImprove = 0;
  int32_t Evaluations = 0;    // residual evaluations so far
  VectIPtr ProfBeg, ProfEnd;  // optional profile of J
  int32_t Flags = 0;          // solver flags of every step
  // Newton steps in all (restarts included); below 1 means
  // NewtonDefaultMaxIterations. Reaching it ends the solve with False.
  int32_t MaxIterations = 0;
};

constexpr int32_t NewtonDefaultMaxIterations = 500;

// Solves Residual(X) = 0 for M unknowns (M < 0: M = N) from the start X; X
// receives the best point found. True when the residual came down to the
// tolerance. The callbacks reach their own data through what they capture.
bool NewtonSystemSolve(const TNewtonResidualProc& Residual, int32_t N, VectRPtr X,
                       const TNewtonInitProc& Init = nullptr, int32_t M = -1);

}  // namespace qw
