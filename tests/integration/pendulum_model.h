#pragma once
// A pendulum at a small swing as a model text, with its closed-form motion:
// the small-angle motion with its first amplitude correction.
#include <cmath>
#include <string>

#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim::pendulum {

constexpr double kG = 9.81, kMass = 1.0, kIzz = 0.05, kCentre = 0.5;
// the swing (rad) and the small-angle frequency of the pendulum about its centre's lowest place
constexpr double kSwing = 1e-3;
inline const double kOmega = std::sqrt(kMass * kG * kCentre / (kIzz + kMass * kCentre * kCentre));

// one body on a revolute joint about z, gravity along +x: the joint's
// coordinate is the angle from the lowest place, started at kSwing
inline std::string Pendulum() {
  return "with main; version=70 ;\nwith egravity; gravityx=1; gravityy=0; gravityz=0; \n"
         "with body1; name=\"Bob\"; \n  m=" + Num(kMass) + "; ixx=0.01; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=" + Num(kIzz) +
         "; rcx=" + Num(kCentre) + "; rcy=0; rcz=0; \n"
         "with joint1; name=\"Swing\"; type=comm; bd1=\"Base0\"; bd2=\"Bob\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(kSwing * 180.0 / M_PI) + "; \nwith end;\n";
}

// the swing's angle and rate: the frequency falls by a sixteenth of the squared
// swing (the third harmonic, a 192nd of its cube, is below the tolerance)
inline double Angle(double t) { return kSwing * std::cos(kOmega * (1.0 - kSwing * kSwing / 16.0) * t); }
inline double Rate(double t) {
  const double w = kOmega * (1.0 - kSwing * kSwing / 16.0);
  return -kSwing * w * std::sin(w * t);
}

}  // namespace qw::testing_sim::pendulum
