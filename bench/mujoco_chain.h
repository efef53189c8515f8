#pragma once
// The planar N-link chains of the MuJoCo benchmarks: the chain as our model
// text and as MuJoCo's XML, MuJoCo's RK4 run of it, and the CPU clock and
// end-point measures both sides are compared by.
#include <mujoco/mujoco.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "foundation/messages.h"
#include "integration/run_values.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"

namespace qw::bench {

inline constexpr double kEnd = 5.0;
inline constexpr double kLink = 0.1, kCentre = 0.05, kMass = 1.0;
inline constexpr double kIxx = 2e-4, kIyy = 9e-4, kIzz = 9e-4;
inline constexpr double kDeg = std::numbers::pi / 180.0;

// the initial joint angles: the first link 20 degrees off the vertical, the others bent slightly
inline double Angle0(int i) { return i == 0 ? -70.0 : 2.0 * std::sin(1.0 + i); }

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU seconds of one call of f: calls repeated until a round lasts minSeconds, the best of three rounds
template <class F>
double BestSecondsPerCall(F f, double minSeconds) {
  double best = 1e30;
  for (int k = 0; k < 3; ++k) {
    int calls = 0;
    const double start = CpuSeconds();
    double spent = 0.0;
    do {
      f();
      ++calls;
      spent = CpuSeconds() - start;
    } while (spent < minSeconds);
    best = std::min(best, spent / calls);
  }
  return best;
}

// CPU seconds of one call of f and of g, measured side by side: short blocks of
// each in turn for the given seconds, the best block of each (a slow spell of
// the machine then costs both sides alike)
template <class F, class G>
std::pair<double, double> BestSecondsPerCallSideBySide(F f, G g, int callsPerBlock, double seconds) {
  double bestF = 1e30, bestG = 1e30;
  const double start = CpuSeconds();
  do {
    const double t0 = CpuSeconds();
    for (int i = 0; i < callsPerBlock; ++i) f();
    const double t1 = CpuSeconds();
    for (int i = 0; i < callsPerBlock; ++i) g();
    const double t2 = CpuSeconds();
    bestF = std::min(bestF, t1 - t0);
    bestG = std::min(bestG, t2 - t1);
  } while (CpuSeconds() - start < seconds);
  return {bestF / callsPerBlock, bestG / callsPerBlock};
}

// the largest difference of the joint angles; a run that blew up is infinitely far
inline double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return HUGE_VAL;
  double e = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = std::fabs(a[i] - b[i]);
    if (!std::isfinite(d)) return HUGE_VAL;
    e = std::max(e, d);
  }
  return e;
}

// the chain's model text; the main line may carry the generation settings
inline std::string ChainText(int n, const std::string& mainLine = "") {
  std::string t = "with main; version=70 ;" + mainLine + "\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n";
  char b[256];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(b, sizeof b,
                  "with body%d; name=\"L%d\"; \r\n  m=%.17g; ixx=%.17g; ixy=0; ixz=0; iyy=%.17g; iyz=0; izz=%.17g; "
                  "rcx=%.17g; rcy=0; rcz=0; \r\n",
                  i, i, kMass, kIxx, kIyy, kIzz, kCentre);
    t += b;
  }
  for (int i = 1; i <= n; ++i) {
    const std::string parent = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    t += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + parent +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \r\n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \r\n";
    if (i > 1) {
      std::snprintf(b, sizeof b, "  with et; type=tc; ex=%.17g; ey=0; ez=0; \r\n", kLink);
      t += b;
    }
    std::snprintf(b, sizeof b, "  with et; type=rv; ex=0; ey=0; ez=1; coord0=%.17g; \r\n", Angle0(i - 1));
    t += b;
  }
  return t + "with end;\r\n";
}

// the message file and the model core, once
inline void SetupOurs() {
  static bool done = false;
  if (done) return;
  done = true;
  LoadProgramMessageFile();
  InitModelCore();
  InitStandardFunctions();
  InitFunctionLibrary();
}

inline std::string ChainXml(int n) {
  std::string x =
      "<mujoco>\n  <option timestep=\"0.001\" integrator=\"RK4\" gravity=\"0 -9.81 0\"/>\n  <worldbody>\n";
  char b[512];
  std::string close;
  for (int i = 1; i <= n; ++i) {
    std::snprintf(b, sizeof b,
                  "<body pos=\"%.17g 0 0\"><joint type=\"hinge\" axis=\"0 0 1\"/>"
                  "<inertial pos=\"%.17g 0 0\" mass=\"%.17g\" diaginertia=\"%.17g %.17g %.17g\"/>\n",
                  i == 1 ? 0.0 : kLink, kCentre, kMass, kIxx, kIyy, kIzz);
    x += b;
    close += "</body>";
  }
  return x + close + "\n  </worldbody>\n</mujoco>\n";
}

struct TMuJoCoChain {
  mjModel* m = nullptr;
  mjData* d = nullptr;
  explicit TMuJoCoChain(int n) {
    const std::string path = "/tmp/qw_mujoco_chain_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".xml";
    std::ofstream(path) << ChainXml(n);
    char error[1000] = "";
    m = mj_loadXML(path.c_str(), nullptr, error, sizeof error);
    std::remove(path.c_str());
    if (!m) {
      std::fprintf(stderr, "MuJoCo: %s\n", error);
      return;
    }
    d = mj_makeData(m);
  }
  ~TMuJoCoChain() {
    if (d) mj_deleteData(d);
    if (m) mj_deleteModel(m);
  }
  TMuJoCoChain(const TMuJoCoChain&) = delete;
  TMuJoCoChain& operator=(const TMuJoCoChain&) = delete;
  // the state at time end after steps of end / steps
  std::vector<double> Run(int steps, double end = kEnd) {
    mj_resetData(m, d);
    for (int i = 0; i < m->nq; ++i) d->qpos[i] = Angle0(i) * kDeg;
    m->opt.timestep = end / steps;
    for (int k = 0; k < steps; ++k) mj_step(m, d);
    return std::vector<double>(d->qpos, d->qpos + m->nq);
  }
};

// microseconds of one mj_forward of the chain in its initial state (the best of three rounds of 0.2 s)
inline double MjForwardMicroseconds(TMuJoCoChain& chain) {
  mj_resetData(chain.m, chain.d);
  for (int i = 0; i < chain.m->nq; ++i) chain.d->qpos[i] = Angle0(i) * kDeg;
  // a hundred passes between clock reads
  return 1e6 / 100 * BestSecondsPerCall([&] {
    for (int i = 0; i < 100; ++i) mj_forward(chain.m, chain.d);
  }, 0.2);
}

// our methods of the equal-accuracy tables
struct TFairMethod {
  const char* name;
  int code;
};
inline constexpr TFairMethod kFairMethods[] = {{"park", qw::imPark}, {"bdf", qw::imBDF}, {"abm", qw::imABM}};

// MuJoCo's RK4 at its model's step of 1 ms: the end-point error against the
// reference and the CPU seconds of the run
struct TMjAtModelStep {
  double error = 0.0, cpu = 0.0;
};
inline TMjAtModelStep MjAtModelStep(TMuJoCoChain& chain, const std::vector<double>& ref) {
  const int steps = static_cast<int>(std::lround(kEnd / 1e-3));
  return {MaxDifference(chain.Run(steps), ref), BestSecondsPerCall([&] { chain.Run(steps); }, 0.2)};
}

// the start of a row of the equal-accuracy tables: N, then MuJoCo's run at its
// model's step against the converged reference, which the row's methods must match
inline TMjAtModelStep StartFairRow(int n, TMuJoCoChain& chain) {
  const TMjAtModelStep mj = MjAtModelStep(chain, chain.Run(50000));
  std::printf("%4d | %8.1e %10.3e |", n, mj.error, mj.cpu / kEnd);
  return mj;
}

// the fewest RK4 steps whose end point is within error of the reference
inline int MjStepsFor(TMuJoCoChain& chain, const std::vector<double>& ref, double error) {
  int lo = 1, hi = 1;
  while (MaxDifference(chain.Run(hi), ref) > error && hi < 50000) lo = hi, hi *= 2;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    (MaxDifference(chain.Run(mid), ref) > error ? lo : hi) = mid;
  }
  return hi;
}

}  // namespace qw::bench
