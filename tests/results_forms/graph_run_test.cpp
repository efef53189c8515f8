// A graph window fed by a whole run made the program's way: its start-up
// (with the graph windows' run hook, as the program installs it), the
// pendulum written as a model folder and opened as the program opens it,
// the shell's loop over the output intervals. The window's curves hold, at
// every output time, exactly the values the run wrote into its result file,
// read back with the result-file reader.
#include <algorithm>
#include <filesystem>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>

#include "foundation/messages.h"
#include "integration/services.h"
#include "model/formula_lists.h"
#include "platform/settings_store.h"
#include "results/forms/graph_dialogs.h"
#include "results/forms/graph_run.h"
#include "results/graphs/graph_texts.h"
#include "results/graphs/standard_var_events.h"
#include "results/forms/var_graphs.h"
#include "results/result_files.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_options.h"
#include "simulation/sim_startup.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/results_forms/drag_test_util.h"

namespace qw::testing_sim {
namespace graphrun {
namespace {

// one body on a revolute joint about z, its centre lc along the body's x
// axis, gravity along -y; released from the horizontal
std::string Pendulum(double m, double izz, double lc) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"B\"; \n  m=" +
         Num(m) + "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=" + Num(izz) + "; rcx=" + Num(lc) +
         "; rcy=0; rcz=0; \n"
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \nwith end;\n";
}

class GraphWindowRun : public ModelRunTest {
 protected:
  void SetUp() override {
    test::GuiApp();
    ModelRunTest::SetUp();
    // what the program's start-up adds once its windows can be made
    InstallGraphWindowRun();
    GlobalVariableList().Clear();
    GlobalVariableList().SetFileName(dir.File("run.var"));
  }
  void TearDown() override {
    for (TQWFilterGraphs* w : std::vector<TQWFilterGraphs*>(GraphWindows())) delete w;
    GlobalVariableList().Clear();
    GlobalVariableList().SetFileName("");
    ModelRunTest::TearDown();
  }
  // a variable of the run's list, and a graph variable of its own for it
  TVariableInfo& Add(const std::string& name, int type, int nr) {
    auto v = std::make_unique<TVariableInfo>();
    v->v_ident = name;
    v->v_type = type;
    v->v_nr = nr;
    TVariableInfo& r = *v;
    GlobalVariableList().Pages[0]->AddVariable(std::move(v));
    return r;
  }
  static TCustomGraphVar* Show(TQWVarGraphs& w, const TVariableInfo& d) {
    auto* v = new TCustomGraphVar;
    SetStandardVarEvents(*v);
    auto copy = std::make_unique<TVariableInfo>();
    copy->Assign(&d, -1);
    v->SetData(std::make_unique<TElementData>(std::move(copy)));
    w.AddGraphVar(v, true);
    return v;
  }
  // the swinging pendulum of these tests, its angle and its energy in the run's list
  const TVariableInfo* fAngle = nullptr;
  const TVariableInfo* fEnergy = nullptr;
  bool OpenPendulumWithItsAngleAndEnergy() {
    if (!OpenModel(Pendulum(2.0, 0.05, 0.8))) return false;
    fAngle = &Add("q", 0, 1);
    fEnergy = &Add("E", 4, 1997);
    return true;
  }
  // a new graph window of 700 x 450, shown
  static TQWFilterGraphs* ShownGraphWindow() {
    TQWFilterGraphs* w = NewGraphWindow();
    w->resize(700, 450);
    w->show();
    QCoreApplication::processEvents();
    return w;
  }
  // the shell's loop with the settings form's end time and output step; the results are saved
  int32_t RunAndSave(double endTime, double outputStep) {
    IntegrationSettings.EndTime = endTime;
    IntegrationSettings.OutputStep = outputStep;
    TakeProgramSettings(OwnRunData().Settings);
    const int32_t begin = IntegrBegin(OwnRunData(), 1);
    EXPECT_EQ(begin, 0) << Log();
    if (begin == 0)
      for (int32_t i = 1; i * outputStep <= endTime + 1e-12 && OwnRunData().State.SimStatus == 0; ++i) {
        double clock = RunClockSeconds();
        if (IntegrRun(OwnRunData(), 1, clock, i * outputStep) != 0 || OwnRunData().Values.StopRequested) break;
      }
    return IntegrEnd(OwnRunData(), 1, true);
  }
  test::TempDir dir{"qwgraphrun"};
};

TEST_F(GraphWindowRun, TheCurvesOfAPendulumRunHoldTheValuesOfItsResultFile) {
  ASSERT_TRUE(OpenPendulumWithItsAngleAndEnergy()) << Log();
  const TVariableInfo &q = *fAngle, &E = *fEnergy;
  TQWFilterGraphs* w = ShownGraphWindow();
  TCustomGraphVar* angle = Show(*w, q);
  TCustomGraphVar* energy = Show(*w, E);
  // a static curve takes no points
  TCustomGraphVar* fixed = Show(*w, q);
  fixed->SetStatic(true);

  ASSERT_EQ(RunAndSave(1.0, 0.02), 0) << Log();
  ASSERT_TRUE(std::filesystem::exists(dir.File("run.sgr")));
  for (auto [v, name] : {std::pair{angle, "q"}, std::pair{energy, "E"}}) {
    SCOPED_TRACE(name);
    std::vector<float> t, y;
    ASSERT_TRUE(LoadVariableListWithData(dir.File("run.tgr"), name, t, y));
    // the initial state and 50 output times
    ASSERT_EQ(t.size(), 51u);
    EXPECT_EQ(v->XValues, t);
    EXPECT_EQ(v->YValues, y);
  }
  EXPECT_TRUE(fixed->YValues.empty());
  // the pendulum swung: the curve is not flat, and it is drawn
  EXPECT_LT(angle->YValues.back(), -0.5f);
  const QImage img = w->GetBitmap();
  int coloured = 0;
  for (int yy = 0; yy < img.height(); ++yy)
    for (int xx = 0; xx < img.width(); ++xx) coloured += img.pixel(xx, yy) == ToQColor(energy->Color()).rgb();
  EXPECT_GT(coloured, 50);
  // the run driver's clearing: the run's curves go, a static one stays
  // unless static curves are cleared too
  const TSingleArray kept{1, 2, 3};
  fixed->XValues = kept, fixed->YValues = kept;
  ClearGraphWindowVars(false);
  EXPECT_TRUE(angle->YValues.empty());
  EXPECT_TRUE(energy->XValues.empty());
  EXPECT_EQ(fixed->YValues, kept);
  ClearGraphWindowVars(true);
  EXPECT_TRUE(fixed->YValues.empty());
  EXPECT_EQ(w->VarCount(), 3);
  // a closed window leaves the run's list
  delete w;
  EXPECT_TRUE(GraphWindows().empty());
  ASSERT_EQ(RunAndSave(0.1, 0.05), 0) << Log();
}

// A variable that gets another descriptor during a run takes the new one's
// values from that output on, and a variable added during the run takes
// every output from its arrival; both as the run's result file holds them.
TEST_F(GraphWindowRun, VariablesChangedDuringARunTakeTheirPointsFromThen) {
  ASSERT_TRUE(OpenPendulumWithItsAngleAndEnergy()) << Log();
  const TVariableInfo &q = *fAngle, &E = *fEnergy;
  TQWFilterGraphs* w = ShownGraphWindow();
  TCustomGraphVar* changed = Show(*w, q);
  TCustomGraphVar* added = nullptr;
  size_t at = 0;
  auto feed = integration::Services().StoreStepResults;
  integration::Services().StoreStepResults = [&] {
    // at the output of 0.05 s, before the windows take its points
    if (!added && CurrentTime > 0.05 - 1e-9) {
      at = changed->YValues.size();
      auto copy = std::make_unique<TVariableInfo>();
      copy->Assign(&E, -1);
      changed->SetData(std::make_unique<TElementData>(std::move(copy)));
      added = Show(*w, q);
    }
    feed();
  };
  const int32_t status = RunAndSave(0.2, 0.01);
  integration::Services().StoreStepResults = feed;
  ASSERT_EQ(status, 0) << Log();
  ASSERT_NE(added, nullptr);
  std::vector<float> t, yq, yE, unused;
  ASSERT_TRUE(LoadVariableListWithData(dir.File("run.tgr"), "q", t, yq));
  ASSERT_TRUE(LoadVariableListWithData(dir.File("run.tgr"), "E", unused, yE));
  ASSERT_EQ(t.size(), 21u);
  ASSERT_EQ(at, 5u);
  auto tail = [&](const std::vector<float>& v) { return std::vector<float>(v.begin() + at, v.end()); };
  ASSERT_EQ(changed->YValues.size(), t.size());
  EXPECT_EQ(changed->XValues, t);
  EXPECT_EQ(std::vector<float>(changed->YValues.begin(), changed->YValues.begin() + at),
            std::vector<float>(yq.begin(), yq.begin() + at));
  EXPECT_EQ(tail(changed->YValues), tail(yE));
  EXPECT_EQ(added->XValues, tail(t));
  EXPECT_EQ(added->YValues, tail(yq));
  // made static, a variable takes no more points
  changed->SetStatic(true);
  const TSingleArray kept = changed->YValues;
  ASSERT_EQ(RunAndSave(0.05, 0.01), 0) << Log();
  EXPECT_EQ(changed->YValues, kept);
  EXPECT_EQ(added->YValues.size(), tail(t).size() + 6);
}

// A run much shorter than the window's first range: the time axis is the
// run's, so the curve reaches across the plot to its right end; the axes are
// titled with the time and the plotted variable. A window that is not a
// simulation's keeps its range and has no titles.
TEST_F(GraphWindowRun, AShortRunSpansTheTimeAxisAndTheAxesHaveTitles) {
  ASSERT_TRUE(OpenModel(Pendulum(2.0, 0.05, 0.8))) << Log();
  const TVariableInfo& q = Add("q", 0, 1);
  TQWFilterGraphs* w = NewGraphWindow();
  w->resize(700, 450);
  w->show();
  // the same curve in a window of no simulation, fed the same points
  TQWFilterGraphs plain;
  plain.resize(700, 450);
  plain.show();
  QCoreApplication::processEvents();
  TCustomGraphVar* angle = Show(*w, q);
  auto* other = new TCustomGraphVar;
  SetStandardVarEvents(*other);
  {
    auto copy = std::make_unique<TVariableInfo>();
    copy->Assign(&q, -1);
    other->SetData(std::make_unique<TElementData>(std::move(copy)));
  }
  plain.AddGraphVar(other, false);
  // colours that no axis, grid or text has
  constexpr TGraphColor kRed = 0x0000FF;
  w->SetVarColor(angle, kRed);
  plain.SetVarColor(other, kRed);
  auto feed = integration::Services().StoreStepResults;
  integration::Services().StoreStepResults = [&] {
    feed();
    plain.RaiseAddPoints();
  };
  ASSERT_EQ(RunAndSave(0.03, 0.001), 0) << Log();
  integration::Services().StoreStepResults = feed;
  ASSERT_EQ(angle->XValues.size(), 31u);
  ASSERT_EQ(other->XValues, angle->XValues);
  EXPECT_DOUBLE_EQ(w->XAxis->Min(), 0.0);
  EXPECT_NEAR(w->XAxis->Max(), 0.03, 1e-6);
  EXPECT_DOUBLE_EQ(plain.XAxis->Max(), 1.0);

  // the columns of the plot that the curve's colour reaches
  auto reach = [](TQWVarGraphs& g, TGraphColor c, int& first, int& last) {
    const QImage img = g.GetBitmap();
    const TGraphRect F = g.Mapping(img.width(), img.height()).Field();
    first = img.width(), last = -1;
    for (int y = F.Top + 1; y < F.Bottom; ++y)
      for (int x = F.Left + 1; x < F.Right; ++x)
        if (img.pixel(x, y) == ToQColor(c).rgb()) first = std::min(first, x), last = std::max(last, x);
    return F;
  };
  int first = 0, last = 0;
  TGraphRect F = reach(*w, angle->Color(), first, last);
  const int PW = F.Right - F.Left;
  EXPECT_LT(first - F.Left, PW / 20);
  EXPECT_GT(last - F.Left, PW * 19 / 20);
  // in 0..1 the same run covers the left 3 %
  F = reach(plain, other->Color(), first, last);
  EXPECT_LT(last - F.Left, (F.Right - F.Left) / 10);

  // the titles: the time below the plot, the variable along its left edge
  EXPECT_EQ(w->AxisTitleX(), GetGraphResText(30008) + ", s");
  EXPECT_EQ(w->AxisTitleY(), angle->Caption());
  EXPECT_TRUE(plain.AxisTitleX().empty());
  EXPECT_TRUE(plain.AxisTitleY().empty());
  // text pixels in the strip below the labels of the x axis and left of those of the y axis
  auto text = [](TQWVarGraphs& g, bool below) {
    const QImage img = g.GetBitmap();
    const TGraphColor ink = g.fFontColor;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const bool in = below ? y >= img.height() - 20 : (x < 18 && y > g.OfsTop() && y < img.height() - g.OfsBottom());
        n += in && test::Near(img.pixel(x, y), ink, 90);
      }
    return n;
  };
  EXPECT_GT(text(*w, true), 20);
  EXPECT_GT(text(*w, false), 8);
  // the same field without them: nothing there
  w->AutoAxisTitles = false;
  w->MarkStale();
  EXPECT_EQ(text(*w, true), 0);
  EXPECT_EQ(text(*w, false), 0);
  w->AutoAxisTitles = true;
  // a legend of the user's is the title
  w->LegendY = "angle, rad";
  EXPECT_EQ(w->AxisTitleY(), "angle, rad");
  delete w;
}

TEST_F(GraphWindowRun, AVariableOfThreeStoredRunsDroppedOnAWindowGivesACurvePerRun) {
  ASSERT_TRUE(OpenModel(Pendulum(2.0, 0.05, 0.8))) << Log();
  Add("q", 0, 1);
  Add("E", 4, 1997);
  // three runs of different lengths, each with its own result files
  const double ends[] = {1.0, 0.5, 0.3};
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(dir.File("run" + std::to_string(i) + ".tgr"));
    GlobalVariableList().SetFileName(dir.File("run" + std::to_string(i) + ".var"));
    ASSERT_EQ(RunAndSave(ends[i], 0.02), 0) << Log();
  }
  // the energy as stored by the three runs, in a window of its own
  TQWFilterGraphs* source = NewGraphWindow();
  source->setGeometry(0, 0, 600, 400);
  source->show();
  auto* stored = new TCustomGraphVar;
  SetStandardVarEvents(*stored);
  auto d = std::make_unique<TVariableInfo>();
  d->v_ident = "E";
  d->v_type = 4;
  d->v_nr = 1997;
  d->v_FileMode = true;
  d->v_Files = files;
  d->v_FileIndex = 2;
  d->v_FileVarTotal = 2;
  stored->SetData(std::make_unique<TElementData>(std::move(d)));
  source->AddGraphVar(stored, false);
  ASSERT_EQ(stored->Curve()->Style(), csStatic);

  TQWFilterGraphs* target = NewGraphWindow();
  target->setGeometry(620, 0, 600, 400);
  target->show();
  QCoreApplication::processEvents();
  QPointer<QDrag> drag;
  const QMimeData* mime = test::StartListDrag(*source, {0}, drag);
  ASSERT_TRUE(test::DragTo(target->PaintBox(), mime, target->PaintBox()->rect().center()));
  ASSERT_EQ(target->VarCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[static_cast<size_t>(i)]);
    std::vector<float> t, y;
    ASSERT_TRUE(LoadVariableListWithData(files[static_cast<size_t>(i)], "E", t, y));
    EXPECT_EQ(t.size(), static_cast<size_t>(ends[i] / 0.02 + 1.5));
    EXPECT_EQ(target->GetVar(i)->XValues, t);
    EXPECT_EQ(target->GetVar(i)->YValues, y);
    // stored values take no points of a later run
    EXPECT_EQ(target->GetVar(i)->Curve()->Style(), csStatic);
  }
  EXPECT_EQ(target->GetVar(1)->Color(), NextCurveColor(target->GetVar(0)->Color()));
  EXPECT_EQ(target->GetVar(2)->Color(), NextCurveColor(target->GetVar(1)->Color()));
  const size_t before = target->GetVar(0)->YValues.size();
  ASSERT_EQ(RunAndSave(0.1, 0.05), 0) << Log();
  EXPECT_EQ(target->GetVar(0)->YValues.size(), before);
}

// the default button of a new window's settings dialog stores the dialog's
// look in the program options, which keep it for the next start
TEST(GraphWindowDefaults, TheDefaultButtonStoresTheLookOfNewWindows) {
  test::GuiApp();
  platform::SettingsDeleteKey(platform::SettingsRoot::CurrentUser, kSimulatorOptionsKey);
  StartRunTimeLayer(1);
  ASSERT_TRUE(SimulatorOptions);
  TQWFilterGraphs* w = NewGraphWindow();
  w->resize(600, 400);
  w->show();
  test::OnNextModal([](QWidget* d) {
    d->findChild<QSpinBox*>("seAxesWidth")->setValue(4);
    d->findChild<QSpinBox*>("seFrameWidth")->setValue(3);
    d->findChild<QSpinBox*>("seFontSize")->setValue(11);
    d->findChild<QCheckBox*>("cbGrid")->setChecked(false);
    QTest::mouseClick(d->findChild<QPushButton*>("btnSetDefaultSettings"), Qt::LeftButton);
    QTest::mouseClick(d->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
  });
  EXPECT_FALSE(w->ShowSettings());
  EXPECT_EQ(SimulatorOptions->gwAxesWidth, 4);
  EXPECT_EQ(SimulatorOptions->gwFrameWidth, 3);
  EXPECT_EQ(SimulatorOptions->gwFontSize, 11);
  EXPECT_FALSE(SimulatorOptions->gwGrid);
  TSimulatorOptions stored(kSimulatorOptionsKey);
  stored.ReadFromRegistry();
  EXPECT_EQ(stored.gwAxesWidth, 4);
  EXPECT_EQ(stored.gwFontSize, 11);
  EXPECT_FALSE(stored.gwGrid);
  delete w;
  FinishRunTimeLayer();
  platform::SettingsDeleteKey(platform::SettingsRoot::CurrentUser, kSimulatorOptionsKey);
}

// A stored window whose variables name elements: the ones the opened model
// lacks are said by name and left out, the others are read, take their
// element's numbers and fill during a run.
TEST_F(GraphWindowRun, AStoredVariableNamingAnElementTheModelLacksIsSaidAndLeftOut) {
  ASSERT_TRUE(OpenModel(Pendulum(2.0, 0.05, 0.8))) << Log();
  // the same quantities by number in the run's list: the oracle of the curves
  Add("qJ", 2, 1);
  Add("xB", 10, 1);
  struct TStored {
    const char* ident;
    int type;
    const char* element;
    bool kept;
  };
  // a joint's angle, a body's position, a force: each once present, once gone
  const TStored stored[] = {
      {"qJ", 2, "J1", true},     {"qGone", 2, "J9", false}, {"xB", 10, "B", true},
      {"xGone", 10, "Ghost", false}, {"fGone", 7, "F1", false},
  };
  TQWFilterGraphs* source = NewGraphWindow();
  for (const TStored& c : stored) {
    auto d = std::make_unique<TVariableInfo>();
    d->v_ident = c.ident;
    d->v_type = c.type;
    d->v_nr = 3;  // stale: the name decides
    d->ElementName = c.element;
    auto* v = new TCustomGraphVar;
    SetStandardVarEvents(*v);
    v->SetData(std::make_unique<TElementData>(std::move(d)));
    source->AddGraphVar(v, true);
  }
  std::vector<std::string> lines;
  source->Save(lines);
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  ASSERT_NE(text.find("elementname=J9"), std::string::npos) << text;
  delete source;

  TQWFilterGraphs* w = NewGraphWindow();
  w->show();
  std::vector<std::string> skipped;
  std::vector<std::string> said;
  {
    test::GuiLogCapture log;
    EXPECT_TRUE(w->ReadBlock(text, &skipped)) << text;
    said = log.lines;
  }
  std::vector<std::string> expected;
  for (const TStored& c : stored)
    if (!c.kept)
      expected.push_back(FormatOneArg(FormatOneArg(GetResText(kMsgElementNotFound), c.ident), c.element));
  EXPECT_EQ(skipped, expected);
  for (const std::string& m : expected) {
    EXPECT_NE(m.find("refers to"), std::string::npos) << m;
    EXPECT_NE(std::find_if(said.begin(), said.end(),
                           [&](const std::string& l) { return l.find(m) != std::string::npos; }),
              said.end())
        << m;
  }
  ASSERT_EQ(w->VarCount(), 2);
  EXPECT_EQ(w->GetVar(0)->GetName(), "qJ");
  EXPECT_EQ(w->GetVar(1)->GetName(), "xB");

  // the run feeds what was read, with the numbers of the named elements
  ASSERT_EQ(RunAndSave(0.5, 0.05), 0) << Log();
  for (int k = 0; k < 2; ++k) {
    const std::string name = w->GetVar(k)->GetName();
    SCOPED_TRACE(name);
    std::vector<float> t, y;
    ASSERT_TRUE(LoadVariableListWithData(dir.File("run.tgr"), name, t, y));
    ASSERT_EQ(t.size(), 11u);
    EXPECT_EQ(w->GetVar(k)->XValues, t);
    EXPECT_EQ(w->GetVar(k)->YValues, y);
  }
}

}  // namespace
}  // namespace graphrun
}  // namespace qw::testing_sim
