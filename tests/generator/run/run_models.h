#pragma once
// The models the generator's run tests derive and open: pendulum, double
// pendulum, spring-mass, free body on three angles, a spatial chain of 8
// links, joints driven by time functions, and a model with force laws, a
// spring-damper and gravity either way.
#include <string>
#include <vector>

#include "tests/generator/model_fixtures.h"

namespace qw::testing_sim {

struct RunModel {
  const char* name;
  std::string text;
};

// a mass on a slide along a tilted axis held by a spring-damper law
inline std::string SpringMass() {
  return std::string(genfix::kHead) + "with const; cnst=(g# 9.81);\n" + genfix::Body("1", "Mass", "2.5", "0.3", "0.1") +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tc; ex=0.2; ey=0.5; ez=0; \n"
         "  with et; type=tv; ex=0.6; ey=-0.8; ez=0; coord0=0.4; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n    f0=0; k=40; l0=0.1; d=0.7; q=0; w=0; a=0; \n"
         "with end;\n";
}

inline std::vector<RunModel> RunModels() {
  const std::vector<genfix::Fixture> f = genfix::Fixtures();
  return {{"pendulum", f[0].text},
          {"double_pendulum", f[1].text},
          {"spring_mass", SpringMass()},
          {"free_body", f[3].text},
          {"chain_of_8", genfix::SpatialChain(8)},
          {"time_driven_joints", f[5].text},
          {"loads", genfix::LoadedModel(true)},
          {"loads_gravity_in_equations", genfix::LoadedModel(false)}};
}

}  // namespace qw::testing_sim
