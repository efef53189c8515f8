#pragma once
// Model texts of mechanisms closed by the mates of a CAD assembly: one mate
// joint of the model text, and the four-bar of the cut-joint tests with its
// coupler-rocker pin replaced by mates.
#include <string>

#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/cut_joint_fixture.h"

namespace qw::testing_sim {

struct TMateSide {
  const char* Body;
  const char* Kind;  // point, line, plane
  double P[3];
  double E[3];
};

// one mate joint of the model text
inline std::string MateJoint(const std::string& name, const char* type, const TMateSide& a, const TMateSide& b,
                             double value = 0.0) {
  auto v = [](const char* key, const double* x) {
    return std::string("  ") + key + "x=" + Num(x[0]) + "; " + key + "y=" + Num(x[1]) + "; " + key + "z=" + Num(x[2]) +
           ";\n";
  };
  return "with joint1; name=\"" + name + "\"; type=matejoint; bd1=\"" + a.Body + "\"; bd2=\"" + b.Body +
         "\";\n  with matejoint; matetype=" + type + "; align=none;\n  manifold1=" + a.Kind +
         "; manifold2=" + b.Kind + "; mateparam=" + Num(value) + ";\n" + v("ro1", a.P) + v("ro2", b.P) +
         "  e1x=" + Num(a.E[0]) + "; e1y=" + Num(a.E[1]) + "; e1z=" + Num(a.E[2]) + "; e2x=" + Num(b.E[0]) +
         "; e2y=" + Num(b.E[1]) + "; e2z=" + Num(b.E[2]) + ";\n";
}

// the four-bar of the cut-joint tests with its coupler-rocker pin replaced
inline std::string FourBarWith(const testing_cut::FourBar& fb, double t2, const std::string& closure) {
  std::string text = fb.Text(t2);
  const size_t at = text.find("with joint1; name=\"J4\"");
  return text.substr(0, at) + closure + "with end;\n";
}

}  // namespace qw::testing_sim
