/*
 * Builds the step equations of one tree from its subsystems' own arrays, and moves a state onto
 * its constraints. A subsystem counts its rows from 1, and row i lands at SizeShift + i in the
 * global arrays, less 1 for the zero-based storage. AssembleJacobian fills GMassMatrix and its
 * profiles from the mass matrices and adds the force Jacobians; FormStepRightHandSides fills
 * GBVect from the subsystems' slots, which it overwrites. SatisfyConstraints stands apart from
 * both and works through the caller's hooks and the increments in dx.
 */
#include "simulation/step_assembly.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "linear/step_values.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/square_matrix.h"
#include "simulation/subsystem_arrays.h"
#include "simulation/sim_tree.h"

namespace qw {

namespace {

// the 1-based number of a tree in the run's list, 0 when it is not there
int32_t AssembledTreeNumber(TRunData& run, const TTreeInfo& tree) {
  const auto& list = run.Trees.SimTreeList;
  for (size_t t = 0; t < list.size(); ++t)
    if (list[t].get() == &tree) return static_cast<int32_t>(t + 1);
  return 0;
}

// a square block of the run-time object added into the lower part of a row matrix
void AddSquareBlockInto(TRowMatrix& global, TSquareMatrix& block) {
  // Both sizes bound the loops, so a row shorter than the block takes only the columns it has; a
  // matrix stored as a triangle gets just its lower part.
  for (int32_t r = 1; r <= block.n && r <= static_cast<int32_t>(global.size()); ++r) {
    auto& row = global[static_cast<size_t>(r - 1)];
    for (int32_t c = 1; c <= block.n && c <= static_cast<int32_t>(row.size()); ++c)
      row[static_cast<size_t>(c - 1)] += block.At(r, c);
  }
}

// the force elements' Jacobian blocks of the run-time object into the tree's step matrix
void AddElementJacobians(TRunData& run, TTreeInfo& tree) {
  TSquareMatrix block;
  block.Resize(tree.GSize);
  run.Main.AddToJacobian(run, AssembledTreeNumber(run, tree), block);
  AddSquareBlockInto(tree.GMassMatrix, block);
}

// the exact Jacobian of the run-time object: the step matrix is M - Alpha2 dQ/dq - Alpha dQ/dv
void AddExactJacobian(TRunData& run, TRowMatrix& global) {
  TSquareMatrix block;
  block.Resize(static_cast<int32_t>(global.size()));
  run.Main.AddExactJM(run, block, -run.Step.StepFactorH2, -run.Step.StepFactorH);
  AddSquareBlockInto(global, block);
}

}  // namespace

// Only the lower triangle is read: columns up to i come from row i, later ones from column i by
// symmetry. For order 3 with a full profile and i = 2 the sum is M(2,1) f1 + M(2,2) f2 + M(3,2)
// f3. f must hold MassOrder values.
double MassRowTimes(TSimGeneralSubsystem& s, int32_t i, const double* f) {
  const auto& m = s.ssMassMatrix;
  double sum = 0.0;
  for (int32_t j = MassRowStart(s, i); j <= i; ++j) sum += m[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] * f[j - 1];
  for (int32_t j = i + 1; j <= MassColumnEnd(s, i); ++j)
    sum += m[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)] * f[j - 1];
  return sum;
}

void BuildMassProfile(TRunData& run, TTreeInfo& tree) {
  for (int32_t isubs : tree.ISubsTree) {
    TSimGeneralSubsystem* s = run.State.GeneralSubsystem(isubs);
    if (!s) continue;
    // A local start moves with its subsystem: with SizeShift 6, row 2 starting at local column 1
    // gives GMassHor 7 for global row 8.
    for (int32_t i = 1; i <= MassOrder(*s) && s->SizeShift + i <= tree.GSize; ++i)
      tree.GMassHor[static_cast<size_t>(s->SizeShift + i - 1)] = MassRowStart(*s, i) + s->SizeShift;
  }
}

void BuildCoupledMassProfile(TRunData& run, TTreeInfo& tree) {
  BuildMassProfile(run, tree);
  for (int32_t isubs : tree.ISubsTree) {
    TSimSubsystem* s = run.State.SubsystemAsSim(isubs);
    if (!s) continue;
    for (int32_t b = 0; b < s->ArrayOfBody.Count(); ++b) {
      TSimCustomBody* body = s->ArrayOfBody.GetItem(b);
      if (!body) continue;
      const size_t couplings = std::min(body->JIndexArray.size(), body->JSubsArray.size());
      for (size_t m = 0; m < couplings; ++m) {
        TSimGeneralSubsystem* other = run.State.GeneralSubsystem(body->JSubsArray[m]);
        TSimCustomBody* partner = other ? other->ArrayOfBody.GetItem(body->JIndexArray[m]) : nullptr;
        // A partner without coordinates has no column to reach.
        if (!partner || partner->CoordArray.empty()) continue;
        // the coupled body's first coordinate in the global numbering
        const int32_t column = other->SizeShift + partner->CoordArray.front();
        for (int32_t k : body->CoordArray) {
          const int32_t row = s->SizeShift + k;
          if (row < 1 || row > tree.GSize || column < 1) continue;
          int32_t& start = tree.GMassHor[static_cast<size_t>(row - 1)];
          // The start only moves left. With row 8 starting at 7, a partner at column 3 lowers it
          // to 3, while one at column 12 changes nothing.
          if (start > column) start = column;
        }
      }
    }
  }
}

void AssembleJacobian(TRunData& run, TTreeInfo& tree, TStepObject& main) {
  const double start = StepClockMilliseconds();
  const int32_t n = tree.GSize;
  if (main.KeepDecomposition || n < 1 || tree.GMassMatrix.size() < static_cast<size_t>(n)) return;
  // dQ/dq and dQ/dv are in general not symmetric, so the flag goes off before SimmetricMassMatrix
  // is asked below; nothing here sets it back.
  if (main.UseExactJM && !tree.ISubsTree.empty())
    if (TSimGeneralSubsystem* first = run.State.GeneralSubsystem(tree.ISubsTree.front())) first->fsSimmetricMassMatrix = false;
  TRowMatrix& g = tree.GMassMatrix;
  // These copies assign and do not add, so they must follow the zeroing and precede addJacobian,
  // whose terms they would otherwise overwrite.
  auto copyLower = [&] {
    for (int32_t isubs : tree.ISubsTree) {
      TSimGeneralSubsystem* s = run.State.GeneralSubsystem(isubs);
      if (!s || !s->MassMatrixInGlobal) continue;
      for (int32_t i = 1; i <= MassOrder(*s); ++i)
        for (int32_t j = MassRowStart(*s, i); j <= i; ++j)
          g[static_cast<size_t>(s->SizeShift + i - 1)][static_cast<size_t>(s->SizeShift + j - 1)] = s->Mass(i, j);
    }
  };
  auto addJacobian = [&] {
    if (main.RunOwnStages) {
      if (main.UseExactJM)
        AddExactJacobian(run, g);
      else
        AddElementJacobians(run, tree);
    } else if (main.UseExactJM) {
      if (main.AddExactJM) main.AddExactJM(g);
    } else if (main.AddToJacobian) {
      main.AddToJacobian(tree);
    }
  };
  if (tree.SimmetricMassMatrix(run)) {
    // the lower triangle
    for (int32_t i = 1; i <= n; ++i) std::fill_n(g[static_cast<size_t>(i - 1)].begin(), i, 0.0);
    copyLower();
    if (run.Settings.Integration.Jacobian) {
      addJacobian();
      // Force terms can fall outside the mass profile, so the row starts are taken from the filled
      // matrix; without them the subsystems' own profiles are enough.
      RowProfileStarts(g, n, tree.GMassHor.data());
    } else {
      BuildMassProfile(run, tree);
    }
  } else {
    BuildCoupledMassProfile(run, tree);
    // Needs the row starts just built, before RowProfileStarts replaces them further down.
    ProfileColumnEnds(n, tree.GMassHor.data(), tree.GMassHorRight.data());
    for (auto& row : g) std::fill(row.begin(), row.end(), 0.0);
    copyLower();
    // the upper part of every subsystem's block by symmetry
    for (int32_t isubs : tree.ISubsTree) {
      TSimGeneralSubsystem* s = run.State.GeneralSubsystem(isubs);
      if (!s) continue;
      for (int32_t i = 1; i <= MassOrder(*s); ++i)
        for (int32_t j = i + 1; j <= MassColumnEnd(*s, i); ++j)
          g[static_cast<size_t>(s->SizeShift + i - 1)][static_cast<size_t>(s->SizeShift + j - 1)] = s->Mass(j, i);
    }
    if (run.Settings.Integration.Jacobian) addJacobian();
    RowProfileStarts(g, n, tree.GMassHor.data());
    tree.GMassVert = tree.GMassHor;
  }
  run.Step.StepTimings.Jacobian = StepClockMilliseconds() - start;
}

// Slot 2 holds the unscaled values q on entry and is overwritten when more than one right-hand
// side is asked for, so each call needs freshly filled slots. With q = 4, StepFactorH2 = 0.01,
// StepFactorH = 0.1 and three right-hand sides, the slots become -0.04, -0.4 and -4; GBVect gets
// each of them plus its M f_corr term.
void FormStepRightHandSides(TRunData& run, TTreeInfo& tree) {
  const int32_t count = std::clamp(run.Step.RightHandSideCount, 1, 3);
  for (int32_t isubs : tree.ISubsTree) {
    TSimGeneralSubsystem* s = run.State.GeneralSubsystem(isubs);
    if (!s) continue;
    double *s1 = BSlot(*s, 1), *s2 = BSlot(*s, 2), *s3 = BSlot(*s, 3);
    if (!s1 || !s2 || !s3) continue;
    for (int32_t i = 1; i <= MassOrder(*s); ++i) {
      const double q = s2[i - 1];
      if (count == 3) s3[i - 1] = -q;
      s1[i - 1] = -q * run.Step.StepFactorH2;
      if (count > 1) s2[i - 1] = -q * run.Step.StepFactorH;
      const int32_t row = s->SizeShift + i;
      if (row > tree.GSize) continue;
      double* slots[3] = {s1, s2, s3};
      for (int32_t k = 1; k <= count; ++k) {
        const TSimVector& f = s->IntegrSet.f_corr[static_cast<size_t>(k - 1)];
        // An f_corr shorter than the mass order counts as zero, since MassRowTimes would read past
        // its end.
        const double mf = f.size() >= static_cast<size_t>(MassOrder(*s)) ? MassRowTimes(*s, i, f.data()) : 0.0;
        tree.GBVect[static_cast<size_t>(k - 1)][static_cast<size_t>(row - 1)] = slots[k - 1][i - 1] + mf;
      }
    }
  }
}

// The constraint branch flag is put back and the blocks are freed on both ways out, but
// RightHandSideCount and the Euler-parameter switch keep their new values. With apply unset the
// increments stay in dx and are not added to xss.
void SatisfyConstraints(TRunData& run, TTreeInfo& tree, bool apply, TConstraintSolution& solution) {
  // 1.
  run.State.SimStatus = 0;
  run.Step.RightHandSideCount = 2;
  const bool saved = solution.ConstraintBranchFlag ? *solution.ConstraintBranchFlag : false;
  if (solution.ConstraintBranchFlag) *solution.ConstraintBranchFlag = false;
  if (solution.EulerParameterSwitch) *solution.EulerParameterSwitch = true;
  run.Step.ConstraintResidualNorms = {};
  auto restore = [&] {
    tree.FreeMemConstraints(true, false);
    if (solution.ConstraintBranchFlag) *solution.ConstraintBranchFlag = saved;
  };
  // 2. the constraints at the current state
  int32_t count = 0;
  ComputeGroupConstraints(run, count, tree, false, false);
  // A failed constraint computation leaves here, before dx is cleared and before any increment is
  // added.
  if (run.State.SimStatus != 0) return restore();
  // 3.
  auto zero = [&] {
    for (int32_t isubs : tree.ISubsTree)
      if (TSimGeneralSubsystem* s = run.State.GeneralSubsystem(isubs))
        for (size_t k = 0; k < 2; ++k) std::fill(s->IntegrSet.dx[k].begin(), s->IntegrSet.dx[k].end(), 0.0);
  };
  solution.SizeGen = tree.GSize;
  zero();
  // 4. the increments that satisfy the constraints
  if (count > 0) {
    if (solution.ComputeCouplingTermsForConstraints) solution.ComputeCouplingTermsForConstraints(tree);
    // Each constraint row takes one unknown away: GSize 12 with blocks of 3 and 1 rows leaves 8.
    for (const TConstraintBlock& b : tree.Blocks) solution.SizeGen -= std::max(b.Info.ncons, 0);
    // Cleared again so that ComputeCouplingPairs starts from zero, whatever the hook before it
    // left in dx.
    zero();
    if (solution.ComputeCouplingPairs) solution.ComputeCouplingPairs(tree);
  }
  // 5.
  if (solution.ComputeAuxiliary) solution.ComputeAuxiliary(tree);
  if (solution.SwitchDependentEulerParameter) solution.SwitchDependentEulerParameter(tree);
  // 6. coordinates and velocities
  if (apply)
    for (int32_t isubs : tree.ISubsTree) {
      TSimGeneralSubsystem* s = run.State.GeneralSubsystem(isubs);
      if (!s) continue;
      for (size_t k = 0; k < 2; ++k) {
        const size_t n = std::min(s->xss[k].size(), s->IntegrSet.dx[k].size());
        for (size_t i = 0; i < n; ++i) s->xss[k][i] += s->IntegrSet.dx[k][i];
      }
    }
  // 7.
  if (solution.NormalizeEulerParameters) solution.NormalizeEulerParameters(tree);
  restore();
}

}  // namespace qw
