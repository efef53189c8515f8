#pragma once
// The coupling constraints of a tree as explicit relations: every row of
// every constraint block gets one dependent (pivot) coordinate with
// coefficient 1, that column is cleared from the other rows, and rows found
// linearly dependent go to the end of their block and out of its count.
// After the elimination a block's GMatr holds the dependency matrix D, its
// CVect the values gamma, Info.index the pivot of each row, Info.frcindx the
// original number of each row; Info.ncons is reduced by Info.idepend.
//
// E (nE x nE, nE the sum of the blocks' rows before the elimination) takes
// the same row operations when given: afterwards row j < nd (nd the sum of
// the reduced counts) is the combination of the original rows that makes the
// j-th kept row (block after block, ncons each), and its columns are laid
// out the same way (the dropped rows after all the kept ones), so the
// multipliers of the kept rows are lambda = E^T r.
#include <cstdint>

#include "linear/profile_solvers.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TTreeInfo;

// pivots under this magnitude leave a row dependent
inline constexpr double kCouplingPivotTolerance = 1e-5;

// Gauss-Jordan elimination with the pivot searched position by position in
// the block's IndSubs order (the first position that offers a pivot above the
// tolerance is taken); AllBlocks clears each pivot column from every block,
// else only from its own block and those after it
void ComputeCouplingTerms(TRunData& run, TTreeInfo& tree, TRowMatrix* E, bool AllBlocks);
// the same with the largest entry over all positions as the pivot
void ComputeCouplingTermsForConstraints(TRunData& run, TTreeInfo& tree, TRowMatrix* E, bool AllBlocks);
// the dependent increments from the independent ones, block by block from the
// last: dx[l][pivot] = -gamma_l - (the row times dx[l] without the pivot), for
// the levels 1..levels
void ComputeCouplingPairs(TRunData& run, TTreeInfo& tree, int32_t levels);

// vector kernels; vectors through a pointer to element 1, n entries
void VecCopy(const double* x, double* y, int32_t n);
void VecZero(double* x, int32_t n);
void VecScale(int32_t n, double* x, double a);
// y := y + a x
void VecAxpy(int32_t n, double* y, const double* x, double a);
// sums in extended precision
double VecDot(int32_t n, const double* x, const double* y);
// the product with column j (1-based) of rows 1..n of a row matrix
double VecDotColumn(int32_t n, const double* x, const TRowMatrix& rows, int32_t j);
// (y_re + i y_im) += (a + i b)(x_re + i x_im)
void VecComplexAxpy(int32_t n, double* y_re, double* y_im, const double* x_re, const double* x_im, double a, double b);

}  // namespace qw
