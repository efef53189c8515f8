#pragma once
// The crank-rocker four-bar of the run tests: crank 0.2, coupler 0.7, rocker
// 0.5, ground 0.6 (no position where the links fold onto one line), its crank
// from 75 degrees under a gravity of 1 along -y; one loop, closed by the joint
// the program cuts.
#include <string>

namespace qw::testing_sim {

// its main block, bodies and joints, without the closing "with end;"
inline std::string CrankRockerElements() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"Crank\"; \n  m=1.5; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.005; rcx=0.1; rcy=0; rcz=0; \n"
         "with body1; name=\"Coupler\"; \n  m=2; ixx=0.01; ixy=0; ixz=0; iyy=0.08; iyz=0; izz=0.08; rcx=0.35; rcy=0; rcz=0; \n"
         "with body1; name=\"Rocker\"; \n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=0.02; rcx=0.25; rcy=0; rcz=0; \n"
         "with joint1; name=\"Drive\"; type=comm; bd1=\"Base0\"; bd2=\"Crank\"; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=75; \n"
         "with joint1; name=\"Pin\"; type=comm; bd1=\"Crank\"; bd2=\"Coupler\"; \n"
         "  with et; type=tc; ex=0.2; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=-90; \n"
         "with joint1; name=\"Knee\"; type=comm; bd1=\"Coupler\"; bd2=\"Rocker\"; \n"
         "  with et; type=tc; ex=0.7; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=-90; \n"
         "with joint1; name=\"Pivot\"; type=comm; bd1=\"Base0\"; bd2=\"Rocker\"; \n"
         "  with et; type=tc; ex=0.6; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=-90; \n"
         "  with et; type=tc; ex=-0.5; ey=0; ez=0; \n";
}

}  // namespace qw::testing_sim
