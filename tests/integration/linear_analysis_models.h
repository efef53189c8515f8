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

// a free body on Euler parameters (mass 2, a fictitious joint started turned
// by 4 degrees about x + z and moved off its rest), held by six springs
// (k = 100, no preload) whose points and directions hold every motion
inline std::string FreeBodyOnSprings() {
  struct TSpring {
    double r[3], e[3];
  };
  const TSpring springs[] = {{{0.3, 0, 0}, {1, 0, 0}}, {{0.3, 0, 0}, {0, 1, 0}},    {{0, 0.3, 0}, {0, 0, 1}},
                             {{0, 0.3, 0}, {1, 0, 0}}, {{0, 0, 0.3}, {0, 1, 0}}, {{-0.2, 0, 0.1}, {0, 0, 1}}};
  const double L = 0.5;
  std::string text = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
                     "with body1; name=\"Top\"; \n  m=2; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; "
                     "rcx=0; rcy=0; rcz=0; \n"
                     "with joint1; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"Top\"; \n"
                     "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                     "  with fict; \n  ex=1; ey=0; ez=1; angle=4; x0=0.01; y0=-0.02; z0=0.005; \n";
  int i = 0;
  for (const TSpring& s : springs) {
    const std::string name = "K" + std::to_string(++i);
    text += "with bfrc; name=\"" + name + "\"; bd1=\"Base0\"; bd2=\"Top\"; \n  ro1x=" + Num(s.r[0] + L * s.e[0]) +
            "; ro1y=" + Num(s.r[1] + L * s.e[1]) + "; ro1z=" + Num(s.r[2] + L * s.e[2]) + "; ro2x=" + Num(s.r[0]) +
            "; ro2y=" + Num(s.r[1]) + "; ro2z=" + Num(s.r[2]) + "; \n  with scalarforce; name=\"" + name +
            "\"; type=linear; \n    f0=0; k=100; l0=" + Num(L) + "; d=0; q=0; w=0; a=0; \n";
  }
  return text + "with end;\n";
}

}  // namespace qw::testing_sim
