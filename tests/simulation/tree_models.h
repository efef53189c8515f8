#pragma once
// Trees of bodies with full inertia tensors and centres off every axis, joined
// by joints of one to three freedoms: planar and spatial chains and a
// branched tree with two roots. Their model texts serve the tests of the
// articulated-body recursion on numeric equations and on task libraries.
#include <Eigen/Dense>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "simulation/sim_subsystem.h"
#include "tests/common/test_util.h"

namespace qw::testing_sim::trees {

inline std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

using qw::test::Crlf;

// a body with a full inertia tensor and its centre off every axis
inline std::string Body(int i, double m) {
  return "with body" + std::to_string(i) + "; name=\"B" + std::to_string(i) + "\"; \n  m=" + Num(m) +
         "; ixx=0.03; ixy=0.004; ixz=-0.002; iyy=0.05; iyz=0.003; izz=0.04; rcx=0.11; rcy=-0.03; rcz=0.02; \n";
}

// a joint from parent to child: a shift, then the elementary motions given ("rv 0 0 1", "tv 1 0 0", ...)
inline std::string Joint(int i, int parent, int child, double shift, const std::vector<std::string>& motions) {
  std::string s = "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" +
                  (parent == 0 ? std::string("Base0") : "B" + std::to_string(parent)) + "\"; bd2=\"B" +
                  std::to_string(child) + "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n";
  if (shift != 0) s += "  with et; type=tc; ex=" + Num(shift) + "; ey=0.02; ez=-0.01; \n";
  for (const std::string& m : motions) {
    char type[3] = "";
    double ex = 0, ey = 0, ez = 0;
    std::sscanf(m.c_str(), "%2s %lf %lf %lf", type, &ex, &ey, &ez);
    s += "  with et; type=" + std::string(type) + "; ex=" + Num(ex) + "; ey=" + Num(ey) + "; ez=" + Num(ez) +
         "; coord0=0; \n";
  }
  return s;
}

struct TTreeCase {
  const char* name;
  // the parent of body i (1-based) at i - 1, and each joint's motions
  std::vector<int> parents;
  std::vector<std::vector<std::string>> motions;
};

inline void PrintTo(const TTreeCase& c, std::ostream* os) { *os << c.name; }

inline std::string Model(const TTreeCase& c) {
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0.3; gravityy=-1; gravityz=0.2; \n";
  for (size_t i = 1; i <= c.parents.size(); ++i) t += Body(static_cast<int>(i), 0.5 + 0.25 * static_cast<double>(i % 3));
  for (size_t i = 1; i <= c.parents.size(); ++i)
    t += Joint(static_cast<int>(i), c.parents[i - 1], static_cast<int>(i), c.parents[i - 1] == 0 ? 0.0 : 0.3,
               c.motions[i - 1]);
  return t + "with end;\n";
}

inline std::vector<TTreeCase> Cases() {
  const std::vector<std::string> z = {"rv 0 0 1"}, x = {"rv 1 0 0"}, y = {"rv 0 1 0"};
  TTreeCase planar{"PlanarChain", {}, {}};
  for (int i = 0; i < 12; ++i) {
    planar.parents.push_back(i);
    planar.motions.push_back(z);
  }
  TTreeCase spatial{"SpatialChain", {}, {}};
  for (int i = 0; i < 9; ++i) {
    spatial.parents.push_back(i);
    spatial.motions.push_back(i % 3 == 0 ? z : i % 3 == 1 ? x : y);
  }
  // two roots; body 1 carries 2 and 3, body 3 carries 4 and 5; freedoms of one to three
  TTreeCase tree{"BranchedTree",
                 {0, 1, 1, 3, 3, 0, 6},
                 {{"tv 1 0 0", "rv 0 0 1"}, z, {"rv 1 0 0", "rv 0 1 0"}, y, {"rv 0 0 1", "rv 1 0 0", "tv 0 1 0"}, x,
                  {"tv 0 0 1", "rv 0 1 0"}}};
  return {planar, spatial, tree};
}

// the accelerations of a numeric subsystem's mass matrix and generalized forces, solved by Eigen
inline Eigen::VectorXd MassMatrixSolve(TSimSubsystem& s) {
  const int n = s.fSizeCount;
  Eigen::MatrixXd M(n, n);
  Eigen::VectorXd Q(n);
  for (int i = 1; i <= n; ++i) {
    Q(i - 1) = s.GForce(i);
    for (int j = 1; j <= i; ++j) M(i - 1, j - 1) = M(j - 1, i - 1) = s.Mass(i, j);
  }
  return M.fullPivLu().solve(Q);
}

}  // namespace qw::testing_sim::trees
