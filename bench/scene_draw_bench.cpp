// Drawing scenes of 10 000, 100 000 and 1 000 000 triangles in an animation
// window on this machine's GL renderer (run under xvfb-run). Prints the
// milliseconds per frame; a frame is the window's paint finished by glFinish.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/messages.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/views/model_window.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "model/model_core.h"

namespace {

// spheres of 50 x 50 facets (5000 triangles each) on a square lattice
std::unique_ptr<qw::TQWMBSObject> MakeScene(int64_t triangles) {
  auto model = std::make_unique<qw::TQWMBSObject>(nullptr);
  model->fObjectSize = 1.0;
  auto go = std::make_unique<qw::TGraphicObject>(model.get());
  auto e = std::make_unique<qw::TGraphicElement>(model.get());
  e->SetGrElementType(qw::ge::ELLIPSOID);
  e->FGrObjectOwner = go.get();
  if (auto* r = e->Inp<qw::IEldRec>()) {
    r->abc = qw::CoorStr{{"0.04", "0.04", "0.04"}};
    r->nm = 50;
    r->nl = 50;
  }
  go->GEList.Add(std::move(e));
  go->Refresh();
  model->GOList.Add(std::unique_ptr<qw::TCustomGraphicObject>(go.release()));
  const int64_t count = triangles / 5000;
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  for (int64_t i = 0; i < count; ++i) {
    auto body = std::make_unique<qw::TBody>(model.get());
    body->fGoIndex = 0;
    body->Position = {0.0, -1.5 + 3.0 * (i % side) / side, -1.5 + 3.0 * (i / side) / side};
    model->BodyList.Add(std::move(body));
  }
  return model;
}

void BM_DrawScene(benchmark::State& state) {
  auto model = MakeScene(state.range(0));
  qw::TModelAnimationWindow w;
  w.resize(800, 600);
  w.show();
  (void)QTest::qWaitForWindowExposed(&w);
  w.SetModel(model.get());
  w.FormResize();
  w.CameraView(1);
  w.PaintBox->makeCurrent();
  w.PaintNow();  // the first frame compiles nothing twice
  glFinish();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    w.PaintNow();
    glFinish();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["triangles"] = static_cast<double>(state.range(0));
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

}  // namespace

int main(int argc, char** argv) {
  qw::InitViewsBeforeApplication();
  QApplication app(argc, argv);
  qw::LoadProgramMessageFile();
  qw::InitGraphics();
  qw::InitModelCore();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  qw::DoneModelCore();
  qw::DoneGraphics();
  return 0;
}
