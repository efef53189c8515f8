#pragma once
// Model texts of the linear analysis tests.
#include <cmath>
#include <numbers>
#include <string>

#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/cut_joint_fixture.h"

namespace qw::testing_sim {

// a crank hanging under gravity (its centre off the axis), a connecting rod on
// its end, a piston on a slider along x; the rod-piston revolute is cut; a
// damper c on the crank's joint
inline std::string DampedSliderCrank(double r, double l, double c, double crankDegrees) {
  using testing_cut::Offset;
  auto body = [](const std::string& name, double m, double lc) {
    return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) +
           "; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.05; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
  };
  auto joint = [](const std::string& name, const std::string& b1, const std::string& b2, double x1,
                  const std::string& et, const std::string& extra) {
    return "with joint1; name=\"" + name + "\"; type=comm; " + extra + "bd1=\"" + b1 + "\"; bd2=\"" + b2 +
           "\"; \n" + Offset(x1) + "  with et; type=" + et + "; \n";
  };
  // closed at the crank's angle: the rod's angle and the piston's place
  const double th = crankDegrees * std::numbers::pi / 180.0, rod = std::asin(-r * std::sin(th) / l);
  const double x = r * std::cos(th) + l * std::cos(rod);
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
         body("Crank", 4.0, 0.8 * r) + body("Rod", 0.7, 0.5 * l) + body("Piston", 0.5, 0.0) +
         joint("Drive", "Base0", "Crank", 0, "rv; ex=0; ey=0; ez=1; coord0=" + Num(crankDegrees), "") +
         "  with scalarforce; name=\"Drive\"; type=linear; \n    f0=0; k=0; l0=0; d=" + Num(c) + "; q=0; w=0; a=0; \n" +
         joint("Pin", "Crank", "Rod", r, "rv; ex=0; ey=0; ez=1; coord0=" + Num((rod - th) * 180.0 / std::numbers::pi), "") +
         joint("Slide", "Base0", "Piston", 0, "tv; ex=1; ey=0; ez=0; coord0=" + Num(x), "") +
         joint("Wrist", "Rod", "Piston", l, "rv; ex=0; ey=0; ez=1; coord0=" + Num(-rod * 180.0 / std::numbers::pi), "weight=50; ") +
         "with end;\n";
}

}  // namespace qw::testing_sim
