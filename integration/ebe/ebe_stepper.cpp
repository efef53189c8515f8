#include <string>

#include "integration/ebe/ebe_solver.h"
#include "integration/services.h"
#include "integration/stepper.h"
#include "simulation/sim_tree.h"

namespace qw {

namespace {

// the element-by-element Park step advances every body of the model at once:
// the first tree carries it, the others take no step of their own
class TElementByElementStepper final : public TStepper {
 public:
  void Step(TRunData& run, TTreeInfo& tree, int32_t TreeIndex, double TargetTime) const override {
    if (integration::Services().ParallelParkStep) return integration::Services().ParallelParkStep();
    if (TreeIndex == 1) ebe::ParkStep(run, tree, TargetTime);
  }
  std::string Obstacle(TRunData& run) const override {
    return integration::Services().ParallelParkStep ? std::string() : ebe::Obstacle(run);
  }
  // the solver and its workers end with the run
  void RunEnds(TRunData& run) const override { ebe::RunEnds(run); }
};

}  // namespace

const TStepper& ElementByElementStepper() {
  static const TElementByElementStepper stepper;
  return stepper;
}

}  // namespace qw
