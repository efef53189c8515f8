// Runs in the main window against the same runs without windows (run under
// xvfb-run). The program is started as QWSprig starts it, the model folder is
// opened as one named on its command line, simulation mode is switched on with
// its tool button, the end time and output step are typed into the run tab,
// and the graph window's variable wizard picks two variables. A run in the
// window: the Run button clicked, the main window's 3D view and the graph
// window open, from the button's release (where the run starts; it was
// pressed and drawn pressed before, as a person holds it) until the run has
// ended (Stop clicked in the pause at the end time). Without windows: the
// same run driven through the run driver's intervals from here, with the same
// variables recorded, nothing drawn and no event polled. Each pair is timed 3 times interleaved; the table gives the
// min and median of the wall time and of the process's CPU time (GL threads
// included), and their ratios window/bare.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/bin/window_run_bench
//     [--steps=100,1000,10000,100000] [--reps=3] [--models=pendulum,double]
//     [--window-only] (the window runs only, for a profiler)
//   QW_BENCH_TRACE_FRAMES=1: each window run's frames of the view, the
//   updates (compositions) of the top-level windows and the paints of the GL
//   view, counted and timed (the 3D view draws its frame as its window's
//   update begins: the drawing counts in the update, its paint only puts the
//   changed pixels in place; a run's frames start the view's drawing before
//   the curves are drawn, the update reads it back); QW_BENCH_TRACE_TIMELINE=1:
//   each of them in turn; QW_BENCH_TRACE_PAINTS=1 (with the frames traced):
//   each widget painted in a window run, the bounds of what it painted and its
//   time
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QOpenGLWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/program_start.h"
#include "app/forms/cad_animation_window.h"
#include "app/forms/cad_graphs.h"
#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "graphics/views/animation_window.h"
#include "graphics/views/model_window.h"
#include "input/forms/size_test_form.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "model/forms/identifier_window.h"
#include "results/forms/graph_run.h"
#include "results/variable_list.h"
#include "results/wizard/var_correct.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"

namespace {

namespace fs = std::filesystem;

// a hinged bar of 0.5 m with its box image
const char* kPendulum = R"(with main; version=70 ;
  objectidentifier=Pendulum;
with const;
  cnst=(l# 0.5);
with egravity; gravityx=0; gravityy=-1; gravityz=0;
with go; name="BarBox";
  with ge; type= BAR; material=255,6520998,0,0,10,1;
  p1x=l/2; p1y=0; p1z=-0.01; box=l,0.04,0.02;
with body1; name="Bar"; igrobj=1;
  m=1; ixx=0.001; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=0.02; rcx=l/2; rcy=0; rcz=0;
with joint1; name="Hinge"; type=comm; bd1="Base0"; bd2="Bar";
  with et; type=rv; ex=0; ey=0; ez=1; coord0=-30;
with end;
)";

// two hinged bars, each with its box image
const char* kDoublePendulum = R"(with main; version=70 ;
  objectidentifier=DoublePendulum;
with const;
  cnst=(l1# 0.5); cnst=(l2# 0.4);
with egravity; gravityx=0; gravityy=-1; gravityz=0;
with go; name="UpperBox";
  with ge; type= BAR; material=255,6520998,0,0,10,1;
  p1x=l1/2; p1y=0; p1z=-0.01; box=l1,0.04,0.02;
with go; name="LowerBox";
  with ge; type= BAR; material=40960,6520998,0,0,10,1;
  p1x=l2/2; p1y=0; p1z=-0.03; box=l2,0.03,0.02;
with body1; name="Upper"; igrobj=1;
  m=1; ixx=0.001; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=0.02; rcx=l1/2; rcy=0; rcz=0;
with body1; name="Lower"; igrobj=2;
  m=0.8; ixx=0.001; ixy=0; ixz=0; iyy=0.011; iyz=0; izz=0.011; rcx=l2/2; rcy=0; rcz=0;
with joint1; name="Shoulder"; type=comm; bd1="Base0"; bd2="Upper";
  with et; type=rv; ex=0; ey=0; ez=1; coord0=60;
with joint1; name="Elbow"; type=comm; bd1="Upper"; bd2="Lower";
  with et; type=tc; ex=l1; ey=0; ez=0;
  with et; type=rv; ex=0; ey=0; ez=1; coord0=-30;
with end;
)";

struct TModelCase {
  std::string key, folder;
  const char* text;
  // the two plotted variables: joint and vector of the coordinates kind
  std::vector<std::pair<QString, QString>> vars;
};

double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct TTimes {
  double wall = 0, cpu = 0;
  int frames = 0;  // frames of the main window (its 3D view composed with the rest)
};

// with QW_BENCH_TRACE_FRAMES set: the update requests of the top-level windows
// (a composition and flush each) and the paints of the GL views, counted and
// timed; with QW_BENCH_TRACE_TIMELINE also each one as it comes
struct TTraceEntry {
  int count = 0;
  double ms = 0;
  QSize size;
};
std::map<std::string, TTraceEntry> gTrace;
bool gTracing = false;
const bool gTimeline = qEnvironmentVariableIsSet("QW_BENCH_TRACE_TIMELINE");
double gRunStart = 0;
std::function<std::string()> gState;

class TTracingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (!gTracing) return QApplication::notify(receiver, event);
    auto* w = qobject_cast<QWidget*>(receiver);
    const bool gl = w && (qobject_cast<QOpenGLWidget*>(w) || qobject_cast<qw::TAWPaintBox*>(w));
    const bool top = w && w->isWindow();
    const QEvent::Type type = event->type();
    // the paints of the widgets besides the views
    static const bool paints = qEnvironmentVariableIsSet("QW_BENCH_TRACE_PAINTS");
    if (paints && w && type == QEvent::Paint && !gl) {
      const double p0 = WallSeconds();
      const bool r = QApplication::notify(receiver, event);
      const QRect br = static_cast<QPaintEvent*>(event)->region().boundingRect();
      std::fprintf(stderr, "      %7.1f ms paint %s %s %dx%d+%d+%d %.3f ms\n", (p0 - gRunStart) * 1e3,
                   w->metaObject()->className(), w->objectName().toStdString().c_str(), br.width(), br.height(),
                   br.x(), br.y(), (WallSeconds() - p0) * 1e3);
      return r;
    }
    if (!w || !((top && type == QEvent::UpdateRequest) || (gl && type == QEvent::Paint)))
      return QApplication::notify(receiver, event);
    const double t0 = WallSeconds();
    const bool r = QApplication::notify(receiver, event);
    const double ms = (WallSeconds() - t0) * 1e3;
    TTraceEntry& e = gTrace[std::string(type == QEvent::Paint ? "paint " : "update ") + w->metaObject()->className()];
    ++e.count;
    e.ms += ms;
    e.size = w->size() * w->devicePixelRatio();
    if (gTimeline)
      std::fprintf(stderr, "    %7.1f ms %-7s %-22s %6.2f ms %s\n", (t0 - gRunStart) * 1e3,
                   type == QEvent::Paint ? "paint" : "update", w->metaObject()->className(), ms,
                   gState ? gState().c_str() : "");
    return r;
  }
};

void PrintTrace() {
  for (const auto& [k, e] : gTrace)
    std::fprintf(stderr, "  %-40s %4d x, %8.2f ms, %dx%d px\n", k.c_str(), e.count, e.ms, e.size.width(),
                 e.size.height());
  gTrace.clear();
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "window_run_bench: %s\n", what.c_str());
  std::exit(1);
}

void ClickItem(QListWidget* list, const QString& text, bool twice = false) {
  auto hits = list->findItems(text, Qt::MatchExactly);
  if (hits.isEmpty()) {
    std::string rows;
    for (int i = 0; i < list->count(); ++i) rows += " [" + list->item(i)->text().toStdString() + "]";
    Fail("no row " + text.toStdString() + " in " + list->objectName().toStdString() + ":" + rows);
  }
  list->scrollToItem(hits[0]);
  const QPoint at = list->visualItemRect(hits[0]).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

// a value typed into a field as a person does, confirmed with Return
void TypeValue(QWidget* field, const std::string& text) {
  if (!field) Fail("a field of the run tab is missing");
  QApplication::setActiveWindow(field->window());
  field->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  if (auto* s = qobject_cast<QAbstractSpinBox*>(field)) s->selectAll();
  if (auto* l = qobject_cast<QLineEdit*>(field)) l->selectAll();
  QWidget* focus = QApplication::focusWidget();
  if (!focus) Fail("no focus");
  QTest::keyClick(focus, Qt::Key_Delete);
  QTest::keyClicks(focus, QString::fromStdString(text));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
}

class TBench {
 public:
  std::unique_ptr<qw::TCadWizardForm> wizard;
  qw::TQWCadGraphs* graphs = nullptr;

  QToolButton* Button(const char* name) const {
    auto* b = wizard->findChild<QToolButton*>(name);
    if (!b) Fail(std::string("no button ") + name);
    return b;
  }
  void Click(const char* name) {
    QToolButton* b = Button(name);
    if (!b->isEnabled()) Fail(std::string("button not enabled: ") + name);
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }

  void Open(const TModelCase& m) {
    wizard = std::make_unique<qw::TCadWizardForm>();
    if (QScreen* screen = QApplication::primaryScreen()) {
      const QRect r = screen->availableGeometry();
      wizard->setGeometry(r.x() + 5, r.y() + static_cast<int>(r.height() * 0.15 + 0.5), r.width() - 10,
                          static_cast<int>(r.height() * 0.8 + 0.5));
    }
    wizard->show();
    if (!QTest::qWaitForWindowExposed(wizard.get())) Fail("the main window is not shown");
    // the folder named on the command line
    wizard->Main()->Load_Object_Name = m.folder;
    wizard->Main()->FormActivate();
    QApplication::processEvents();
    if (!wizard->CadObject) Fail("the model folder did not open: " + m.folder);
    Click("tbtnSimulation");
    if (wizard->fObjectMode != qw::omSimulation) Fail("simulation mode refused the model");
    Click("tbtnGrWindow");
    graphs = wizard->findChild<qw::TQWCadGraphs*>();
    if (!graphs || !QTest::qWaitForWindowExposed(graphs)) Fail("no graph window");
    for (const auto& [joint, vector] : m.vars) {
      ClickItem(graphs->lbVarType, "Coordinates");
      ClickItem(graphs->lbVarElement, joint);
      ClickItem(graphs->lbVarVector, vector);
      // the joint's one coordinate
      if (graphs->lbVarComponent->count() != 1) Fail("the joint has not one coordinate");
      ClickItem(graphs->lbVarComponent, graphs->lbVarComponent->item(0)->text(), true);
    }
    if (graphs->VarCount() != static_cast<int>(m.vars.size())) Fail("the graph window has not got its variables");
  }

  void Close() {
    if (wizard && wizard->fObjectMode == qw::omSimulation) Click("tbtnToInputMode");
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    graphs = nullptr;
    QApplication::processEvents();
  }

  void SetTimes(double end, double step) {
    auto num = [](double v) {
      std::ostringstream s;
      s.precision(17);
      s << v;
      return s.str();
    };
    TypeValue(wizard->findChild<QDoubleSpinBox*>("seSimulationTime"), num(end));
    TypeValue(wizard->findChild<QLineEdit*>("edAnimStep"), num(step));
    if (std::fabs(qw::OwnRunData().Settings.Integration.OutputStep - step) > 1e-9 * step ||
        std::fabs(qw::OwnRunData().Settings.Integration.EndTime - end) > 1e-9 * end)
      Fail("the run tab did not take the end time and output step");
  }

  // Run clicked (timed from its release); in the pause at the end time Stop is clicked
  TTimes WindowRun() {
    bool ended = false;
    std::function<void()> poll = [&] {
      if (wizard->PauseMode && wizard->OutOfSimulation) {
        ended = true;
        QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
        return;
      }
      QTimer::singleShot(1, qApp, poll);
    };
    // the button goes down and is drawn so, as while a person holds it
    QToolButton* run = Button("tbtnRun");
    QTest::mousePress(run, Qt::LeftButton);
    QApplication::processEvents();
    QTimer::singleShot(1, qApp, poll);
    int frames = 0;
    qw::TAWPaintBox* view = wizard->CadAnimationWindow() ? wizard->CadAnimationWindow()->PaintBox : nullptr;
    QMetaObject::Connection counting;
    static const bool trace = qEnvironmentVariableIsSet("QW_BENCH_TRACE_FRAMES");
    if (view) view->TimeFrames = trace;
    // QW_BENCH_WHOLE_FRAMES=1: every frame of the view drawn whole, as before
    if (view) view->DamageDrawing = !qEnvironmentVariableIsSet("QW_BENCH_WHOLE_FRAMES");
    gState = [this] {
      char s[96];
      std::snprintf(s, sizeof s, "run %d pause %d out %d t %g", wizard->RunMode, wizard->PauseMode,
                    wizard->OutOfSimulation, wizard->ht);
      return std::string(s);
    };
    const double t0 = WallSeconds();
    if (view)
      counting = QObject::connect(view, &qw::TAWPaintBox::frameSwapped, [&frames, t0, view] {
        ++frames;
        if (!trace) return;
        // where the frame's time went and what part of the view it drew
        const qw::TAWPaintBox::TFrameCost& c = view->LastFrame;
        std::fprintf(stderr,
                     "frame %d at %.1f ms: %s; probe %.2f draw %.2f (clear %.2f) read %.2f compare %.2f ms, %s %dx%d px\n",
                     frames, (WallSeconds() - t0) * 1e3, gState().c_str(), c.ProbeMs, c.DrawMs, c.ClearMs, c.ReadMs,
                     c.CompareMs,
                     c.Whole ? "whole" : "part", c.Drawn.width(), c.Drawn.height());
      });
    gTracing = trace;
    gRunStart = WallSeconds();
    const double w0 = WallSeconds(), c0 = CpuSeconds();
    QTest::mouseRelease(run, Qt::LeftButton);
    const TTimes t{WallSeconds() - w0, CpuSeconds() - c0, frames};
    gTracing = false;
    if (trace) PrintTrace();
    QObject::disconnect(counting);
    if (!ended) Fail("the run in the window did not reach its end time");
    QApplication::processEvents();
    return t;
  }

  // the run driver's intervals as the window drives them, without the windows
  TTimes BareRun() {
    auto& svc = qw::integration::Services();
    auto store = std::move(svc.StoreStepResults);
    auto process = std::move(svc.ProcessMessages);
    auto pause = std::move(svc.DoPause);
    svc.StoreStepResults = nullptr;
    svc.ProcessMessages = nullptr;
    svc.DoPause = nullptr;
    qw::TRunData& run = qw::OwnRunData();
    const std::string folder = wizard->CadObject->GetModelFolder(), result = folder + "/bare.var";
    // the last bare run's results go first: the run would ask before it overwrites them
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(folder, ec))
      if (f.path().stem() == "bare") fs::remove(f.path(), ec);
    // the settings the Run button gives every run in the window: the
    // model's opening may have left others, and the first run without
    // windows would then integrate otherwise than the window's runs
    qw::IntegrationSettings.Jacobian = run.Settings.Integration.Jacobian = true;
    qw::IntegrationSettings.BlockJacobian = run.Settings.Integration.BlockJacobian = false;
    const double w0 = WallSeconds(), c0 = CpuSeconds();
    run.Values.StopRequested = false;
    qw::RecordGraphWindowVariables(qw::GlobalVariableList(), result);
    bool ok = qw::IntegrBegin(run, 0) == 0;
    double ht = 0;
    const double end = run.Settings.Integration.EndTime, step = run.Settings.Integration.OutputStep;
    while (ok && end - ht > 1e-6 * step && run.State.SimStatus == 0) {
      double target = ht + step;
      if (std::fabs(target - end) < 1e-6 * step) target = end;
      double clock = qw::RunClockSeconds();
      if (qw::IntegrRun(run, 0, clock, target) != 0 || run.Values.StopRequested) ok = false;
      ht = target;
    }
    qw::IntegrEnd(run, 0, true);
    const TTimes t{WallSeconds() - w0, CpuSeconds() - c0};
    svc.StoreStepResults = std::move(store);
    svc.ProcessMessages = std::move(process);
    svc.DoPause = std::move(pause);
    if (!ok) Fail("the run without windows failed");
    return t;
  }
};

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> r;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) r.push_back(item);
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> steps = {100, 1000, 10000, 100000};
  std::vector<std::string> models = {"pendulum", "double"};
  int reps = 3;
  bool windowOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--steps=", 0) == 0) {
      steps.clear();
      for (const std::string& s : Split(a.substr(8))) steps.push_back(std::stol(s));
    } else if (a.rfind("--reps=", 0) == 0) {
      reps = std::max(1, std::stoi(a.substr(7)));
    } else if (a.rfind("--models=", 0) == 0) {
      models = Split(a.substr(9));
    } else if (a == "--window-only") {
      windowOnly = true;
    } else {
      std::fprintf(stderr, "usage: %s [--steps=a,b,..] [--reps=n] [--models=pendulum,double] [--window-only]\n", argv[0]);
      return 2;
    }
  }
  // the program's settings in a folder of its own
  char config[] = "/tmp/qwwinbenchXXXXXX";
  if (!mkdtemp(config)) Fail("no temporary folder");
  setenv("QW_CONFIG_HOME", config, 1);
  const std::string root = std::string(config) + "/Models";

  // the program's own start-up, as QWSprig does it
  qw::InitViewsBeforeApplication();
  TTracingApplication app(argc, argv);
  qw::InitAppGlobals(argc, argv);
  // nobody is at the keyboard: the question whether a run's results may be
  // overwritten is answered yes, as the user does before each run; any other
  // message is printed and answered OK
  qw::foundation::Services().MessageBox = [](const qw::TMessageRequest& r, bool&) {
    if (r.DlgType == qw::mtConfirmation && (r.Buttons & qw::mbYes)) return static_cast<int32_t>(qw::mrYes);
    std::fprintf(stderr, "message: %s\n", r.Msg.c_str());
    return static_cast<int32_t>(qw::mrOk);
  };
  if (!qw::StartProgram(argc, argv)) Fail("the program did not start");
  qw::InstallIdentifierEditDialog();
  qw::InitViews();
  qw::InstallGraphWindowRun();
  qw::InstallVarCorrectForm();
  qw::InstallResourceModule(QCoreApplication::applicationDirPath().toStdString());
  qw::TSizeTestForm::MeasureInspectorWidth();

  std::vector<TModelCase> cases;
  for (const std::string& key : models) {
    if (key == "pendulum")
      cases.push_back({key, root + "/Pendulum", kPendulum, {{"Hinge", "x"}, {"Hinge", "v"}}});
    else if (key == "double")
      cases.push_back({key, root + "/DoublePendulum", kDoublePendulum, {{"Shoulder", "x"}, {"Elbow", "x"}}});
    else
      Fail("no model " + key);
  }
  std::printf("runs of 10 s in the main window (3D view, one graph window of two variables) against the same runs "
              "without windows; min (median) of %d\n",
              reps);
  std::fflush(stdout);
  std::printf("%-9s %7s | %14s %14s %6s | %14s %14s %6s | %6s\n", "model", "outputs", "bare wall s", "window wall s",
              "ratio", "bare cpu s", "window cpu s", "ratio", "frames");
  for (const TModelCase& m : cases) {
    fs::create_directories(m.folder);
    std::ofstream(m.folder + "/input.dat") << m.text;
    TBench b;
    b.Open(m);
    for (long n : steps) {
      b.SetTimes(10.0, 10.0 / static_cast<double>(n));
      std::vector<double> bw, bc, ww, wc;
      int frames = 0;
      for (int r = 0; r < reps; ++r) {
        if (!windowOnly) {
          const TTimes bare = b.BareRun();
          bw.push_back(bare.wall), bc.push_back(bare.cpu);
        }
        const TTimes win = b.WindowRun();
        ww.push_back(win.wall), wc.push_back(win.cpu);
        frames = std::max(frames, win.frames);
      }
      auto cell = [](const std::vector<double>& v) {
        char s[64];
        if (v.empty()) return std::string("-");
        std::snprintf(s, sizeof s, "%.3f (%.3f)", Min(v), Median(v));
        return std::string(s);
      };
      auto ratio = [](const std::vector<double>& w, const std::vector<double>& b) {
        char s[32];
        if (b.empty()) return std::string("-");
        std::snprintf(s, sizeof s, "%.2f", Min(w) / Min(b));
        return std::string(s);
      };
      std::printf("%-9s %7ld | %14s %14s %6s | %14s %14s %6s | %6d\n", m.key.c_str(), n, cell(bw).c_str(),
                  cell(ww).c_str(), ratio(ww, bw).c_str(), cell(bc).c_str(), cell(wc).c_str(), ratio(wc, bc).c_str(),
                  frames);
      std::fflush(stdout);
    }
    b.Close();
  }
  qw::DoneViews();
  qw::FinishProgram();
  std::error_code ec;
  fs::remove_all(config, ec);
  return 0;
}
