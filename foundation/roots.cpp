#include "foundation/roots.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace qw {

namespace {

constexpr long double kRootsPi = 3.141592653589793238462643383279502884L;
constexpr long double kSqrt3 = 1.732050807568877293527446341505872367L;

int SignOf(long double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

// the product test fA*fB < 0 without its overflow and underflow
bool Opposite(long double a, long double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

// roots of A x^2 + B x + C with A != 0: X1 = (sqrt(D) - B)/2A and
// X2 = (-B - sqrt(D))/2A, or the pair X1 +- i X2
int Quadratic(long double& X1, long double& X2, long double A, long double B, long double C) {
  long double d = B * B - 4 * A * C;
  if (d >= 0) {
    long double s = std::sqrt(d);
    // the root whose formula cancels comes from the product of the roots
    X1 = (B > 0 && s + B != 0) ? -2 * C / (s + B) : (s - B) / (2 * A);
    X2 = (B < 0 && s - B != 0) ? 2 * C / (s - B) : (-B - s) / (2 * A);
    return 2;
  }
  X1 = -B / (2 * A);
  X2 = std::sqrt(-d) / (2 * A);
  return 0;
}

int MonicQuadratic(long double& X1, long double& X2, long double p, long double q) {
  return Quadratic(X1, X2, 1, p, q);
}

// roots of x^3 + a x^2 + b x + c (never degenerate)
int MonicCubic(long double& X1, long double& X2, long double& X3, long double a, long double b,
               long double c) {
  // p = b - a^2/3, q = c + a (2a^2/27 - b/3), in forms that are exact for
  // small whole coefficients
  long double p = (3 * b - a * a) / 3;
  long double q = (2 * a * a * a - 9 * a * b + 27 * c) / 27;
  long double r = std::sqrt(std::fabs(p) / 3);
  if (q < 0) r = -r;
  long double t = r == 0 ? 0 : (q / 2) / (r * r * r);
  long double shift = a / 3;
  if (q != 0 && (r == 0 || !std::isfinite(t))) {
    // p = 0: y^3 = -q, one real root and the pair rotated by 120 degrees
    long double y = std::cbrt(-q);
    X1 = y - shift;
    X2 = -y / 2 - shift;
    X3 = std::fabs(y) * kSqrt3 / 2;
    return 1;
  }
  if (p <= 0) {
    if (p * p * p / 27 + q * q / 4 > 0) {
      long double phi = std::acosh(std::max(t, 1.0L));
      X1 = -2 * r * std::cosh(phi / 3) - shift;
      X2 = r * std::cosh(phi / 3) - shift;
      X3 = r * kSqrt3 * std::sinh(phi / 3);
      return 1;
    }
    long double phi = std::acos(std::clamp(t, -1.0L, 1.0L));
    X1 = -2 * r * std::cos(phi / 3) - shift;
    X2 = -2 * r * std::cos(phi / 3 + 2 * kRootsPi / 3) - shift;
    X3 = -2 * r * std::cos(phi / 3 + 4 * kRootsPi / 3) - shift;
    return 3;
  }
  long double phi = std::asinh(t);
  X1 = -2 * r * std::sinh(phi / 3) - shift;
  X2 = r * std::sinh(phi / 3) - shift;
  X3 = r * kSqrt3 * std::cosh(phi / 3);
  return 1;
}

// first-in-first-out ring of intervals that doubles when full
struct TRootInterval {
  long double A, B, FA, FB;
};

class TIntervalQueue {
 public:
  explicit TIntervalQueue(size_t room) : FItems(std::max<size_t>(room, 1)) {}
  bool Empty() const { return FCount == 0; }
  void Push(const TRootInterval& x) {
    if (FCount == FItems.size()) Grow();
    FItems[(FHead + FCount) % FItems.size()] = x;
    ++FCount;
  }
  TRootInterval Pop() {
    TRootInterval x = FItems[FHead];
    FHead = (FHead + 1) % FItems.size();
    --FCount;
    return x;
  }
  // joins x to a queued interval that it touches; false when none does
  bool MergeTouching(const TRootInterval& x) {
    for (size_t i = 0; i < FCount; ++i) {
      TRootInterval& e = FItems[(FHead + i) % FItems.size()];
      if (x.A == e.B) {
        e.B = x.B;
        e.FB = x.FB;
        return true;
      }
      if (x.B == e.A) {
        e.A = x.A;
        e.FA = x.FA;
        return true;
      }
    }
    return false;
  }

 private:
  void Grow() {
    std::vector<TRootInterval> bigger(FItems.size() * 2);
    for (size_t i = 0; i < FCount; ++i) bigger[i] = FItems[(FHead + i) % FItems.size()];
    FItems.swap(bigger);
    FHead = 0;
  }
  std::vector<TRootInterval> FItems;
  size_t FHead = 0, FCount = 0;
};

}  // namespace

long double UlpShift(int32_t n, long double X) {
  int e = 0;
  long double m = std::frexp(X, &e);
  return std::ldexp(m + n * 0x1p-50L, e);
}

long double NumDeriv(const RealFunction& F, int32_t Order, int32_t Scheme, long double& Step,
                     long double X) {
  if (Order < 0) Order = 0;
  if (Scheme < 1) Scheme = 2;
  auto deriv = [&](long double h) -> long double {
    switch (Order) {
      case 0:
        return F(X);
      case 1:
        if (Scheme == 1) return (F(X + h) - F(X)) / h;
        if (Scheme == 2) return (F(X + h) - F(X - h)) / (2 * h);
        return 0;
      case 2:
        if (Scheme == 1 || Scheme == 2) return (F(X - h) - 2 * F(X) + F(X + h)) / (h * h);
        return 0;
      default:
        return 0;
    }
  };
  if (Step != 0) return deriv(Step);

  // automatic step: double it from the smallest one and follow the sign of
  // the change. At each turn of that sign the value before it is a candidate
  // (the edge between rounding noise and truncation error); the candidate
  // whose two changes are smallest relative to it is the answer, so that the
  // turns of large steps, where the quotient no longer describes a
  // derivative, never win.
  Step = UlpShift(1, X) - X;
  long double prev = deriv(Step);
  long double answer = prev;
  long double prevChange = 0;
  long double bestSpread = std::numeric_limits<long double>::infinity();
  int prevSign = 2;  // none yet
  int run = 0;
  for (int i = 0; i < NumDerivMaxDoublings; ++i) {
    Step *= 2;
    long double cur = deriv(Step);
    if (!std::isfinite(cur)) break;
    long double change = cur - prev;
    int s = SignOf(change);
    if (s == prevSign) {
      if (++run >= 100) break;
    } else {
      if (prevSign != 2) {
        // the two changes relative to the candidate
        long double spread = std::fabs(prevChange) + std::fabs(change);
        if (spread != 0) spread /= std::fabs(prev);
        if (spread < bestSpread) {
          bestSpread = spread;
          answer = prev;
        }
      }
      prevSign = s;
      run = 1;
    }
    prevChange = change;
    prev = cur;
  }
  return answer;
}

long double NewtonSolve(const RealFunction& F, const RealFunction& DF, long double Tol,
                        long double X0, const TNewtonCheck& Check, bool* LimitHit) {
  if (LimitHit) *LimitHit = false;
  Tol = std::fabs(Tol);
  long double best = NewtonInitialResidual;
  long double bestX = X0;
  long double x = X0;
  int patience = 10;
  for (int iter = 0;; ++iter) {
    if (iter >= NewtonMaxIterations) {
      if (LimitHit) *LimitHit = true;
      break;
    }
    long double f = F(x);
    long double d;
    if (DF) {
      d = DF(x);
    } else {
      long double step = 0;
      d = NumDeriv(F, 1, 2, step, x);
    }
    if (Check && !Check(d, f, x)) break;
    if (!(std::fabs(f) < best)) {
      if (--patience <= 0) break;
    } else {
      best = std::fabs(f);
      bestX = x;
      patience = 10;
    }
    if (Tol != 0 && std::fabs(f / d) < Tol) break;
    x -= f / d;
  }
  return bestX;
}

int32_t FindRoots(const RealFunction& F, const RealFunction& DF, bool UseNewton, long double A,
                  long double B, long double Tol, int32_t MaxTries, std::span<long double> Roots,
                  int32_t MaxRoots, const TRootProgress& Progress, bool* LimitHit) {
  if (LimitHit) *LimitHit = false;
  if (A > B) std::swap(A, B);
  Tol = std::fabs(Tol);
  if (MaxTries < 1) MaxTries = 10;
  MaxRoots = std::min<int64_t>(MaxRoots, static_cast<int64_t>(Roots.size()));
  if (MaxRoots <= 0) return 0;

  // a fixed seed: the probes, and so the results, repeat from call to call
  std::mt19937_64 rng(0x5eed5eedULL);
  std::uniform_real_distribution<long double> uniform(0.0L, 1.0L);
  int64_t evaluations = 0;
  bool limit = false;
  auto f = [&](long double x) {
    ++evaluations;
    return F(x);
  };

  TIntervalQueue signQueue(static_cast<size_t>(MaxRoots));
  TIntervalQueue otherQueue(static_cast<size_t>(MaxRoots));
  auto queue = [&](long double a, long double b, long double fa, long double fb) {
    TRootInterval x{a, b, fa, fb};
    if (Opposite(fa, fb))
      signQueue.Push(x);
    else if (!otherQueue.MergeTouching(x))
      otherQueue.Push(x);
  };

  int32_t count = 0;
  auto store = [&](long double x) {
    Roots[static_cast<size_t>(count++)] = x;
    return count >= MaxRoots;
  };

  long double a = A, b = B, fa = f(A), fb = f(B);
  bool have = true;
  for (;;) {
    if (!have) {
      if (!signQueue.Empty()) {
        TRootInterval x = signQueue.Pop();
        a = x.A, b = x.B, fa = x.FA, fb = x.FB;
      } else if (!otherQueue.Empty()) {
        TRootInterval x = otherQueue.Pop();
        a = x.A, b = x.B, fa = x.FA, fb = x.FB;
      } else {
        break;
      }
      have = true;
    }
    if (evaluations > FindRootsMaxEvaluations) {
      limit = true;
      break;
    }

    // end values that are exactly zero
    if (fa == 0) {
      if (store(a)) break;
      if (!(a < b)) {
        have = false;
        continue;
      }
    }
    if (fb == 0) {
      if (store(b)) break;
      if (!(a < b)) {
        have = false;
        continue;
      }
    }

    long double mid = (a + b) / 2;
    long double fmid = f(mid);
    if (Progress) Progress(fb, fmid, fa, b, mid, a);

    // the interval cannot be halved any more: a sign change is a root unless
    // the values are large (a pole)
    if (mid == a || mid == b) {
      if (Opposite(fa, fb) && std::fabs(fa) + std::fabs(fb) <= 1e10L) {
        if (store(std::fabs(fa) < std::fabs(fb) ? a : b)) break;
      }
      have = false;
      continue;
    }

    if (!(Tol == 0 || b - a >= Tol)) {
      // narrower than the tolerance: the best of the three points
      if (Opposite(fa, fb)) {
        long double x = mid, fx = std::fabs(fmid);
        if (std::fabs(fa) < fx) {
          x = a;
          fx = std::fabs(fa);
        }
        if (std::fabs(fb) < fx) x = b;
        if (store(x)) break;
      }
      have = false;
      continue;
    }

    bool next = false, halved = false, done = false;
    int tries = 0;
    while (fmid != 0) {
      if (UseNewton && Opposite(fa, fb)) {
        bool left = false;
        TNewtonCheck check = [&](long double, long double fx, long double x) {
          if (!(x >= a && x <= b)) {
            left = true;
            return false;
          }
          return !Progress || Progress(fb, fx, fa, b, x, a);
        };
        long double r = NewtonSolve(f, DF, Tol, mid, check);
        if (!left && r >= a && r <= b) {
          long double xl = (a + r) / 2, fl = f(xl);
          long double xr = (r + b) / 2, fr = f(xr);
          if (fl == 0) {
            mid = xl;
            fmid = 0;
            break;
          }
          if (fr == 0) {
            mid = xr;
            fmid = 0;
            break;
          }
          queue(a, xl, fa, fl);
          queue(xr, b, fr, fb);
          done = store(r);
          next = true;
          break;
        }
      }
      if (Opposite(fmid, fa)) {
        queue(mid, b, fmid, fb);
        b = mid;
        fb = fmid;
        halved = true;
        break;
      }
      if (Opposite(fb, fmid)) {
        queue(a, mid, fa, fmid);
        a = mid;
        fa = fmid;
        halved = true;
        break;
      }
      // no sign change: random probes, then the interval is dropped
      if (tries >= MaxTries || evaluations > FindRootsMaxEvaluations) {
        next = true;
        break;
      }
      ++tries;
      mid = a + uniform(rng) * (b - a);
      fmid = f(mid);
    }
    if (done) break;
    if (next) {
      have = false;
      continue;
    }
    if (halved) continue;

    // F(mid) = 0: walk to both ends of the zero plateau, never past the
    // interval's ends; its centre is the root
    long double zl = mid, l = mid, fl = 0;
    for (int steps = 0;; ++steps) {
      long double x = Tol > 0 ? zl - Tol / 2 : UlpShift(-1, zl);
      if (!(x > a)) x = a;  // also when the step was lost in rounding
      long double fx = x == a ? fa : f(x);
      if (fx != 0) {
        l = x;
        fl = fx;
        break;
      }
      zl = x;
      if (x == a) {
        l = a;
        fl = 0;
        break;
      }
      if (steps >= FindRootsMaxPlateauSteps) {
        limit = true;
        l = x;
        fl = 0;
        break;
      }
    }
    long double zr = mid, r = mid, fr = 0;
    for (int steps = 0;; ++steps) {
      long double x = Tol > 0 ? zr + Tol / 2 : UlpShift(1, zr);
      if (!(x < b)) x = b;
      long double fx = x == b ? fb : f(x);
      if (fx != 0) {
        r = x;
        fr = fx;
        break;
      }
      zr = x;
      if (x == b) {
        r = b;
        fr = 0;
        break;
      }
      if (steps >= FindRootsMaxPlateauSteps) {
        limit = true;
        r = x;
        fr = 0;
        break;
      }
    }
    if (store((zl + zr) / 2)) break;
    if (r < b) queue(r, b, fr, fb);
    if (a < l) {
      b = l;
      fb = fl;
    } else {
      have = false;
    }
  }
  if (LimitHit) *LimitHit = limit;
  return count;
}

int32_t SolveLinear(long double& X, long double A, long double B) {
  if (std::fabs(A) > 1e-10L * std::fabs(B)) {
    X = -B / A;
    return 1;
  }
  X = B > 0 ? RootAtInfinity : (B < 0 ? -RootAtInfinity : 0);
  return 0;
}

int32_t SolveQuadratic(long double& X1, long double& X2, long double A, long double B,
                       long double C) {
  if ((std::fabs(B) + std::fabs(C)) * 1e-10L / 2 >= std::fabs(A)) {
    int32_t n = SolveLinear(X1, B, C);
    X2 = X1;
    return n;
  }
  return Quadratic(X1, X2, A, B, C);
}

int32_t SolveCubic(long double& X1, long double& X2, long double& X3, long double A, long double B,
                   long double C, long double D) {
  if (1e-10L * (std::fabs(B) + std::fabs(C) + std::fabs(D)) / 3 >= std::fabs(A)) {
    int32_t n = SolveQuadratic(X1, X2, B, C, D);
    X3 = X2;
    return n;
  }
  return MonicCubic(X1, X2, X3, B / A, C / A, D / A);
}

int32_t SolveQuartic(long double& X1, long double& X2, long double& X3, long double& X4,
                     long double A, long double B, long double C, long double D, long double E) {
  if (1e-10L * (std::fabs(B) + std::fabs(C) + std::fabs(D) + std::fabs(E)) / 4 >= std::fabs(A)) {
    int32_t n = SolveCubic(X1, X2, X3, B, C, D, E);
    X4 = X3;
    return n;
  }
  long double a = B / A, b = C / A, c = D / A, d = E / A;

  // resolvent 8y^3 - 4b y^2 + (2ac - 8d) y + d(4b - a^2) - c^2 = 0; its
  // leading coefficient is exact, so it is never reduced in degree
  long double y3[3];
  int nr = MonicCubic(y3[0], y3[1], y3[2], -b / 2, (2 * a * c - 8 * d) / 8,
                      (d * (4 * b - a * a) - c * c) / 8);
  int pick = -1;
  for (int i = 0; i < nr; ++i)
    if (a * a + 8 * y3[i] - 4 * b >= 0) {
      pick = i;
      break;
    }
  if (pick < 0) {  // rounding: the root with the largest a^2 + 8y - 4b
    pick = 0;
    for (int i = 1; i < nr; ++i)
      if (y3[i] > y3[pick]) pick = i;
  }
  long double y = y3[pick];

  // x^4 + a x^3 + b x^2 + c x + d = (x^2 + a x/2 + y)^2 - (s x/2 + k)^2 with
  // s^2 = S, k^2 = K and s k = a y - c; the larger of s and k is taken from
  // its square, the other from the product
  long double S = std::max(0.0L, a * a + 8 * y - 4 * b);
  long double K = y * y - d;
  long double s = 0, k = 0;
  bool complexSquare = false;
  if (K < 0 && S <= -K) {
    complexSquare = true;  // S = 0: (x^2 + a x/2 + y)^2 = K < 0
  } else if (S >= K) {
    if (S > 0) {
      s = std::sqrt(S);
      k = (a * y - c) / s;
    }
  } else {
    k = std::sqrt(K);
    s = (a * y - c) / k;
    if (s < 0) {
      s = -s;
      k = -k;
    }
  }

  long double r[4];
  int n1, n2;
  if (complexSquare) {
    // x^2 + a x/2 + y = -+ i m: four complex roots, conjugate in pairs
    long double m = std::sqrt(-K);
    std::complex<long double> w = std::sqrt(std::complex<long double>(a * a / 16 - y, -m));
    std::complex<long double> z1 = -a / 4 + w, z2 = -a / 4 - w;
    X1 = z1.real();
    X2 = std::fabs(z1.imag());
    X3 = z2.real();
    X4 = std::fabs(z2.imag());
    return 0;
  }
  n1 = MonicQuadratic(r[0], r[1], (a + s) / 2, y + k);
  n2 = MonicQuadratic(r[2], r[3], (a - s) / 2, y - k);

  // the real roots first, then the (real, imaginary) parts of the pairs
  long double out[4] = {0, 0, 0, 0};
  int j = 0;
  if (n1 == 2) out[j++] = r[0], out[j++] = r[1];
  if (n2 == 2) out[j++] = r[2], out[j++] = r[3];
  if (n1 == 0) out[j++] = r[0], out[j++] = r[1];
  if (n2 == 0) out[j++] = r[2], out[j++] = r[3];
  X1 = out[0];
  X2 = out[1];
  X3 = out[2];
  X4 = out[3];
  return n1 + n2;
}

int32_t SolveQuintic(long double& X1, long double& X2, long double& X3, long double& X4,
                     long double& X5, long double A, long double B, long double C, long double D,
                     long double E, long double F) {
  if (1e-10L *
          (std::fabs(B) + std::fabs(C) + std::fabs(D) + std::fabs(E) + std::fabs(F)) / 5 >=
      std::fabs(A)) {
    int32_t n = SolveQuartic(X1, X2, X3, X4, B, C, D, E, F);
    X5 = X4;
    return n;
  }
  // Double coefficients, constant first
  double c[6] = {static_cast<double>(F), static_cast<double>(E), static_cast<double>(D),
                 static_cast<double>(C), static_cast<double>(B), static_cast<double>(A)};
  double lower = 0, upper = 0;
  RealRootBounds(5, c, lower, upper);
  // Horner value of the polynomial made monic (same roots and sign changes,
  // values of a size the pole test expects)
  auto poly = [&c](long double x) {
    long double v = c[5];
    for (int i = 4; i >= 0; --i) v = v * x + c[i];
    return v / c[5];
  };
  long double root[1] = {0};
  int found = FindRoots(poly, {}, false, lower, upper, 0, 1, root, 1);
  if (found == 0) {
    // an odd degree always has a real root: bisect the bracket
    long double lo = lower, hi = upper, flo = poly(lo);
    for (int i = 0; i < 20000; ++i) {
      long double mid = (lo + hi) / 2;
      if (mid == lo || mid == hi) break;
      long double fm = poly(mid);
      if (fm == 0) {
        lo = hi = mid;
        break;
      }
      if (Opposite(fm, flo)) {
        hi = mid;
      } else {
        lo = mid;
        flo = fm;
      }
    }
    root[0] = (lo + hi) / 2;
  }
  X1 = root[0];
  double divisor[2] = {-static_cast<double>(X1), 1.0};
  double q[5] = {0, 0, 0, 0, 0};
  double rem[6];
  PolyDivide(5, c, 1, divisor, q, rem);
  return SolveQuartic(X2, X3, X4, X5, q[4], q[3], q[2], q[1], q[0]) + 1;
}

double PositiveRootBound(int32_t N, std::span<const double> P) {
  if (N < 1 || P.size() < static_cast<size_t>(N) + 1) return 0;
  std::vector<double> p(P.begin(), P.begin() + N + 1);
  if (p[0] < 0)
    for (double& v : p) v = -v;
  double bmax = 0;
  int m = 0;
  for (int i = 1; i <= N; ++i)
    if (p[static_cast<size_t>(i)] < 0) {
      if (m == 0) m = i;
      bmax = std::max(bmax, -p[static_cast<size_t>(i)]);
    }
  if (m == 0) return 0;
  return std::exp(std::log(bmax / p[0]) / m) + 1;
}

void RealRootBounds(int32_t N, std::span<const double> C, double& Lower, double& Upper) {
  Lower = Upper = 0;
  if (N < 1 || C.size() < static_cast<size_t>(N) + 1) return;
  std::vector<double> p(static_cast<size_t>(N) + 1), pm(static_cast<size_t>(N) + 1);
  for (int i = 0; i <= N; ++i) {
    double ci = C[static_cast<size_t>(N - i)];
    p[static_cast<size_t>(i)] = ci;
    pm[static_cast<size_t>(i)] = ((N - i) % 2 == 0) ? ci : -ci;  // the polynomial in -x
  }
  Upper = PositiveRootBound(N, p);
  Lower = -PositiveRootBound(N, pm);
}

int32_t PolyDivide(int32_t N, std::span<double> U, int32_t M, std::span<const double> V,
                   std::span<double> Q, std::span<double> R) {
  if (M >= 0 && V.size() < static_cast<size_t>(M) + 1) return -1;
  while (M >= 0 && V[static_cast<size_t>(M)] == 0) --M;
  if (M < 0 || N < M || U.size() < static_cast<size_t>(N) + 1 ||
      Q.size() < static_cast<size_t>(N - M) + 1)
    return -1;
  std::span<double> rem = U;
  if (!R.empty()) {
    if (R.size() < static_cast<size_t>(N) + 1) return -1;
    std::copy(U.begin(), U.begin() + N + 1, R.begin());
    rem = R;
  }
  for (int k = N - M; k >= 0; --k) {
    double q = rem[static_cast<size_t>(M + k)] / V[static_cast<size_t>(M)];
    Q[static_cast<size_t>(k)] = q;
    for (int j = 0; j <= M; ++j) rem[static_cast<size_t>(j + k)] -= q * V[static_cast<size_t>(j)];
    rem[static_cast<size_t>(M + k)] = 0;
  }
  return N - M;
}

}  // namespace qw
