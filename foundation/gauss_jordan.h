#pragma once
// Gauss-Jordan elimination on small dense systems and the elimination of
// constraint rows. A matrix is an array of row pointers (row 1 at A[0],
// column 1 at A[r][0]); row exchanges swap the row pointers and the matching
// right-hand sides, never the row contents. Failure is reported through
// Status or the pivot bookkeeping only.
#include <cstdint>

namespace qw {

// ---- solvers of the service table (C calling convention) ----
extern "C" {

// A X = B for M right-hand sides (B: N row pointers of M values). On success
// Status = 1, B holds X and A the identity; Status = 0 when a pivot is at most
// Eps in magnitude (A and B partly reduced). N < 1 does nothing (Status 1).
void GaussCalc(double** A, double** B, int32_t N, int32_t M, int32_t* Status, double Eps);

// A x = B for one right-hand side (B: N values, x on return). A column whose
// pivot vanishes is skipped when its equation is satisfied as well (a
// dependent equation); an equation left with a right side above Eps in
// magnitude makes the system inconsistent: Status = 0.
void GaussSingleCalc(double** A, double* B, int32_t N, int32_t* Status, double Eps);

}  // extern "C"

// GaussSingleCalc; with Strict false a vanishing pivot whose right side
// exceeds Eps in magnitude is replaced by 100 times that right side and the
// elimination goes on (Status stays 1)
void GaussSingleCalcEx(double** A, double* B, int32_t N, int32_t& Status, double Eps, bool Strict);

// Reduces Mr constraint rows over Nc columns row by row (threshold 1e-7).
// Fixed: Nc flags of columns that never pivot; Weights: Nc factors of the
// pivot size, or null. PivotOf[c-1] := the row number that pivots column c,
// 0 for none. Dependent rows are moved to the end; Dependent counts them.
void GaussConstraintElimination(double** A, double* B, const bool* Fixed, const double* Weights,
                                int32_t* PivotOf, int32_t Mr, int32_t Nc, int32_t& Dependent);

// The same with complete pivoting over the rows not flagged in RowUsed
// (threshold 1e-4); each pivot row is flagged; rows stay in place.
void GaussConstraintEliminationEx(double** A, double* B, const bool* Fixed, const double* Weights,
                                  bool* RowUsed, int32_t* PivotOf, int32_t Mr, int32_t Nc);

}  // namespace qw
