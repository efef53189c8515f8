#pragma once
// Eigenvalues and eigenvectors of real square matrices: a general matrix by
// plane rotations to upper Hessenberg form and a recursive QR iteration with
// deflation, its eigenvectors from the null space of A - lambda I by
// elimination with complete pivoting (real or complex arithmetic); and the
// symmetric matrix of the natural frequencies (tridiagonal form by rotations,
// QR steps, inverse iteration for the modes).
//
// Matrices are row pointers of doubles, rows and columns numbered from 1
// through the accessors below (row i is A[i - 1], element j is A[i - 1][j - 1]).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qw {

// set by the Interrupt button of the linear analysis window; polled in the long loops
extern bool LinearAnalysisInterrupted;

// what a long computation shows of itself; empty members do nothing
struct TAnalysisProgress {
  std::function<void(const std::string& text)> ProcessText;
  std::function<void(const std::string& text)> SubProcess;
  std::function<void(int32_t position, int32_t maximum)> Position;
  // lets the window work (the Interrupt button)
  std::function<void()> ProcessMessages;
};

struct TEigenvalues {
  std::vector<double> Re, Im;
};

// every eigenvalue of the n x n matrix A (destroyed); a complex pair takes two
// places, +b first. Interrupted (LinearAnalysisInterrupted), the eigenvalues
// not yet found keep what they held
void ComputeEigenvalues(int32_t n, double** A, TEigenvalues& Eigenvalues, const TAnalysisProgress* Progress = nullptr);

// the eigenvectors of A (kept) for its eigenvalues (regrouped: equal ones side
// by side): row i of Vectors for eigenvalue i; a complex pair a + ib, a - ib
// gets the real part of the vector of a + ib in its first row and the
// imaginary part in the second. Kinds: the group number of each eigenvalue,
// negative on the second member of a pair. 0 success, 1 an eigenvalue without
// an eigenvector (or more than its multiplicity), 2 a complex eigenvalue with
// fewer eigenvectors than its multiplicity, 3 interrupted
int32_t ComputeComplexEigenvectors(int32_t n, double* const* A, TEigenvalues& Eigenvalues,
                                   std::vector<std::vector<double>>& Vectors, std::vector<int32_t>& Kinds,
                                   const TAnalysisProgress* Progress = nullptr);

// the index (1-based) of the first entry of largest magnitude, and every
// entry divided by it; 0 (and the vector untouched) when n < 1 or all are 0
int32_t NormalizeByLargest(int32_t n, double* x);

// the eigenvalues of the symmetric n x n matrix A (its lower triangle is read,
// A is destroyed) in ascending order, and with ComputeModes its modes: row i
// of Modes the mode of eigenvalue i, its largest entry +1. ModeCount -1: all.
// A mode that cannot be found is reported when ReportFailures is set
void SolveNaturalFrequencies(int32_t n, std::vector<double>& Eigenvalues, double** A,
                             std::vector<std::vector<double>>& Modes, bool ComputeModes, bool ReportFailures,
                             int32_t ModeCount = -1, const TAnalysisProgress* Progress = nullptr);

}  // namespace qw
