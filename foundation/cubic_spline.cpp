/*
 * Builds an interpolating cubic spline by solving for the second derivatives at the knots and
 * converting them to four power coefficients per interval. Build works in a fixed order: steps,
 * inner rows, the two boundary rows, solution, conversion. F holds the right-hand side before the
 * solution and the second derivatives after it. Evaluation needs only the coefficients and an
 * interval, but with variable steps it also updates the remembered interval, so reading a value
 * changes the object. The space curve runs three such splines over one common parameter.
 */
#include "foundation/cubic_spline.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"

namespace qw {

namespace {

// Lets an exception through, for use while constructing; destructors take FreeQuiet instead.
void FreeVec(VectRPtr& v) { FreeVector(v, v.Size()); }

// in destructors: a vector already released by someone else is left alone
void FreeQuiet(VectRPtr& v) noexcept {
  try {
    FreeVector(v, v.Size());
  } catch (...) {
    // a destructor must not throw: the fault is logged
    LogCaughtException("cubic spline: freeing a vector");
  }
}

}  // namespace

TCubicSpline::TCubicSpline(int32_t Npoints_, VectRPtr XarrayPtr_, VectRPtr YarrayPtr_, double X1_,
                           double Xn_, int32_t bcDer1, double bcX1, double bcY1, int32_t bcDer2,
                           double bcX2, double bcY2, TCubSplCallBackProc CallBackProc_)
    : CallBackProc(std::move(CallBackProc_)) {
  Build(Npoints_, XarrayPtr_, YarrayPtr_, X1_, Xn_, bcDer1, bcX1, bcY1, bcDer2, bcX2, bcY2);
}

TCubicSpline::TCubicSpline(const std::vector<float>& Xarray, const std::vector<float>& Yarray) {
  // Surplus entries of the longer array are ignored.
  const int32_t n = static_cast<int32_t>(std::min(Xarray.size(), Yarray.size()));
  VectRPtr x, y;
  AllocVector(x, n);
  AllocVector(y, n);
  for (int32_t i = 1; i <= n; ++i) {
    x(i) = Xarray[i - 1];
    y(i) = Yarray[i - 1];
  }
  // Build keeps its own copies, so the temporary vectors are released on both ways out.
  try {
    Build(n, x, y, 0, 0, 2, CubSplAtFirstKnot, 0, 2, CubSplAtLastKnot, 0);
  } catch (...) {
    FreeVec(x);
    FreeVec(y);
    throw;
  }
  FreeVec(x);
  FreeVec(y);
}

TCubicSpline::~TCubicSpline() {
  FreeQuiet(Harray);
  FreeQuiet(Y);
  FreeQuiet(C0);
  FreeQuiet(C1);
  FreeQuiet(C2);
  FreeQuiet(C3);
  FreeQuiet(F);
  try {
    FreeProfileMatrix(D3, D3.Rows(), D3ProfBeg, D3ProfEnd, false);
  } catch (...) {
    // a destructor must not throw: the fault is logged
    LogCaughtException("cubic spline: freeing the profile matrix");
  }
}

// A negative count is treated as 0. The size checks come before the first allocation, so they can
// throw with nothing to release.
void TCubicSpline::Build(int32_t Npoints_, VectRPtr XarrayPtr_, VectRPtr YarrayPtr_, double X1_,
                         double Xn_, int32_t bcDer1, double bcX1, double bcY1, int32_t bcDer2,
                         double bcX2, double bcY2) {
  const int32_t N = std::max(Npoints_, 0);
  if (N >= 1 && YarrayPtr_.Size() < N)
    throw EQWError("TCubicSpline.Create: " + std::to_string(N) + " knots but " +
                   std::to_string(YarrayPtr_.Size()) + " values");
  if (N >= 1 && XarrayPtr_ && XarrayPtr_.Size() < N)
    throw EQWError("TCubicSpline.Create: " + std::to_string(N) + " knots but " +
                   std::to_string(XarrayPtr_.Size()) + " abscissae");
  FExtrapolationMode = exExtrapolation;
  NPoints = N;
  // Correct starts as "at least two knots", is cleared by a zero step and finally takes over the
  // result of the solver. Without it the system is not solved, but coefficients are still formed.
  Correct = N > 1;
  OK = false;
  try {
    // abscissae: a constant step, or the steps between the given knots
    if (!XarrayPtr_) {
      X_1 = X1_;
      X_n = Xn_;
      h = N > 1 ? (X_n - X_1) / (N - 1) : 0.0;
      if (N > 1 && h == 0) Correct = false;  // all knots at one abscissa
    } else if (N >= 1) {
      AllocVector(Harray, N, XarrayPtr_.Data());
      X_1 = XarrayPtr_(1);
      X_n = XarrayPtr_(N);
      // There is one step fewer than there are knots, so only entries 1 to N - 1 become steps.
      for (int32_t i = 1; i < N; ++i) {
        Harray(i) = XarrayPtr_(i + 1) - XarrayPtr_(i);
        if (Harray(i) == 0) Correct = false;
      }
    }
    AllocVector(Y, N, N >= 1 ? YarrayPtr_.Data() : nullptr);
    AllocProfileMatrix(D3, N, N, 3, D3ProfBeg, D3ProfEnd);
    AllocVector(F, N);
    auto step = [&](int32_t i) { return Harray ? Harray(i) : h; };

    // inner rows of the moment system
    for (int32_t i = 2; i < N; ++i) {
      // Each row makes the slopes of the two cubics meeting at knot i equal. Steps of 1 and 2 give
      // the factors 1/6, 1 and 1/3.
      const double hl = step(i - 1), hr = step(i);
      D3(i, i - 1) = hl / 6;
      D3(i, i) = (hl + hr) / 3;
      D3(i, i + 1) = hr / 6;
    }
    if (Correct) {
      for (int32_t i = 2; i < N; ++i)
        F(i) = (Y(i + 1) - Y(i)) / step(i) - (Y(i) - Y(i - 1)) / step(i - 1);
      // The call-back comes after the steps, inner rows and right-hand side are in place, because
      // SetBoundaryCondition reads them; it has to supply both missing rows.
      if (CallBackProc) {
        CallBackProc(*this);
      } else {
        // The two marker abscissae are replaced by the real end knots; other values may lie inside
        // the range.
        SetBoundaryCondition(1, bcDer1, bcX1 == CubSplAtFirstKnot ? X_1 : bcX1, bcY1);
        SetBoundaryCondition(2, bcDer2, bcX2 == CubSplAtLastKnot ? X_n : bcX2, bcY2);
      }
      OK = SolveLinearSystem(N, D3, F, 0.0, D3ProfBeg, D3ProfEnd, slRowPivoting);
      Correct = OK;
    }

    // the cubic of every interval in powers of the abscissa
    const int32_t nc = CoeffCount();
    AllocVector(C0, nc);
    AllocVector(C1, nc);
    AllocVector(C2, nc);
    AllocVector(C3, nc);
    // A single knot gives a constant.
    if (N == 1) C0(1) = Y(1);
    double xl = X_1;
    for (int32_t i = 1; i < N; ++i) {
      const double d = step(i);
      // With a constant step each knot is computed from X_1, so rounding does not build up over
      // many intervals.
      const double xr = Harray ? xl + d : X_1 + i * h;
      const double yl = Y(i), yr = Y(i + 1);
      if (d == 0) {
        // An interval without width has no slope, so the mean of its two values stands in for it.
        C0(i) = (yl + yr) / 2;
      } else {
        // Second derivatives at the two ends of the interval. Knots 0, 1, 2 with values 0, 1, 0
        // and free ends give 0, -3, 0, and the first interval becomes 1.5*x - 0.5*x^3. The powers
        // are of x itself, not of its distance from the left knot.
        const double Ml = F(i), Mr = F(i + 1);
        C3(i) = (Mr - Ml) / (6 * d);
        C2(i) = (Ml * xr - Mr * xl) / (2 * d);
        C1(i) = (Mr * xl * xl - Ml * xr * xr) / (2 * d) + (yr - yl) / d - (Mr - Ml) * d / 6;
        C0(i) = (Ml * xr * xr * xr - Mr * xl * xl * xl) / (6 * d) + (yl / d - Ml * d / 6) * xr -
                (yr / d - Mr * d / 6) * xl;
      }
      xl = xr;
    }
    Xcurr = X_1;
    Icurr = 1;
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so everything allocated
    // so far is released here.
    FreeVec(Harray);
    FreeVec(Y);
    FreeVec(C0);
    FreeVec(C1);
    FreeVec(C2);
    FreeVec(C3);
    FreeVec(F);
    FreeProfileMatrix(D3, D3.Rows(), D3ProfBeg, D3ProfEnd, false);
    throw;
  }
}

// At an inner knot the two kinds of spacing differ: with unit steps from 0, x = 2 falls into
// interval 3 for a constant step but into interval 2 for stored steps. Values outside the range
// get the nearest end interval.
int32_t TCubicSpline::FindInterval(double x, double& xl, double& d) const {
  const int32_t n1 = NPoints - 1;
  if (!Harray) {
    // Trunc((x - X_1)/h) + 1 clamped to 1..N-1, safe for huge and NaN values
    const double t = (x - X_1) / h;
    // NaN fails both comparisons and keeps interval 1; large values are caught before the
    // conversion to an integer, which would be undefined for them.
    int32_t i = 1;
    if (t >= n1) {
      i = n1;
    } else if (t >= 0) {
      i = std::min(static_cast<int32_t>(t) + 1, n1);
    }
    xl = X_1 + (i - 1) * h;
    d = h;
    return i;
  }
  double x0 = X_1;
  if (x >= X_1) {
    for (int32_t i = 1; i <= n1; ++i) {
      const double xr = x0 + Harray(i);
      if (xr >= x || i == n1) {
        xl = x0;
        d = Harray(i);
        return i;
      }
      x0 = xr;
    }
  }
  xl = X_1;
  d = Harray(1);
  return 1;
}

// Expresses the derivative at x through the second derivatives and values at the two knots around
// it, and moves the known values to the right-hand side. For a slope of 0 at the first knot, with
// step 1 and values 0 and 1, the row is -M1/3 - M2/6 = -1.
void TCubicSpline::SetBoundaryCondition(int32_t n_cond, int32_t n_deriv, double x, double r_term) {
  if (NPoints < 2 || !D3) return;
  double xl = 0, d = 0;
  const int32_t i = FindInterval(x, xl, d);
  const double a = x - xl, b = (xl + d) - x;
  double cM1 = 0, cM2 = 0, cy1 = 0, cy2 = 0;
  switch (n_deriv) {
    case 0:
      // This works only strictly between two knots; at a knot the value is already fixed and both
      // factors vanish.
      cM1 = (b / 6) * (b * b / d - d);
      cM2 = (a / 6) * (a * a / d - d);
      cy1 = b / d;
      cy2 = a / d;
      break;
    case 1:
      cM1 = d / 6 - b * b / (2 * d);
      cM2 = a * a / (2 * d) - d / 6;
      cy1 = -1 / d;
      cy2 = 1 / d;
      break;
    case 2:
      cM1 = b / d;
      cM2 = a / d;
      break;
    case 3:
      cM1 = -1 / d;
      cM2 = 1 / d;
      break;
    default: break;
  }
  const int32_t r = n_cond <= 1 ? 1 : NPoints;
  // The row must be able to hold columns i and i + 1 before they are written; for a condition
  // inside the range they can lie away from its diagonal.
  SetRowProfile(D3, r, i, i + 1, D3ProfBeg, D3ProfEnd, true);
  // Terms are added, not assigned, so a second condition on the same row adds to the first.
  D3(r, i) += cM1;
  D3(r, i + 1) += cM2;
  F(r) = F(r) + r_term - cy1 * Y(i) - cy2 * Y(i + 1);
}

double TCubicSpline::_(double X, int32_t Order) {
  int32_t i = 1;
  const int32_t n1 = NPoints - 1;
  if (NPoints < 2) {
    i = 1;
  } else if (!Harray) {
    double xl, d;
    i = FindInterval(X, xl, d);
  } else {
    // the remembered interval when it holds X (the same rule as the search,
    // so the interval depends on X alone)
    const bool inCurr = (Icurr == 1 || X > Xcurr) && (Icurr == n1 || X <= Xcurr + Harray(Icurr));
    if (inCurr) {
      i = Icurr;
    } else if (X < X_1) {
      i = 1;
      Xcurr = X_1;
    } else if (X > X_n) {
      i = n1;
      // This is the right end, not a left knot: with several intervals only a further X beyond X_n
      // then reuses the interval, and one inside it is searched again.
      Xcurr = X_n;
    } else {
      double xl, d;
      i = FindInterval(X, xl, d);
      Xcurr = xl;
    }
    Icurr = i;
    h = Harray(i);
  }
  // The zero applies to derivatives as well as to the value.
  if (FExtrapolationMode == exZero && (X < X_1 || X > X_n)) return 0.0;
  const double c0 = C0(i), c1 = C1(i), c2 = C2(i), c3 = C3(i);
  switch (Order) {
    case 0: return ((c3 * X + c2) * X + c1) * X + c0;
    case 1: return (2 * c2 + 3 * c3 * X) * X + c1;
    case 2: return 2 * c2 + 6 * c3 * X;
    case 3: return 6 * c3;
    default: return 0.0;
  }
}

void TCubicSpline::GetCoeffs(VectRPtr& C0_, VectRPtr& C1_, VectRPtr& C2_, VectRPtr& C3_) const {
  C0_ = C0;
  C1_ = C1;
  C2_ = C2;
  C3_ = C3;
}

// ---- space curve ----

TCubicSpline3D::TCubicSpline3D(int32_t Npoints_, VectRPtr XarrayPtr_, VectRPtr YarrayPtr_,
                               VectRPtr ZarrayPtr_) {
  NPoints = std::max(Npoints_, 0);
  const int32_t N = NPoints;
  if (N >= 1 && (XarrayPtr_.Size() < N || YarrayPtr_.Size() < N || ZarrayPtr_.Size() < N))
    throw EQWError("TCubicSpline3D.Create: fewer than " + std::to_string(N) + " points");
  AllocVector(Tarr, N);
  try {
    // cumulative chord length
    for (int32_t i = 2; i <= N; ++i) {
      const double dx = XarrayPtr_(i) - XarrayPtr_(i - 1);
      const double dy = YarrayPtr_(i) - YarrayPtr_(i - 1);
      const double dz = ZarrayPtr_(i) - ZarrayPtr_(i - 1);
      // Points (0,0,0), (3,4,0), (3,4,12) get the parameters 0, 5 and 17. A repeated point gives a
      // zero step, which keeps all three splines from being solved.
      Tarr(i) = Tarr(i - 1) + std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // The same knots go to each coordinate, so one t addresses one point of the curve; both ends
    // get a zero second derivative.
    auto natural = [&](VectRPtr v) {
      return std::make_unique<TCubicSpline>(N, Tarr, v, 0, 0, 2, CubSplAtFirstKnot, 0, 2,
                                            CubSplAtLastKnot, 0);
    };
    SplX = natural(XarrayPtr_);
    SplY = natural(YarrayPtr_);
    SplZ = natural(ZarrayPtr_);
  } catch (...) {
    // The destructor would not run here either; the splines already made are released by their own
    // pointers.
    FreeVector(Tarr, Tarr.Size());
    throw;
  }
}

TCubicSpline3D::~TCubicSpline3D() {
  SplX.reset();
  SplY.reset();
  SplZ.reset();
  FreeQuiet(Tarr);
}

// Derivatives are taken with respect to the chord-length parameter, separately for each
// coordinate.
void TCubicSpline3D::_(double t, double& x, double& y, double& z, int32_t degree) {
  x = SplX->_(t, degree);
  y = SplY->_(t, degree);
  z = SplZ->_(t, degree);
}

}  // namespace qw
