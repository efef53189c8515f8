// The mates of a CAD assembly in the element-by-element Park method (code 9):
// a crank-rocker whose coupler-rocker pin is a point mate, an axis mate, or
// two point-plane mates with the faces kept at a distance beside them. Each
// runs, with the mates held by the method's penalty rows, as the tree
// method's Park run of the same model, within the penalty's compliance and
// the tolerance; the pin's gap, measured from the bodies, stays within that
// compliance along the run.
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
#include "tests/integration/mate_text.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

class ElementByElementMates : public ModelRunTest {
 protected:
  // the coupler's end against the rocker's end along the run, from the
  // bodies' origins and orientations; the bodies' origins at the end
  struct TRun {
    int32_t status = -1;
    double reached = 0.0, gap = 0.0;
    std::vector<double> origins;
    int32_t bodies = 0;
  };
  // (settings: more statements of the control file's "integr" section)
  TRun RunModel(const std::string& text, double end, int32_t method, const testing_cut::FourBar& fb,
                const std::string& settings = "") {
    TRun r;
    EXPECT_TRUE(OpenModel(text)) << Log();
    ReadRunSettings((method == imParallelPark ? "error=1e-7; psolutionmethod=cgm; error_cgm=1e-8; " : "error=1e-7; ") + settings);
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50) return;
      TRunData& run = OwnRunData();
      TSimSubsystem* s = run.State.SubsystemAsSim(1);
      std::vector<TVector3> R, X;
      if (method == imParallelPark) {
        const ebe::TSolverProbe p = ebe::Probe(run);
        r.bodies = p.Bodies;
        // the solver's own bodies, in the subsystem's order: origins and Euler parameters
        for (int32_t b = 0; b < p.Bodies; ++b) {
          const double* q = &p.X[static_cast<size_t>(7 * b)];
          const double e0 = q[3], e1 = q[4], e2 = q[5], e3 = q[6];
          R.push_back({q[0], q[1], q[2]});
          X.push_back({1 - 2 * (e2 * e2 + e3 * e3), 2 * (e1 * e2 + e0 * e3), 2 * (e1 * e3 - e0 * e2)});
        }
      } else {
        NumericKinematics(run, *s, {s->xss[0].data(), s->xss[1].data(), nullptr, false});
        for (int32_t b = 1; b <= s->fBodyCount; ++b) {
          TSimRigidBody* rb = s->ArrayOfBody.GetItem(b)->AsRigidBody();
          R.push_back(rb->Ri0Body());
          const TMatrix3 A = rb->Ai0Body();
          X.push_back({A.m[0], A.m[1], A.m[2]});  // the body's x axis: the first row of global-to-body
        }
      }
      if (R.size() < 3 || X.size() < 3) return;
      // bodies in model order: crank, coupler, rocker; each link along its x axis
      const TVector3 tip{R[1].x + fb.b * X[1].x, R[1].y + fb.b * X[1].y, R[1].z + fb.b * X[1].z};
      const TVector3 end4{R[2].x + fb.c * X[2].x, R[2].y + fb.c * X[2].y, R[2].z + fb.c * X[2].z};
      r.gap = std::max(r.gap, std::hypot(tip.x - end4.x, tip.y - end4.y, tip.z - end4.z));
      r.origins.clear();
      for (const TVector3& o : R) r.origins.insert(r.origins.end(), {o.x, o.y, o.z});
    };
    r.status = Run(end, 0.01, method);
    r.reached = reached;
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return r;
  }
};

TEST_F(ElementByElementMates, ACrankRockerPinnedByMatesRunsAsTheTreeMethod) {
  testing_cut::FourBar fb;
  fb.a = 0.4, fb.b = 1.2, fb.c = 1.0, fb.d = 1.1;
  fb.m[0] = 1.0, fb.m[1] = 1.5, fb.m[2] = 1.2;
  const double t2 = 1.0, end = 0.3;
  const TMateSide tip{"Coupler", "point", {fb.b, 0, 0}, {0, 0, 0}};
  const std::string pin =
      MateJoint("Across", "coincident", {"Rocker", "plane", {fb.c, 0, 0}, {1, 0, 0}}, tip) +
      MateJoint("Along", "coincident", {"Rocker", "plane", {0.3, 0, 0.2}, {0, 1, 0}}, tip);
  struct Case {
    const char* Name;
    std::string Closure;
  };
  const Case cases[] = {
      {"point-point coincident", MateJoint("Pin", "coincident", tip, {"Rocker", "point", {fb.c, 0, 0}, {0, 0, 0}})},
      {"line-line concentric", MateJoint("Pin", "concentric", {"Coupler", "line", {fb.b, 0, 0.3}, {0, 0, 1}},
                                         {"Rocker", "line", {fb.c, 0, -0.2}, {0, 0, 1}})},
      {"point-plane twice, faces at a distance",
       MateJoint("Faces", "distance", {"Coupler", "plane", {0, 0, 0.1}, {0, 0, 1}},
                 {"Rocker", "plane", {0.4, 0, 0.25}, {0, 0, 1}}, 0.15) +
           pin},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    const std::string text = FourBarWith(fb, t2, k.Closure);
    const TRun tree = RunModel(text, end, imPark, fb);
    const TRun ebe = RunModel(text, end, imParallelPark, fb);
    ASSERT_EQ(tree.status, 0) << Log();
    ASSERT_EQ(ebe.status, 0) << Log();
    EXPECT_NEAR(ebe.reached, end, 1e-9);
    EXPECT_EQ(ebe.bodies, 3);
    double dr = tree.origins.size() == ebe.origins.size() ? 0.0 : 1e300;
    for (size_t i = 0; i < std::min(tree.origins.size(), ebe.origins.size()); ++i)
      dr = std::max(dr, std::fabs(tree.origins[i] - ebe.origins[i]));
    std::printf("[ebe mates] %-40s |dr| %.3e m  gap %.3e m (tree %.3e)\n", k.Name, dr, ebe.gap, tree.gap);
    EXPECT_LT(tree.gap, 1e-9);
    // the penalty rows give under the loads of a few g (500 Hz: about 1e-6 m per g)
    EXPECT_LT(ebe.gap, 2e-5);
    EXPECT_LT(dr, 2e-4);
    // the mates on the worker threads: the same numbers
    const TRun threaded = RunModel(text, end, imParallelPark, fb, "usethreads=true; nthreads=4;");
    ASSERT_EQ(threaded.status, 0) << Log();
    EXPECT_TRUE(threaded.origins == ebe.origins) << "not the same numbers on the workers";
  }
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim
