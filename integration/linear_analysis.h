#pragma once
// The linear analysis of a model opened for simulation: its static
// equilibrium by Newton iterations on the generalized forces, the stiffness
// K = dQ/dq and damping D = dQ/dv by forward differences at perturbed states
// of the run, the mass matrix M at the equilibrium; from them the undamped
// natural frequencies and modes, the first-order state matrix, its complex
// eigenvalues and a stability verdict. The run is passed explicitly; the
// perturbed states are the run's predicted state only, and the run's own
// state is the equilibrium afterwards (or what it was, on failure). The
// model is never written.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "linear/eigen_solvers.h"
#include "simulation/run/linear_matrices.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TIdentifier;

// stop when the Newton matrix is singular (else a vanishing pivot takes 100 times its right side)
extern bool BreakBySingularJacobian;

// the matrices of the run's last analysis (TLinearMatrices: simulation/run/linear_matrices.h)
TLinearMatrices& LinearMatrices(TRunData& run);

// a label of the calling window: its caption ("e=...")
using TErrorLabel = std::function<void(const std::string& caption)>;

// the equilibrium of tree Tree (1-based) and the matrices asked for; true when
// an equilibrium was found (the run is left there), false with the run as it was
bool ComputeLinearModel(TRunData& run, int32_t Tree, bool RedrawIterations, bool ComputeMassMatrix,
                        bool ComputeStiffness, bool ComputeDamping, const TErrorLabel& ErrorLabel,
                        bool RedrawOnFailure, bool RedrawAtEnd, const TAnalysisProgress* Progress);

// signed natural frequencies in rad/s (negative: an unstable direction) and,
// with WantModes, the modes (row i for frequency i, largest entry 1)
bool ComputeUndampedFrequencies(TRunData& run, int32_t Tree, std::vector<double>& Frequencies, TDenseMatrix& Modes,
                                bool WantModes);

// dense M (full symmetric), D (zero without damping) and K of order SizeGen;
// false with the matrices untouched when there is nothing to analyse
bool GetLinearMatrices(TRunData& run, int32_t Tree, TDenseMatrix& M, TDenseMatrix& D, TDenseMatrix& K,
                       bool WithDamping);

// A = [[0, I], [-M^-1 K, -M^-1 D]] of order 2 SizeGen (empty on failure)
bool BuildStateMatrix(TRunData& run, int32_t Tree, TDenseMatrix& A);
// the same from given matrices (false with a singular M)
bool StateMatrixOf(const TDenseMatrix& M, const TDenseMatrix& D, const TDenseMatrix& K, TDenseMatrix& A);

// the frequency window's mode shapes, from the coordinates of the last
// analysis moved: the fourth Euler parameter of each quaternion back on the
// unit sphere; in a tree held by cut constraints the dependent coordinates
// (and velocities) back on the constraints, the analysis's coordinates held;
// false when the constraints cannot be met
bool SatisfyLinearConstraints(TRunData& run, int32_t Tree);

// the run's matrices of its last analysis cleared
void FreeLinearMatrices(TRunData& run);

// every eigenvalue of the state matrix of tree 1 with a negative real part;
// MaxRealRoot the largest real part (-1e100 when nothing was computed)
bool VerifyStability(TRunData& run, double& MaxRealRoot);
double StableVelocity();
// the task libraries' service VerifyStability (StableVelocity is 0): the
// analysis of the run of the calling thread
void InstallLinearAnalysisServices();

// a sweep's step: the identifier takes the value for the run (its expression
// stays), and the run-time model takes it: identifier arrays and expressions
void SetSweepIdentifier(TRunData& run, TIdentifier& Identifier, double Value);

// the coordinates and velocities of every subsystem of a tree (1-based)
using TTreeStateBackup = std::vector<std::array<std::vector<double>, 2>>;
TTreeStateBackup SaveTreeState(TRunData& run, int32_t Tree);
// the saved state back, into the predicted state as well
void RestoreTreeState(TRunData& run, int32_t Tree, const TTreeStateBackup& Saved);

// a point of an equilibrium sweep at parameter value p: the sweep parameter
// (the output variable of the sweep) takes p, the model time is 0, all forces
// are computed and every stored output variable and window takes the point
void RecordSweepPoint(TRunData& run, double p);

// the eigenvalues of a square matrix (copied) through the general solver
TEigenvalues EigenvaluesOf(const TDenseMatrix& A);

}  // namespace qw
