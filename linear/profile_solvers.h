#pragma once
// Profile (skyline) factorisations and solvers of the step systems: the
// global matrix of a tree, the mass matrices of its subsystems, the reduced
// and the constraint systems. Work stays inside the profile of a matrix (the
// band from the first non-zero entry of a row to the diagonal).
//
// Matrices are rows of doubles, row i at index i - 1, column j at j - 1; a
// symmetric matrix is read by its lower triangle only. Vectors and profiles
// are 1-based through pointers to element 1 (entry i at p[i - 1]).
// Everything works in place; status 0 is success, 1 a failed pivot during a
// factorisation, 2 a diagonal too small (or a result that is not a number)
// during a substitution. Nothing here shows a message or throws.
#include <array>
#include <cstdint>
#include <vector>

namespace qw {

struct TStepValues;
struct TProfileWork;

using TRowMatrix = std::vector<std::vector<double>>;
// the three right-hand sides of a step; the first RightHandSideCount are solved
using TRhsVectors = std::array<double*, 3>;

// Cholesky factor of the lower triangle; entries that are 0 take no part in the
// sums. A pivot <= 1e-12 (or not a number) sets status 1 and clears its column,
// and the factorisation goes on.
void CholeskyDecompose(TRowMatrix& a, int32_t n, int32_t& status);
// row i: the column of its first non-zero entry left of the diagonal, i when none
void RowProfileStarts(const TRowMatrix& a, int32_t n, int32_t* rowStart);
// RowProfileStarts over the starts rowStart holds: true when any of them changed
bool UpdateRowProfileStarts(const TRowMatrix& a, int32_t n, int32_t* rowStart);
// column i: the last row below the diagonal with a non-zero entry, i when none
void ColumnProfileEnds(const TRowMatrix& a, int32_t n, int32_t* colEnd);
// column end(j) := the last row whose profile reaches column j
void ProfileColumnEnds(int32_t n, const int32_t* rowStart, int32_t* colEnd);
// column start(j) := the row start of the last row whose profile reaches column j
void ProfileColumnStarts(int32_t n, const int32_t* rowStart, int32_t* colStart);

// profile Cholesky factorisation; a pivot <= 1e-17 (or not a number) sets
// status 1 and clears its column, and the factorisation goes on (a large
// system's working space in work)
void CholeskyDecomposeProfile(TProfileWork& work, TRowMatrix& a, int32_t n, int32_t& status, const int32_t* rowStart,
                              const int32_t* colEnd);
// the same in a working space of its own
void CholeskyDecomposeProfile(TRowMatrix& a, int32_t n, int32_t& status, const int32_t* rowStart,
                              const int32_t* colEnd);
// the symmetric step solver: column ends from the row starts (computeProfiles),
// the factor (unless decomposed), then every right-hand side; timings go to
// the solver statistics
// (the right-hand sides per sweep and the statistics are step's)
void SolveProfileCholesky(TStepValues& step, TRowMatrix& a, const TRhsVectors& b, int32_t n, int32_t& status,
                          const int32_t* rowStart, int32_t* colEnd, bool computeProfiles, bool decomposed);
// substitution with an existing profile Cholesky factor; status is written only on failure
void CholeskySolveProfile(TStepValues& step, const TRowMatrix& a, const TRhsVectors& b, int32_t n,
                          int32_t& status, const int32_t* rowStart, int32_t* colEnd, bool computeEnds);

// profile LU factorisation without pivoting: unit lower factor below the
// diagonal, upper factor on and above it. rowStart(i) is the first column of
// row i, upperStart(i) the first row of column i. A pivot that is 0 or not a
// number sets status 1, takes 1.0 in its place and clears its column below;
// an entry that is not a number also sets status 1.
void DecomposeProfileLU(TRowMatrix& a, int32_t n, int32_t& status, const int32_t* rowStart,
                        const int32_t* upperStart);
// the non-symmetric step solver: profiles from the pattern (computeProfiles),
// the factor (decompose), then every right-hand side; upperRowEnd may be null
// (rows then end at n). A zero diagonal in the back sweep sets status 2 and
// leaves that entry as it was.
void SolveProfileLU(const TStepValues& step, TRowMatrix& a, const TRhsVectors& b, int32_t n, int32_t& status,
                    int32_t* rowStart, int32_t* upperStart, const int32_t* upperRowEnd, bool computeProfiles,
                    bool decompose);

}  // namespace qw
