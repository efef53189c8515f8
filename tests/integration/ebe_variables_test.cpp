// The element-by-element Park method (code 9) with force laws that read the
// model's user variables and the joints' coordinates: each Newton iteration
// measures the joints' coordinates and computes the subsystems' variables
// again, so that the laws act on the motion as in the tree method's Park run
// of the same model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "integration/ebe/ebe_solver.h"
#include "integration/run_driver.h"
#include "integration/services.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

// a mass on a slider along x driven by a force element whose law is the expression given
std::string PulledSlider(const std::string& expression, const std::string& variables) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
         "with body1; name=\"Mass\"; \n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=0.03; rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.1; \n"
         "with bfrc; name=\"Pull\"; bd1=\"Base0\"; bd2=\"Mass\"; \n  ro1x=-1; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Law\"; type=expression; \n  expression=" + expression + "; \n" + variables + "with end;\n";
}

class ElementByElementVariables : public ModelRunTest {
 protected:
  // the slider's coordinate at the output times of a run by method
  std::vector<double> Path(const std::string& text, int32_t method, double end) {
    std::vector<double> x;
    OpenWithControlFile(text, "error=1e-7; psolutionmethod=cgm; error_cgm=1e-8;");
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50) return;
      TRunData& run = OwnRunData();
      TSimSubsystem* s = run.State.SubsystemAsSim(1);
      if (method != imParallelPark) NumericKinematics(run, *s, {s->xss[0].data(), s->xss[1].data(), nullptr, false});
      x.push_back(s->ArrayOfBody.GetItem(1)->AsRigidBody()->Ri0Body().x);
    };
    EXPECT_EQ(Run(end, 0.01, method), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return x;
  }
};

// the law drives the mass by a force that a user variable gives as a function
// of time, directly or through another variable, or by one of the slider's
// coordinate, directly or through a variable: the variables and the
// coordinate follow each iteration, and the mass moves as in the tree method's run
TEST_F(ElementByElementVariables, ALawOnAVariableActsAsInTheTreeMethod) {
  struct TCase {
    const char* name;
    std::string expression, variables;
  };
  const std::vector<TCase> cases = {
      {"variable", "Drive", "with var; name=\"Drive\"; expression=20*sin(20*t);\n"},
      {"variable of a variable", "Drive",
       "with var; name=\"Phase\"; expression=20*t;\n"
       "with var; name=\"Drive\"; expression=20*sin(Phase);\n"},
      {"time itself", "20*sin(20*t)", ""},
      {"coordinate", "-400*coordinate(Slide, 1, 0)", ""},
      {"variable of the coordinate", "Pull", "with var; name=\"Pull\"; expression=-400*coordinate(Slide, 1, 0);\n"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = PulledSlider(c.expression, c.variables);
    const std::vector<double> tree = Path(text, imPark, 0.3), ebe = Path(text, imParallelPark, 0.3);
    ASSERT_EQ(tree.size(), ebe.size());
    ASSERT_GT(tree.size(), 20u);
    double d = 0.0, swing = 0.0;
    for (size_t k = 0; k < tree.size(); ++k) d = std::max(d, std::fabs(tree[k] - ebe[k])), swing = std::max(swing, std::fabs(tree[k] - 0.1));
    std::printf("[ebe] law on the %s: |dx| %.3e m of a swing of %.3f m\n", c.name, d, swing);
    EXPECT_GT(swing, 0.01);
    // both runs at their tolerance (the coordinate read a step behind: some 5e-3 m)
    EXPECT_LT(d, 5e-5);
  }
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
