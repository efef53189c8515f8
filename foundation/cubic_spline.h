#pragma once
// Interpolating cubic splines from the knot second derivatives (three-moment
// system in tridiagonal profile storage), and space curves made of three of
// them over the cumulative chord length.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/profile_matrix.h"

namespace qw {

enum TCubSplExtrapolation : int32_t {
  exExtrapolation = 0,  // outside [X_1, X_n] the end cubic continues
  exZero = 1,           // every result outside [X_1, X_n] is 0
};

// boundary-condition abscissae that stand for the first and the last knot
constexpr double CubSplAtFirstKnot = -5.686e38;
constexpr double CubSplAtLastKnot = 5.686e38;

class TCubicSpline;
// sets the boundary rows 1 and N itself (through SetBoundaryCondition)
using TCubSplCallBackProc = std::function<void(TCubicSpline& Spline)>;

class TCubicSpline {
 public:
  // N knots: abscissae XarrayPtr_ (ascending; null: equally spaced from X1_
  // to Xn_) and values YarrayPtr_, both copied; the bcDer1-th derivative at
  // bcX1 is bcY1 and the bcDer2-th derivative at bcX2 is bcY2, or the
  // call-back sets both conditions
  TCubicSpline(int32_t Npoints_, VectRPtr XarrayPtr_, VectRPtr YarrayPtr_, double X1_, double Xn_,
               int32_t bcDer1, double bcX1, double bcY1, int32_t bcDer2, double bcX2, double bcY2,
               TCubSplCallBackProc CallBackProc_ = nullptr);
  // knots from two Single arrays (the shorter counts), natural ends
  TCubicSpline(const std::vector<float>& Xarray, const std::vector<float>& Yarray);
  ~TCubicSpline();
  TCubicSpline(const TCubicSpline&) = delete;
  TCubicSpline& operator=(const TCubicSpline&) = delete;

  // adds "n_deriv-th derivative at x = r_term" to row 1 (n_cond <= 1) or row N
  void SetBoundaryCondition(int32_t n_cond, int32_t n_deriv, double x, double r_term);
  // value (Order 0) or derivative of order 1..3 at X; other orders give 0
  double _(double X, int32_t Order);
  // the coefficient vectors themselves (owned by the spline)
  void GetCoeffs(VectRPtr& C0_, VectRPtr& C1_, VectRPtr& C2_, VectRPtr& C3_) const;

  TCubSplExtrapolation FExtrapolationMode = exExtrapolation;
  int32_t NPoints = 0;
  VectRPtr Harray;  // null for equal spacing; else steps h(1..N-1)
  double X_1 = 0, X_n = 0;
  double h = 0;  // constant step, or the step of the interval last worked on
  VectRPtr Y;
  VectRPtr C0, C1, C2, C3;  // per interval: C0 + C1*x + C2*x^2 + C3*x^3
  MatrRPtr D3;              // the system for the knot second derivatives
  VectIPtr D3ProfBeg, D3ProfEnd;
  VectRPtr F;  // right-hand side; after the solution the second derivatives
  TCubSplCallBackProc CallBackProc;
  double Xcurr = 0;  // left knot of the interval used last
  int32_t Icurr = 1;
  bool Correct = false;
  bool OK = false;

 private:
  void Build(int32_t Npoints_, VectRPtr XarrayPtr_, VectRPtr YarrayPtr_, double X1_, double Xn_,
             int32_t bcDer1, double bcX1, double bcY1, int32_t bcDer2, double bcX2, double bcY2);
  // interval of x (1..N-1) with its left knot, for equal or variable steps
  int32_t FindInterval(double x, double& xl, double& d) const;
  int32_t CoeffCount() const { return NPoints < 2 ? 1 : NPoints - 1; }
};

// a space curve: x, y and z as natural splines over the chord length
class TCubicSpline3D {
 public:
  TCubicSpline3D(int32_t Npoints_, VectRPtr XarrayPtr_, VectRPtr YarrayPtr_, VectRPtr ZarrayPtr_);
  ~TCubicSpline3D();
  TCubicSpline3D(const TCubicSpline3D&) = delete;
  TCubicSpline3D& operator=(const TCubicSpline3D&) = delete;

  // the point (degree 0) or its derivative of that degree at parameter t
  void _(double t, double& x, double& y, double& z, int32_t degree);

  VectRPtr Tarr;
  int32_t NPoints = 0;
  std::unique_ptr<TCubicSpline> SplX, SplY, SplZ;
};

}  // namespace qw
