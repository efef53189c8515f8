#pragma once
// Cubic segments of a contour. A run (consecutive segments of exactly one of
// these classes, joined at smooth vertices) is always solved as a whole.
//   TSpline1: explicit cubic y(x); the parameter is x itself.
//   TSpline2: interpolating parametric cubic over the chord length.
//   TBSpline: uniform cubic B-spline, the vertices are control points; the
//             parameter of each segment runs over 0..1.
#include <array>

#include "foundation/contours/curve_segment.h"

namespace qw {

class TSpline1 : public TCurve {
 public:
  using TCurve::TCurve;
  static RCurve ClassRef();
  RCurve ClassType() const override { return ClassRef(); }

  std::array<double, 4> cfs{};  // y = c0 + c1*x + c2*x^2 + c3*x^3 on [s1, s2]

  double ValueAt(int32_t Order, double& Param, double X) override;
  std::string TypeLetter() const override { return "S"; }
  void Recalculate() override;
  bool GetDerivation(int32_t Order, double T, double& DX, double& DY) override;
  void SectionParams(double& A, double& Mx, double& My, double& Ixx, double& Iyy,
                     double& Ixy) override;
};

class TSpline2 : public TCurve {
 public:
  using TCurve::TCurve;
  static RCurve ClassRef();
  RCurve ClassType() const override { return ClassRef(); }

  // x(u), y(u) with u = T - DeltaS, coefficients c0..c3
  std::array<double, 4> cfsx{}, cfsy{};
  double DeltaS = 0;

  double ValueAt(int32_t Order, double& Param, double X) override;
  std::string TypeLetter() const override { return "S2"; }
  void Recalculate() override;
  bool ProjectPoint(double& X, double& Y, double& Param, double PX, double PY) override;
  bool GetDerivation(int32_t Order, double T, double& DX, double& DY) override;
  void SectionParams(double& A, double& Mx, double& My, double& Ixx, double& Iyy,
                     double& Ixy) override;
  int32_t Penetrations(TCurvePenetrationRec& RecA, TCurvePenetrationRec& RecB,
                       int32_t Count) override;
  int32_t CrossWith(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                    int32_t Count) override;
  int32_t CrossWith2(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                     int32_t Count) override;
  int32_t CrossWithLine(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                        int32_t Count) override;
  // the spline-spline pairs by Newton from NA x NB start values (at most 10 each)
  int32_t PenetrateWithCurveNumerically(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                                        int32_t Count, int32_t NA, int32_t NB);
  // parameters in [s1, s2] where the distance to (PX, PY) is stationary
  // (at most 5); returns their count
  int32_t DistanceStationaryParams(double PX, double PY, double* T);

 protected:
  // the polynomial and its derivatives at its own variable u
  void EvalPolynomial(int32_t Order, double U, double& DX, double& DY) const;
};

class TBSpline : public TSpline2 {
 public:
  using TSpline2::TSpline2;
  static RCurve ClassRef();
  RCurve ClassType() const override { return ClassRef(); }

  std::string TypeLetter() const override { return "B"; }
  void Recalculate() override;
  bool GetDerivation(int32_t Order, double T, double& DX, double& DY) override;
};

}  // namespace qw
