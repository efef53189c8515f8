#pragma once
// Small dense factorisations and substitutions for the block systems of the
// element-by-element solver, and a profile Cholesky solve with one
// right-hand side. Matrices and vectors as in profile_solvers.h (rows of
// doubles, vectors through a pointer to element 1), factorised and solved in
// place. No kernel allocates or keeps state: threads may call them at once
// on matrices of their own. Status 0 is success, 1 a failed factorisation.
#include <cstddef>
#include <cstdint>

#include "linear/profile_solvers.h"

namespace qw {

// dense Cholesky of the lower triangle; a pivot <= 1e-12 (or not a number)
// sets status 1, clears its diagonal and the column below, and goes on
void CholeskyDecomposeSemiDefinite(TRowMatrix& a, int32_t n, int32_t& status);
// the same on n x n doubles, row after row (the blocks of the element solver)
void CholeskyDecomposeSemiDefinite(double* a, int32_t n, int32_t& status);
// L y = b and L^T x = y with that factor (a dropped pivot gives 0 for its unknown)
void CholeskySolveFactored(const double* l, double* b, int32_t n);
// the factor, then L y = b and L^T x = y; with a dropped pivot b stays as it was
void CholeskySolveSemiDefinite(TRowMatrix& a, double* b, int32_t n, int32_t& status);
// LU without pivoting (unit L below the diagonal, U on and above); stops with
// status 1 at the first pivot that is 0 or not a number
void DecomposeLU(TRowMatrix& a, int32_t n, int32_t& status);
// DecomposeLU, then the two sweeps when it succeeded
void DecomposeAndSolveLU(TRowMatrix& a, double* b, int32_t n, int32_t& status);
// profile Cholesky for one right-hand side (the factor unless decomposed)
void CholeskySolveProfileSingle(TRowMatrix& a, double* b, int32_t n, int32_t& status, const int32_t* rowStart,
                                const int32_t* colEnd, bool decomposed);

// profile Cholesky on rows kept one after the other (0-based): row i holds
// columns start[i] .. i from rowAt[i] on; false at the first pivot that is not
// positive. The solve: L y = b, then L^T x = y, in place
bool CholeskyDecomposeRowProfile(double* a, const size_t* start, const size_t* rowAt, size_t n);
void CholeskySolveRowProfile(const double* a, const size_t* start, const size_t* rowAt, double* b, size_t n);

// substitutions; a zero diagonal gives 0 for its unknown
void SolveLower(const TRowMatrix& a, double* b, int32_t n);                // L y = b
void SolveLowerTransposed(const TRowMatrix& a, double* b, int32_t n);      // L^T x = y
void SolveUnitLower(const TRowMatrix& a, double* b, int32_t n);            // L y = b, unit diagonal
void SolveUpper(const TRowMatrix& a, double* b, int32_t n);                // U x = y
void SolveUnitLowerTransposed(const TRowMatrix& a, double* b, int32_t n);  // L^T x = y, unit diagonal
void SolveUpperTransposed(const TRowMatrix& a, double* b, int32_t n);      // U^T y = b
void SolveLU(const TRowMatrix& a, double* b, int32_t n);                   // A x = b with an LU factor
void SolveLUTransposed(const TRowMatrix& a, double* b, int32_t n);         // A^T x = b with an LU factor

}  // namespace qw
