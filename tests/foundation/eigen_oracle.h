/*
 * Lets tests compute an expected result in Eigen and compare it with the program's own vectors and
 * matrices. E converts to Eigen and Q converts back, shifting between indices from 1 and from 0;
 * Random supplies the inputs and ExpectVec and ExpectMat compare component by component.
 */
#pragma once
#include <gtest/gtest.h>
// Conversions between our 3-vectors/matrices and Eigen, the tests' oracle.
#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <random>

#include "foundation/vector3.h"

namespace qw::test {

inline Eigen::Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }
inline Eigen::Matrix3d E(const TMatrix3& m) {
  Eigen::Matrix3d r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i - 1, j - 1) = m(i, j);
  return r;
}
inline TVector3 Q(const Eigen::Vector3d& v) { return {v(0), v(1), v(2)}; }
inline TMatrix3 Q(const Eigen::Matrix3d& m) {
  TMatrix3 r;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i, j) = m(i - 1, j - 1);
  return r;
}

// right-hand rotation about axis 1, 2 or 3
inline Eigen::Matrix3d Rot(int axis, double a) {
  // Axis 1 becomes Eigen's unit vector 0. Rot(3, pi/2) turns the x axis into the y axis.
  return Eigen::AngleAxisd(a, Eigen::Vector3d::Unit(axis - 1)).toRotationMatrix();
}

// reproducible random numbers for property tests
struct Random {
  // The fixed seed makes each new Random repeat the same draws, so adding a draw in a test changes
  // all later ones from that object.
  std::mt19937_64 gen{20240611};
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); }
  Eigen::Vector3d Vector(double lo = -2, double hi = 2) {
    return {Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi)};
  }
  Eigen::Vector3d UnitVector() {
    Eigen::Vector3d v;
    // Short vectors are drawn again, because normalising one near zero would divide by almost
    // nothing.
    do v = Vector(-1, 1);
    while (v.norm() < 0.1);
    return v.normalized();
  }
  Eigen::Matrix3d Matrix() {
    Eigen::Matrix3d m;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m(i, j) = Uniform(-2, 2);
    return m;
  }
  Eigen::Matrix3d Rotation() {
    return Eigen::AngleAxisd(Uniform(-3.1, 3.1), UnitVector()).toRotationMatrix();
  }
};

// component-wise comparisons of our values with the oracle's
inline void ExpectVec(const TVector3& v, const Eigen::Vector3d& e, double tol = 1e-14) {
  EXPECT_NEAR(v.x, e(0), tol);
  EXPECT_NEAR(v.y, e(1), tol);
  EXPECT_NEAR(v.z, e(2), tol);
}

// The tolerance is absolute, so large entries may need a wider one; a failure names the element
// with indices from 1.
inline void ExpectMat(const TMatrix3& m, const Eigen::Matrix3d& e, double tol = 1e-14) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m(i, j), e(i - 1, j - 1), tol) << "(" << i << "," << j << ")";
}

}  // namespace qw::test
