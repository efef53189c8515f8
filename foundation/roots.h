#pragma once
// Scalar equations in extended precision: numerical derivatives, a guarded
// Newton iteration, the search for all real roots on an interval, closed-form
// polynomial solvers up to degree 4, degree 5 by one root and deflation, and
// bounds of the real roots of a polynomial.
//
// Functions are callables; whatever context they need is what they capture.
#include <cstdint>
#include <functional>
#include <span>

namespace qw {

using RealFunction = std::function<long double(long double X)>;
// called by NewtonSolve with the derivative, the value and the argument of an
// iterate; false stops the iteration
using TNewtonCheck = std::function<bool(long double D, long double F, long double X)>;
// called by FindRoots with (F(B), F(Mid), F(A), B, Mid, A); inside a Newton
// search Mid is the iterate and false stops that search
using TRootProgress = std::function<bool(long double FB, long double FMid, long double FA,
                                         long double B, long double Mid, long double A)>;

inline constexpr long double RootAtInfinity = 1.1e4932L;  // root of a degenerate linear equation
inline constexpr long double NewtonInitialResidual = 1e4032L;
inline constexpr int32_t NumDerivMaxDoublings = 1000;
inline constexpr int32_t NewtonMaxIterations = 1000;
// steps of the walk across an interval on which F is exactly zero, each way
inline constexpr int32_t FindRootsMaxPlateauSteps = 100000;
inline constexpr int64_t FindRootsMaxEvaluations = 10000000;

// X moved by n units of its 50th binary digit: (m + n 2^-50) 2^e for X = m 2^e
long double UlpShift(int32_t n, long double X);

// derivative of order 0, 1 or 2 of F at X; Scheme 1 forward, 2 central (below
// 1 counts as 2); Step 0 chooses the step and returns the last step tried
long double NumDeriv(const RealFunction& F, int32_t Order, int32_t Scheme, long double& Step,
                     long double X);

// Newton's method from X0 (DF may be empty: a numerical derivative is used).
// Returns the iterate with the smallest |F| seen. Stops when |F/DF| < |Tol|
// (Tol 0: never), when |F| did not improve 10 times, when Check says false,
// or after NewtonMaxIterations iterations (then *LimitHit is set).
long double NewtonSolve(const RealFunction& F, const RealFunction& DF, long double Tol,
                        long double X0, const TNewtonCheck& Check = {}, bool* LimitHit = nullptr);

// Real roots of F on [A, B], stored in Roots in the order found (at most
// MaxRoots and at most Roots.size()); returns their count. *LimitHit is set
// when a zero plateau walk or the evaluation budget ran out.
int32_t FindRoots(const RealFunction& F, const RealFunction& DF, bool UseNewton, long double A,
                  long double B, long double Tol, int32_t MaxTries, std::span<long double> Roots,
                  int32_t MaxRoots, const TRootProgress& Progress = {}, bool* LimitHit = nullptr);

// A x + B = 0: 1 and the root, or 0 and X = +-RootAtInfinity (0 when B = 0)
int32_t SolveLinear(long double& X, long double A, long double B);
// A x^2 + B x + C = 0: 2 real roots X1 = (sqrt(D) - B)/2A, X2 = (-B - sqrt(D))/2A;
// or 0 with the pair X1 +- i X2; a degenerate A solves the linear equation
int32_t SolveQuadratic(long double& X1, long double& X2, long double A, long double B,
                       long double C);
// A x^3 + B x^2 + C x + D = 0: 3 real roots, or 1 real root X1 and the pair
// X2 +- i X3
int32_t SolveCubic(long double& X1, long double& X2, long double& X3, long double A, long double B,
                   long double C, long double D);
// the quartic by Ferrari: the real roots first, then (real, imaginary) parts
// of the complex pairs; returns 0, 2 or 4
int32_t SolveQuartic(long double& X1, long double& X2, long double& X3, long double& X4,
                     long double A, long double B, long double C, long double D, long double E);
// the quintic: X1 is one real root found numerically, X2..X5 the quartic of
// the deflated polynomial; returns the number of real roots
int32_t SolveQuintic(long double& X1, long double& X2, long double& X3, long double& X4,
                     long double& X5, long double A, long double B, long double C, long double D,
                     long double E, long double F);

// upper bound of the positive real roots; P holds the N+1 coefficients,
// leading first; 0 when no coefficient has the other sign than the leading one
double PositiveRootBound(int32_t N, std::span<const double> P);
// bounds of all real roots; C holds the N+1 coefficients, constant first
void RealRootBounds(int32_t N, std::span<const double> C, double& Lower, double& Upper);
// U (degree N) divided by V (degree M), coefficients constant first. Zero
// leading coefficients of V are dropped. Q gets N-M+1 coefficients; R (when
// not empty) gets the remainder, else U is reduced to it in place. Returns the
// quotient's degree, or -1 (V zero, N < M, arrays too short).
int32_t PolyDivide(int32_t N, std::span<double> U, int32_t M, std::span<const double> V,
                   std::span<double> Q, std::span<double> R = {});

}  // namespace qw
