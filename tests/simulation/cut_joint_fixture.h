#pragma once
// Models with closed loops for the cut-joint tests: a planar four-bar (crank
// 1, coupler 2, rocker 2, ground 2) whose fourth revolute joint the tree
// cuts, with its closed configurations from the loop's geometry.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "tests/common/test_util.h"

namespace qw::testing_cut {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = 180.0 / kPi;

inline std::string Num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// a joint's constant translation along x (its point on body 1, or minus its point on body 2)
inline std::string Offset(double x) {
  return x == 0.0 ? std::string() : "  with et; type=tc; ex=" + Num(x) + "; ey=0; ez=0; \n";
}

using qw::test::Crlf;

// link lengths: crank a, coupler b, rocker c, ground d
struct FourBar {
  double a = 1.0, b = 2.0, c = 2.0, d = 2.0;
  double m[3] = {1.0, 2.0, 2.0};     // crank, coupler, rocker
  double izz[3] = {0.1, 0.7, 0.6};  // about the centres (the links' middles)

  // the coupler's and the rocker's absolute angles for a crank angle (open branch)
  void Close(double t2, double& t3, double& t4) const {
    const double bx = a * std::cos(t2), by = a * std::sin(t2);
    const double dx = d - bx, dy = -by, e = std::hypot(dx, dy);
    // C on the circles about B (radius b) and D (radius c), to the left of B->D
    const double along = (b * b - c * c + e * e) / (2 * e);
    const double h = std::sqrt(std::max(b * b - along * along, 0.0));
    const double cx = bx + along * dx / e - h * dy / e, cy = by + along * dy / e + h * dx / e;
    t3 = std::atan2(cy - by, cx - bx);
    t4 = std::atan2(cy, cx - d);
  }
  // Freudenstein's equation: zero on every closed configuration
  double Freudenstein(double t2, double t4) const {
    const double K1 = d / a, K2 = d / c, K3 = (a * a - b * b + c * c + d * d) / (2 * a * c);
    return K1 * std::cos(t4) - K2 * std::cos(t2) + K3 - std::cos(t2 - t4);
  }
  // kinetic and potential energy (gravity g along -y) from absolute angles and rates
  double Energy(double t2, double t3, double t4, double w2, double w3, double w4, double g) const {
    const double l[3] = {a, b, c}, t[3] = {t2, t3, t4}, w[3] = {w2, w3, w4};
    // centres and their velocities
    const double oy[3] = {0.0, a * std::sin(t2), 0.0};
    const double ovx[3] = {0.0, -a * std::sin(t2) * w2, 0.0}, ovy[3] = {0.0, a * std::cos(t2) * w2, 0.0};
    double e = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double cy = oy[i] + 0.5 * l[i] * std::sin(t[i]);
      const double vx = ovx[i] - 0.5 * l[i] * std::sin(t[i]) * w[i];
      const double vy = ovy[i] + 0.5 * l[i] * std::cos(t[i]) * w[i];
      e += 0.5 * m[i] * (vx * vx + vy * vy) + 0.5 * izz[i] * w[i] * w[i] + m[i] * g * cy;
    }
    return e;
  }

  // the model text: joints J1 (ground-crank), J2 (crank-coupler), J3 (ground-rocker) in
  // the tree and J4 (coupler-rocker, heavy) cut; each body's x axis along its link
  std::string Text(double t2) const {
    double t3 = 0, t4 = 0;
    Close(t2, t3, t4);
    auto body = [](const std::string& name, double mass, double izz, double lc) {
      return "with body1; name=\"" + name + "\"; \n  m=" + Num(mass) +
             "; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=" + Num(izz) + "; rcx=" + Num(lc) +
             "; rcy=0; rcz=0; \n";
    };
    auto joint = [](const std::string& name, const std::string& b1, const std::string& b2, double x1, double x2,
                    double degrees, const std::string& extra) {
      return "with joint1; name=\"" + name + "\"; type=comm; " + extra + "bd1=\"" + b1 + "\"; bd2=\"" + b2 +
             "\"; \n" + Offset(x1) + "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(degrees) + "; \n" +
             Offset(-x2);
    };
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
           body("Crank", m[0], izz[0], a / 2) + body("Coupler", m[1], izz[1], b / 2) +
           body("Rocker", m[2], izz[2], c / 2) + joint("J1", "Base0", "Crank", 0, 0, t2 * kDeg, "") +
           joint("J2", "Crank", "Coupler", a, 0, (t3 - t2) * kDeg, "") +
           joint("J3", "Base0", "Rocker", d, 0, t4 * kDeg, "") +
           joint("J4", "Coupler", "Rocker", b, c, (t4 - t3) * kDeg, "weight=50; ") + "with end;\n";
  }
};

}  // namespace qw::testing_cut
