#pragma once
// The element-by-element ("parallel") Park solver: every moving body, joint
// and force element of the opened model becomes an element that predicts,
// corrects and finalises its own coordinates. Bodies keep six degrees of
// freedom each (position and Euler parameters, or for the right wheel of a
// wheelset position and three angles of the sequence (3, 1, 2)); joints are stiff, damped
// penalty elements. The Newton system of an iteration is solved body by body,
// by conjugate gradients preconditioned with the bodies' blocks (BiCG for
// non-symmetric Jacobians), or by a profile Cholesky factorisation of the
// assembled matrix. The stages of an iteration can be dealt to worker threads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qw {

struct TRunData;
class TTreeInfo;

namespace ebe {

class TPQWObject;

// what keeps the run's model from the element-by-element method; empty when it can run
std::string Obstacle(TRunData& run);

// one element-by-element Park step of the run's model, which stays short of
// TargetTime; the solver is made at the first step of a run
void ParkStep(TRunData& run, TTreeInfo& tree, double TargetTime);

// the solver of the run ends with the run (its workers stop)
void RunEnds(TRunData& run);

// the solver of a run, null before its first step (tests and benchmarks)
TPQWObject* SolverOf(TRunData& run);

// what tests read of a running solver
struct TSolverProbe {
  int32_t Bodies = 0, Unknowns = 0, Threads = 0;
  int64_t Stages = 0, CGIterations = 0;
  // the chunks of the stages each worker did (a late worker leaves its share to the others)
  std::vector<int64_t> WorkerChunks;
  // of them, each worker's chunks of the stages whose times it keeps
  struct TTimedChunks {
    int64_t Kinematics = 0, Forces = 0, Transfer = 0;
  };
  std::vector<TTimedChunks> WorkerTimedChunks;
  // factorisations of the assembled matrix (profile Cholesky)
  int64_t Factorizations = 0;
  // the run-time forces whose own blocks entered the last iteration
  int32_t ForceBlocks = 0;
  // every force block of the last iteration symmetric (else BiCG solved it)
  bool Symmetric = true;
  // the bodies' positions and Euler parameters (7 each), and velocities (7 each)
  std::vector<double> X, V;
  // each body's own coordinates: position and Euler parameters (7), or
  // position and the three angles of its rotation sequence (6)
  std::vector<std::vector<double>> Coordinates;
};
TSolverProbe Probe(TRunData& run);

// the last Newton system of the solver solved again by method (0 block
// diagonal, 1 CG, 2 profile Cholesky, 3 BiCG) with tolerance tol of the iterative
// solvers: the corrections of all bodies (6 each)
std::vector<double> SolveLastSystem(TRunData& run, int32_t method, double tol);

// the linearised loads of the run's element model at its present positions,
// the bodies at rest: entry (i, j) of the N x N matrix (row-major, 6 unknowns a
// body: translations, then turns about the global axes) is the change of load i
// (forces, moments about the body's origin) per unit change of unknown j, by
// differences of "dx_linear" (which becomes 1e-7); flag 1: the entries on and
// below the diagonal alone, 2: all. Empty before the solver's first step
std::vector<double> LinearizeEquations(TRunData& run, int32_t flag);

}  // namespace ebe
}  // namespace qw
