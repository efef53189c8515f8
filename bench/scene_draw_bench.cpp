// Drawing scenes of 10 000, 100 000 and 1 000 000 triangles in an animation
// window on this machine's GL renderer (run under xvfb-run). Prints the
// milliseconds per frame; a frame is the window's paint finished by glFinish.
// BM_RunAndDraw: a run of a chain of 20 links for 1 000 output intervals, the
// 100 000-triangle scene drawn at the run's body poses after every interval,
// as the simulation window does: the time per frame beside the run's time per
// interval.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/run_setup.h"
#include "foundation/messages.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem_base.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/views/model_window.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "model/model_core.h"

namespace {

// spheres of 50 x 50 facets (5000 triangles each) on a square lattice
std::unique_ptr<qw::TQWMBSObject> MakeScene(int64_t triangles) {
  // The sphere's geometry is built once and shared by all bodies, so a larger scene means more
  // bodies, not more graphic objects.
  auto model = std::make_unique<qw::TQWMBSObject>(nullptr);
  model->fObjectSize = 1.0;
  auto go = std::make_unique<qw::TGraphicObject>(model.get());
  auto e = std::make_unique<qw::TGraphicElement>(model.get());
  e->SetGrElementType(qw::ge::ELLIPSOID);
  e->FGrObjectOwner = go.get();
  // 50 x 50 facets of two triangles each make the 5000 that the count below divides by, so nm, nl
  // and that divisor must change together.
  if (auto* r = e->Inp<qw::IEldRec>()) {
    r->abc = qw::CoorStr{{"0.04", "0.04", "0.04"}};
    r->nm = 50;
    r->nl = 50;
  }
  go->GEList.Add(std::move(e));
  go->Refresh();
  // The list holds the base type, so the pointer is released and wrapped again. The element's raw
  // owner pointer stays valid because the object itself does not move.
  model->GOList.Add(std::unique_ptr<qw::TCustomGraphicObject>(go.release()));
  // Integer division drops any remainder: 10 000, 100 000 and 1 000 000 triangles give 2, 20 and
  // 200 spheres, on lattices of side 2, 5 and 15.
  const int64_t count = triangles / 5000;
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  for (int64_t i = 0; i < count; ++i) {
    auto body = std::make_unique<qw::TBody>(model.get());
    body->fGoIndex = 0;
    // The column is i % side and the row the whole quotient i / side. With side 5, body 7 lies in
    // column 2, row 1, at y = -0.3 and z = -0.9.
    body->Position = {0.0, -1.5 + 3.0 * (i % side) / side, -1.5 + 3.0 * (i / side) / side};
    model->BodyList.Add(std::move(body));
  }
  return model;
}

void BM_DrawScene(benchmark::State& state) {
  // Declared before the window, so it is destroyed after it; the window is given only a raw
  // pointer to it.
  auto model = MakeScene(state.range(0));
  qw::TModelAnimationWindow w;
  w.resize(800, 600);
  w.show();
  (void)QTest::qWaitForWindowExposed(&w);
  w.SetModel(model.get());
  w.FormResize();
  w.CameraView(1);
  w.PaintBox->makeCurrent();
  // This frame is painted outside the loop, so that first-time work does not enter the measured
  // frames.
  w.PaintNow();  // the first frame compiles nothing twice
  glFinish();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    w.PaintNow();
    // Without glFinish the clock could stop while the renderer still has queued commands to carry
    // out.
    glFinish();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["triangles"] = static_cast<double>(state.range(0));
  // The library may call this function several times for each scene size; the static flag keeps
  // the renderer's name to one line. The query needs a current context, so it stands before
  // doneCurrent.
  static bool told = false;
  if (!told) {
    told = true;
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  }
  w.PaintBox->doneCurrent();
}

BENCHMARK(BM_DrawScene)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// a chain of n links about z, each the next's parent
std::string ChainText(int n) {
  std::string t = "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n";
  for (int i = 1; i <= n; ++i)
    t += "with body" + std::to_string(i) + "; name=\"L" + std::to_string(i) +
         "\"; \r\n  m=1; ixx=0.01; ixy=; ixz=; iyy=0.02; iyz=; izz=0.03; rcx=0.05; rcy=0; rcz=0; \r\n";
  for (int i = 1; i <= n; ++i) {
    const std::string parent = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    t += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + parent +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \r\n";
    if (i > 1) t += "  with et; type=tc; ex=0.1; ey=0; ez=0; \r\n";
    // The first joint starts at -60 and the others cycle with i % 5: joints 2 to 6 get 6, 9, 12, 0
    // and 3, so the chain starts slightly bent.
    t += "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + std::to_string(i == 1 ? -60 : 3 * (i % 5)) + "; \r\n";
  }
  return t + "with end;\r\n";
}

void BM_RunAndDraw(benchmark::State& state) {
  constexpr int kIntervals = 1000;
  constexpr double kOutputStep = 0.002;
  auto scene = MakeScene(100000);
  // The chain gets as many links as the scene has spheres, here 100 000 / 5000 = 20, so that link
  // k + 1 can drive sphere k.
  const int links = scene->BodyList.Count();
  qw::TModelAnimationWindow w;
  w.resize(800, 600);
  w.show();
  (void)QTest::qWaitForWindowExposed(&w);
  w.SetModel(scene.get());
  w.FormResize();
  w.CameraView(1);
  for (auto _ : state) {
    qw::bench::ResetForRun();
    if (!qw::MainObject().OpenObject(qw::OwnRunData(), nullptr, ChainText(links), false)) {
      state.SkipWithError("the chain does not open");
      break;
    }
    // The end time is 1000 * 0.002 = 2 s. Both settings must be in place before
    // TakeProgramSettings hands them to the run.
    qw::IntegrationSettings.EndTime = kIntervals * kOutputStep;
    qw::IntegrationSettings.OutputStep = kOutputStep;
    double run = 0, draw = 0;
    int frames = 0;
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); };
    w.PaintBox->makeCurrent();
    // the settings given since the opening reach the open run
    qw::TakeProgramSettings(qw::OwnRunData().Settings);
    if (qw::IntegrBegin(qw::OwnRunData(), 1) == 0) {
      qw::TSimGeneralSubsystem* s = qw::OwnRunData().State.GeneralSubsystem(1);
      // Each output time is computed as i * kOutputStep rather than summed up, so rounding errors
      // do not accumulate over the intervals.
      for (int i = 1; i <= kIntervals && qw::OwnRunData().State.SimStatus == 0; ++i) {
        auto t0 = Clock::now();
        double clock = qw::RunClockSeconds();
        // Leaving here skips both the time and the frame count of the broken interval, so the
        // averages cover finished intervals only.
        if (qw::IntegrRun(qw::OwnRunData(), 1, clock, i * kOutputStep) != 0 || qw::OwnRunData().Values.StopRequested) break;
        run += since(t0);
        // the scene's bodies where the run has the links, then the frame
        t0 = Clock::now();
        // The run's body array counts from 1 and the scene's list from 0, hence k + 1 on one side
        // and k on the other.
        for (int k = 0; k < links; ++k)
          if (qw::TSimCustomBody* b = s->ArrayOfBody.GetItem(k + 1)) {
            qw::TBody* body = scene->BodyList[k];
            body->Position = b->Ri0Body();
            // Orientation takes the transpose of the run's matrix; a plain copy would turn the
            // spheres the opposite way.
            qw::Mat3Transpose(b->Ai0Body(), body->Orientation);
          }
        w.PaintNow();
        glFinish();
        draw += since(t0);
        ++frames;
      }
    }
    // Reached also when IntegrBegin fails or the run stops early, so the object opened above is
    // freed before the next reset.
    qw::IntegrEnd(qw::OwnRunData(), 1, false);
    qw::MainObject().FreeObject(qw::OwnRunData());
    w.PaintBox->doneCurrent();
    state.SetIterationTime(run + draw);
    state.counters["intervals"] = frames;
    // frames stays 0 if no interval was finished, and the test then avoids a division by zero.
    state.counters["run_ms_per_interval"] = frames ? 1000.0 * run / frames : 0.0;
    state.counters["draw_ms_per_frame"] = frames ? 1000.0 * draw / frames : 0.0;
    std::printf("%d intervals of %g s: run %.3f ms per interval, drawing 100 000 triangles %.3f ms per frame\n",
                frames, kOutputStep, frames ? 1000.0 * run / frames : 0.0, frames ? 1000.0 * draw / frames : 0.0);
  }
  w.SetModel(nullptr);
}

// One iteration is already a whole run of up to 1000 intervals, and the averages are formed inside
// it.
BENCHMARK(BM_RunAndDraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication is constructed, which in turn must exist before any window
  // is.
  qw::InitViewsBeforeApplication();
  QApplication app(argc, argv);
  qw::LoadProgramMessageFile();
  qw::InitGraphics();
  qw::InitModelCore();
  qw::InitStandardFunctions();
  qw::InitFunctionLibrary();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  // Shut down in the reverse order of the start: the model core was set up after the graphics.
  qw::DoneModelCore();
  qw::DoneGraphics();
  return 0;
}
