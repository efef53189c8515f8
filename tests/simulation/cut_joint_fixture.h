#pragma once
// Models with closed loops for the cut-joint tests: a planar four-bar (crank
// 1, coupler 2, rocker 2, ground 2) whose fourth revolute joint the tree
// cuts, and a spatial four-bar whose coupler hangs on ball joints, with their
// closed configurations from the loops' geometry.
#include <algorithm>
#include <array>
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

// a crank A-B about z through the origin, a rocker D-C about x through D, a
// coupler B-C; the coupler hangs on the crank by a ball joint (three angles z,
// y, x) and the ball joint at C (the same three angles) closes the loop
struct BallFourBar {
  using Mat = std::array<double, 9>;  // row by row
  using Vec = std::array<double, 3>;
  double a = 0.4, c = 0.8, d = 1.2, h = 0.6;
  double b = std::sqrt(2.6);  // the crank turns through a full turn at this length

  static Mat Rot(int axis, double angle) {
    const double co = std::cos(angle), si = std::sin(angle);
    switch (axis) {
      case 0: return {1, 0, 0, 0, co, -si, 0, si, co};
      case 1: return {co, 0, si, 0, 1, 0, -si, 0, co};
      default: return {co, -si, 0, si, co, 0, 0, 0, 1};
    }
  }
  static Mat Mul(const Mat& p, const Mat& q) {
    Mat r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r[3 * i + j] += p[3 * i + k] * q[3 * k + j];
    return r;
  }
  static Mat Transposed(const Mat& p) { return {p[0], p[3], p[6], p[1], p[4], p[7], p[2], p[5], p[8]}; }
  static Vec Apply(const Mat& p, const Vec& v) {
    return {p[0] * v[0] + p[1] * v[1] + p[2] * v[2], p[3] * v[0] + p[4] * v[1] + p[5] * v[2],
            p[6] * v[0] + p[7] * v[1] + p[8] * v[2]};
  }
  Vec B(double t2) const { return {a * std::cos(t2), a * std::sin(t2), 0.0}; }
  Vec C(double t4) const { return {d, c * std::cos(t4), h + c * std::sin(t4)}; }
  // the rocker's angle for a crank angle: P cos t4 + Q sin t4 = K, the branch above
  double Close(double t2) const {
    const double P = -2 * a * c * std::sin(t2), Q = 2 * h * c;
    const double K = b * b - (d * d + a * a - 2 * a * d * std::cos(t2) + c * c + h * h);
    return std::atan2(Q, P) + std::acos(std::clamp(K / std::hypot(P, Q), -1.0, 1.0));
  }
  // the closure: the pivots' distance less the coupler's length
  double Residual(double t2, double t4) const {
    const Vec p = B(t2), q = C(t4);
    return std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]) - b;
  }

  // the model text released at the crank angle t2: joints J1 (ground-crank,
  // about z), J2 (crank-coupler, a ball), J3 (ground-rocker, about x) in the
  // tree and J4 (coupler-rocker, a ball) cut; the coupler's x axis from B to C
  std::string Text(double t2) const {
    const double t4 = Close(t2);
    const Vec p = B(t2), q = C(t4);
    const Vec u = Apply(Transposed(Rot(2, t2)), {(q[0] - p[0]) / b, (q[1] - p[1]) / b, (q[2] - p[2]) / b});
    const double be = -std::asin(u[2]), g = std::atan2(u[1], u[0]);
    const Mat coupler = Mul(Rot(2, t2), Mul(Rot(2, g), Rot(1, be)));
    // the cut's angles: R = Rz(g2) Ry(b2) Rx(a2) turns the coupler into the rocker
    const Mat R = Mul(Transposed(coupler), Rot(0, t4));
    const double b2 = -std::asin(std::clamp(R[6], -1.0, 1.0)), g2 = std::atan2(R[3], R[0]), a2 = std::atan2(R[7], R[8]);
    auto body = [](const std::string& name, double m, double ixx, double iyy, double izz, double rx, double ry) {
      return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) + "; ixx=" + Num(ixx) + "; ixy=0; ixz=0; iyy=" +
             Num(iyy) + "; iyz=0; izz=" + Num(izz) + "; rcx=" + Num(rx) + "; rcy=" + Num(ry) + "; rcz=0; \n";
    };
    auto tc = [](double x, double y, double z) {
      return "  with et; type=tc; ex=" + Num(x) + "; ey=" + Num(y) + "; ez=" + Num(z) + "; \n";
    };
    auto rv = [](int axis, double radians) {
      return std::string("  with et; type=rv; ex=") + (axis == 0 ? "1" : "0") + "; ey=" + (axis == 1 ? "1" : "0") +
             "; ez=" + (axis == 2 ? "1" : "0") + "; coord0=" + Num(radians * kDeg) + "; \n";
    };
    auto ball = [&rv](double gz, double by, double ax) { return rv(2, gz) + rv(1, by) + rv(0, ax); };
    auto joint = [](const std::string& name, const std::string& b1, const std::string& b2, const std::string& extra) {
      return "with joint1; name=\"" + name + "\"; type=comm; " + extra + "bd1=\"" + b1 + "\"; bd2=\"" + b2 + "\"; \n";
    };
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
           body("Crank", 1.0, 0.01, 0.02, 0.02, a / 2, 0) + body("Coupler", 1.5, 0.02, 0.35, 0.35, b / 2, 0) +
           body("Rocker", 1.2, 0.07, 0.01, 0.07, 0, c / 2) + joint("J1", "Base0", "Crank", "") + rv(2, t2) +
           joint("J2", "Crank", "Coupler", "") + tc(a, 0, 0) + ball(g, be, 0.0) + joint("J3", "Base0", "Rocker", "") +
           tc(d, 0, h) + rv(0, t4) + joint("J4", "Coupler", "Rocker", "weight=50; ") + tc(b, 0, 0) +
           ball(g2, b2, a2) + tc(0, -c, 0) + "with end;\n";
  }
};

}  // namespace qw::testing_cut
