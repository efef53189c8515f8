// Drawing curves in the graph window: a full redraw of curves of 10^4 to
// 10^7 points, and 1 000 appends of 10 points each to a curve of 100 000
// points drawn as a run draws them, against one full redraw of that curve.
// Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <memory>

#include "results/forms/graph_window.h"

namespace {

std::unique_ptr<qw::TQWCurvesGraphs> Window(int64_t n, qw::TGraphCurve*& c) {
  auto w = std::make_unique<qw::TQWCurvesGraphs>();
  w->resize(1000, 600);
  w->show();
  QCoreApplication::processEvents();
  c = new qw::TGraphCurve;
  c->SetColor(0x0000FF);
  c->XArray.resize(n);
  c->YArray.resize(n);
  for (int64_t i = 0; i < n; i++) {
    double x = 10.0 * i / n;
    c->XArray[i] = float(x);
    c->YArray[i] = float(std::sin(x * 20) + 0.1 * std::sin(x * 997));
  }
  w->AddCurve(c);
  w->SetFullView();
  return w;
}

void BM_FullRedraw(benchmark::State& state) {
  qw::TGraphCurve* c;
  auto w = Window(state.range(0), c);
  for (auto _ : state) w->Redraw();
  state.counters["points"] = double(state.range(0));
}
BENCHMARK(BM_FullRedraw)->RangeMultiplier(10)->Range(10000, 10000000)->Unit(benchmark::kMillisecond);

// 1 000 output intervals of 10 new points each on a curve of 100 000 points
void BM_Appends(benchmark::State& state) {
  qw::TGraphCurve* c;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = Window(100000, c);
    w->fFollowScale = false;
    w->Redraw();
    float x = c->XArray.back();
    const int full = w->fFullDrawCount;
    state.ResumeTiming();
    for (int k = 0; k < 1000; k++) {
      for (int i = 0; i < 10; i++) {
        x += 1e-5f;
        c->AddPoint(x, std::sin(x * 20));
      }
      w->AddPoints2Curves();
    }
    QCoreApplication::processEvents();
    state.PauseTiming();
    state.counters["full_redraws"] = w->fFullDrawCount - full;
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Appends)->Unit(benchmark::kMillisecond);

void BM_FullRedraw100k(benchmark::State& state) {
  qw::TGraphCurve* c;
  auto w = Window(100000, c);
  for (auto _ : state) w->Redraw();
}
BENCHMARK(BM_FullRedraw100k)->Unit(benchmark::kMillisecond);

}  // namespace

// the application lives in main: a static one would be destroyed after the
// statics of Qt and of the graph windows it still refers to
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
