#pragma once
// The right-hand side of one tree of subsystems by the direct method: every
// coordinate is kept and the cut-joint constraints enter with Lagrange
// multipliers. The step system [A G^T; G 0] [dx; mu] = [B; -gamma] is solved
// through the Schur complement of the factored step matrix A (Cholesky when
// every mass matrix is symmetric, LU otherwise); G holds the constraint rows
// in the tree's numbering. Inputs, outputs and the calling contract are those
// of the null-space method (rhs_nullspace.h), whose results it gives; a tree
// without constraint blocks is handed to it.
//
// Status 58 with MassMatrixFailed: the step matrix is not factored. Status 59
// with DirectMethodFailed: a constraint row is empty after the elimination or
// the unsymmetric Schur complement is singular; with MassMatrixFailed: the
// symmetric Schur complement is singular (a redundant set of rows).
#include "integration/rhs_nullspace.h"

namespace qw {

void ComputeRightHandSideDirect(TRunData& run, TTreeInfo& tree, double H, TStepObject& main, TRightHandSideRun& eval);

}  // namespace qw
