// The main window's 3D view in simulation mode, driven as a person drives
// it under Xvfb: the four-bar folder with images on its bodies (a red box on
// the crank, a green ball on the coupler, a blue ball on the rocker) opened
// through the open dialog, switched to simulation, the crank angle picked in
// the graph window's variable wizard, run to its end time. The view's image
// changes while the run goes, the last frame shows the bodies where the
// run-time model has them (a picked point lies on the image's surface in the
// run-time body's frame), and the curve holds the values of the result file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSlider>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cctype>
#include <cmath>
#include <complex>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/program_start.h"
#include "app/forms/cad_animation_window.h"
#include "app/forms/cad_graphs.h"
#include "app/forms/cad_vector_form.h"
#include "app/forms/cad_wizard_form.h"
#include "app/forms/cad_wizard_tabs.h"
#include "app/forms/sim_view_params_form.h"
#include "app/forms/window_icons.h"
#include "app/forms/main_form.h"
#include "app/forms/trajectory_window.h"
#include "app/forms/vector_scale_form.h"
#include "cad/cad_object.h"
#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/views/model_window.h"
#include "input/forms/open_form.h"
#include "integration/services.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/model_core.h"
#include "model/subsystems.h"
#include "results/forms/control_file_windows.h"
#include "results/forms/graph_run.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/result_files.h"
#include "results/standard_variables.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/forms/body_info_form.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/app_forms/views/app_views_env.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/results_forms/drag_test_util.h"
#include "foundation/forms/drag_object.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/graph_window_block.h"
#include "simulation/sim_subsystem.h"
#include <QSplitter>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QFileDialog>
#include <sstream>

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

constexpr TColor kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

int Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// a box of side 0.5 (z from 0 to 0.5) or a ball of the given radius, in one colour
void AddImage(TQWMBSObject& m, TBody* body, int32_t kind, TColor colour, const char* size) {
  auto go = std::make_unique<TGraphicObject>(&m);
  TGraphicObject& ref = *go;
  go->SetName("Image" + std::to_string(m.GOList.Count() + 1));
  m.GOList.Add(std::unique_ptr<TCustomGraphicObject>(go.release()));
  auto e = std::make_unique<TGraphicElement>(&m);
  e->SetGrElementType(kind);
  e->FGrObjectOwner = &ref;
  ColorToGLColor(e->Material.Diffuse, colour);
  ColorToGLColor(e->Material.Emission, colour);
  ColorToGLColor(e->Material.Specular, 0);
  ColorToGLColor(e->Material.Ambient, 0);
  if (kind == ge::BAR) e->Inp<IBarRec>()->box = CoorStr{{size, size, size}};
  if (kind == ge::ELLIPSOID) e->Inp<IEldRec>()->abc = CoorStr{{size, size, size}};
  ref.GEList.Add(std::move(e));
  ref.Refresh();
  body->fGoIndex = m.GOList.Count() - 1;
}

// after the given time (or at once), a step of the person at the keyboard
void Later(int ms, std::function<void()> step) { QTimer::singleShot(ms, qApp, std::move(step)); }
void WhenTrue(std::function<bool()> cond, std::function<void()> step) {
  Later(1, [cond, step] {
    if (cond())
      step();
    else
      WhenTrue(cond, step);
  });
}

void ClickItem(QListWidget* list, const QString& text, bool twice = false) {
  auto hits = list->findItems(text, Qt::MatchExactly);
  ASSERT_FALSE(hits.isEmpty()) << text.toStdString();
  list->scrollToItem(hits[0]);
  const QPoint at = list->visualItemRect(hits[0]).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

// the mouse moved over a widget (sent to it: the pointer of the test display
// may stand over another window)
void Hover(QWidget* w, const QPoint& at) {
  QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
  QApplication::processEvents();
}

struct Messages {
  std::vector<std::string> shown;
  Messages() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return static_cast<int32_t>(mrOk);
    };
  }
  ~Messages() { foundation::Services().MessageBox = nullptr; }
};

// the four-bar folder with images, saved by the program, opened through the
// window and switched to simulation; the view faces the model's plane
struct ShownFourBar {
  GuiLogCapture log;
  Messages messages;
  TempDir dir{"qwcadviews"};
  std::unique_ptr<TCadWizardForm> wizard;
  TCadAnimationWindow* view = nullptr;

  // Text: statements put in after the gravity of the fixture's text; Extra:
  // more made on the model before it is saved
  // Model: another model's text instead (a blue ball on its first body, a green one on its second)
  explicit ShownFourBar(const std::string& Text = {}, std::function<void(TQWCADObject&)> Extra = {},
                        const std::string& Model = {}) {
    const std::string models = dir.path + "/Models";
    fs::create_directories(models + "/FourBarShown");
    {
      std::string source = std::string(QW_TEST_FIXTURES) + "/Models/FourBar";
      if (!Text.empty()) {
        std::string text = ReadFile(source + "/input.dat");
        const size_t at = text.find('\n', text.find("with egravity"));
        text.insert(at + 1, Text);
        source = dir.path + "/Source/FourBar";
        fs::create_directories(source);
        WriteFile(source + "/input.dat", text);
      }
      if (!Model.empty()) {
        source = dir.path + "/Source/Other";
        fs::create_directories(source);
        WriteFile(source + "/input.dat", Model);
      }
      TQWCADObject m(nullptr);
      EXPECT_TRUE(m.ReadFromFile(source));
      if (!Model.empty()) {
        AddImage(m, m.BodyList[0], ge::ELLIPSOID, kBlue, "0.05");
        AddImage(m, m.BodyList[1], ge::ELLIPSOID, kGreen, "0.04");
        m.SetDataPath(models + "/FourBarShown/input.qwd");
        m.cTSimulation = 1.0;
        m.cTInterval = 0.02;
        EXPECT_TRUE(m.SaveAsCad(m.GetModelFile()));
        EXPECT_TRUE(m.SaveToFile(""));
      } else {
      AddImage(m, m.BodyList[0], ge::BAR, kRed, "0.2");
      AddImage(m, m.BodyList[1], ge::ELLIPSOID, kGreen, "0.06");
      AddImage(m, m.BodyList[2], ge::ELLIPSOID, kBlue, "0.08");
      // a frame point of the crank beside its box
      auto tip = std::make_unique<TQW3dOrientedPoint>(&m);
      tip->SetName("Tip");
      tip->SetParent(m.BodyList[0]);
      tip->SetFromNumeric({0.15, 0.0, 0.1});
      m.BodyList[0]->OrientedPoints.Add(std::move(tip));
      m.SetDataPath(models + "/FourBarShown/input.qwd");
      // the parallelogram stands in balance: it starts turning
      m.XInitial = {M_PI / 2, -M_PI / 2, -M_PI / 2, -M_PI / 2};
      m.VInitial = {2.0, -2.0, 2.0, 2.0};
      m.cTSimulation = 1.0;
      m.cTInterval = 0.02;
      if (Extra) Extra(m);
      EXPECT_TRUE(m.SaveAsCad(m.GetModelFile()));
      EXPECT_TRUE(m.SaveToFile(""));
      }
    }
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 800);
    EXPECT_TRUE(ShowActive(*wizard));
    view = wizard->CadAnimationWindow();
    if (!view) return;
    // Open: the dialog lists the folder's models; the one is clicked, then OK
    wizard->Main()->PathName = models;
    OnNextModal([](QWidget* w) {
      auto* dialog = qobject_cast<TOpenForm*>(w);
      ASSERT_NE(dialog, nullptr);
      auto hits = dialog->tvObjects->findItems("FourBarShown", Qt::MatchExactly | Qt::MatchRecursive);
      ASSERT_FALSE(hits.isEmpty());
      QTest::mouseClick(dialog->tvObjects->viewport(), Qt::LeftButton, {},
                        dialog->tvObjects->visualItemRect(hits[0]).center());
      QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnOpenMBS"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(wizard->CadObject->GetName(), "FourBarShown");
    // the fixture's three images and the three put on its bodies here
    EXPECT_EQ(wizard->CadObject->GOList.Count(), Model.empty() ? 6 : 2);
    QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnSimulation"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(wizard->fObjectMode, omSimulation) << (messages.shown.empty() ? "" : messages.shown[0]);
    view->SetGridType(0);
    view->SetAxesVisible(false);
    view->SetCharactSize(1.0);
    view->CameraView(5);
    view->FormResize();
  }
  ~ShownFourBar() {
    if (wizard && wizard->fObjectMode == omSimulation)
      QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnToInputMode"), Qt::LeftButton);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
  }
  QImage Grab() const {
    view->FormPaint();
    return view->PaintBox->grabFramebuffer();
  }
  QToolButton* Button(const char* name) const { return wizard->findChild<QToolButton*>(name); }
};

// the control file that the wizard's "Control file" Save writes, the file
// dialog answered with path: its text
std::string SavedControlFile(ShownFourBar& f, const std::string& path) {
  foundation::Services().FileDialog = [path](const TFileDialogRequest&, std::string& chosen) {
    chosen = path;
    return true;
  };
  QAction* save = f.wizard->findChild<QAction*>("miControlFileSave");
  EXPECT_NE(save, nullptr);
  if (save) save->trigger();
  return ReadFile(path);
}

// the wizard's icon tells the mode; the windows of simulation mode have their own
TEST(CadViews, TheWindowIconsFollowTheMode) {
  auto iconIs = [](const QWidget* w, TWindowIconKind kind) {
    return w && w->windowIcon().cacheKey() == WindowIcon(kind).cacheKey();
  };
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  EXPECT_TRUE(iconIs(f.wizard.get(), wiSimulationMode));
  QTest::mouseClick(f.Button("tbtnGrWindow"), Qt::LeftButton);
  QApplication::processEvents();
  const auto graphs = f.wizard->findChildren<TQWCadGraphs*>();
  ASSERT_EQ(graphs.size(), 1);
  EXPECT_TRUE(iconIs(graphs[0], wiGraphWindow));
  QTest::mouseClick(f.Button("tbtnAWindow"), Qt::LeftButton);
  QApplication::processEvents();
  int extra = 0;
  for (QWidget* w : f.wizard->findChildren<QWidget*>())
    if (dynamic_cast<TCadAnimationWindow*>(w) && w != f.wizard->AllAnimationWindow) {
      ++extra;
      EXPECT_TRUE(iconIs(w, wiAnimationWindow));
    }
  EXPECT_EQ(extra, 1);
  EXPECT_FALSE(WindowIcon(wiInputMode).cacheKey() == WindowIcon(wiSimulationMode).cacheKey());
  QTest::mouseClick(f.Button("tbtnToInputMode"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(iconIs(f.wizard.get(), wiInputMode));
}

TEST(CadViews, TheFourBarRunsInTheViewAndItsCrankAngleCurveHoldsTheResultFile) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  auto& wizard = f.wizard;
  auto& messages = f.messages;
  auto& dir = f.dir;
  TCadAnimationWindow* view = f.view;
  // the open run's settings, as the model saved them
  EXPECT_NEAR(OwnRunData().Settings.Integration.EndTime, 1.0, 1e-12);
  EXPECT_NEAR(OwnRunData().Settings.Integration.OutputStep, 0.02, 1e-12);
  auto grab = [&f] { return f.Grab(); };
  const QImage first = grab();
  for (TColor c : {kRed, kGreen, kBlue}) EXPECT_GT(Find(first, c).count, 30) << std::hex << c;

  // the graph window: coordinates, the crank's joint, its angle
  QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnGrWindow"), Qt::LeftButton);
  QApplication::processEvents();
  auto* graphs = wizard->findChild<TQWCadGraphs*>();
  ASSERT_NE(graphs, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(graphs));
  ClickItem(graphs->lbVarType, "Coordinates");
  ClickItem(graphs->lbVarElement, "Drive");
  ClickItem(graphs->lbVarVector, "x");
  ClickItem(graphs->lbVarComponent, "1 Rotat.", true);
  ASSERT_EQ(graphs->VarCount(), 1);
  TCustomGraphVar* angle = graphs->GetVar(0);
  TVariableInfo* d = VariableDescriptor(angle->Data());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->v_type, 0);
  EXPECT_EQ(d->v_nr, 1);
  // the run records what the graph window plots, in the model's folder
  const std::string results = dir.path + "/Models/FourBarShown/FourBarShown";
  EXPECT_FALSE(fs::exists(results + ".sgr"));

  QImage middle, last;
  std::vector<float> curveX, curveY;
  TVector3 hitGreen{9, 9, 9}, hitRed{9, 9, 9};
  TBasicElement *onGreen = nullptr, *onRed = nullptr;
  double stateAtEnd = NAN;
  std::string hoverWhileRunning = "unset";
  std::string hoverName, hoverText;
  TVector3 couplerOrigin{9, 9, 9};
  // the run of 50 outputs is over in a few frames: the middle one is taken at
  // its output time, while the run goes on
  struct OutputHook {
    std::function<void()> feed = integration::Services().StoreStepResults;
    ~OutputHook() { integration::Services().StoreStepResults = feed; }
  } hook;
  integration::Services().StoreStepResults = [&] {
    hook.feed();
    if (!middle.isNull() || !(wizard->RunMode && !wizard->PauseMode && wizard->ht > 0.45)) return;
    middle = grab();
    // during the run the mouse picks nothing
    Hover(view->PaintBox, Find(middle, kRed).centre);
    hoverWhileRunning = view->StatusPanel[1]->text().toStdString();
  };
  WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    last = grab();
    curveX = angle->XValues;
    curveY = angle->YValues;
    stateAtEnd = OwnRunData().State.GeneralSubsystem(1)->X(1);
    couplerOrigin = OwnRunData().State.GeneralSubsystem(1)->ArrayOfBody.GetItem(2)->Ri0Body();
    // paused, the mouse names the body under it and where the point is
    Hover(view->PaintBox, Find(last, kGreen).centre);
    hoverName = view->StatusPanel[1]->text().toStdString();
    hoverText = view->StatusPanel[0]->text().toStdString();
    // the bodies are where the run has them: a click on an image gives a point of its surface
    view->OnGetPoint = [&](const TVector3& p, TBasicElement* o) {
      (onGreen ? hitRed : hitGreen) = p;
      (onGreen ? onRed : onGreen) = o;
    };
    QTest::mouseClick(view->PaintBox, Qt::LeftButton, {}, Find(last, kGreen).centre);
    QTest::mouseClick(view->PaintBox, Qt::LeftButton, {}, Find(last, kRed).centre);
    view->OnGetPoint = nullptr;
    QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnStop"), Qt::LeftButton);
  });
  QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnRun"), Qt::LeftButton);
  EXPECT_TRUE(messages.shown.empty()) << messages.shown[0];
  ASSERT_FALSE(last.isNull());
  ASSERT_FALSE(middle.isNull());
  EXPECT_EQ(hoverWhileRunning, "");
  EXPECT_EQ(hoverName, "Coupler");
  {
    // the point under the mouse lies on the coupler's ball about its run-time origin
    const std::string head = GetResText(203) + " r=(";
    ASSERT_EQ(hoverText.rfind(head, 0), 0u) << hoverText;
    double x = 9, y = 9, z = 9;
    ASSERT_EQ(std::sscanf(hoverText.c_str() + head.size(), "%lf : %lf : %lf", &x, &y, &z), 3) << hoverText;
    const double dx = x - couplerOrigin.x, dy = y - couplerOrigin.y, dz = z - couplerOrigin.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.06, 0.006) << hoverText;
  }
  // the image changed while the run went on
  EXPECT_GT(Differing(first, middle), 100);
  EXPECT_GT(Differing(middle, last), 100);
  // the coupler's ball is centred on the coupler's run-time origin; the crank's box stands on its run-time frame
  EXPECT_EQ(onGreen, wizard->CadObject->BodyList[1]);
  EXPECT_EQ(onRed, wizard->CadObject->BodyList[0]);
  const double ballOff = std::fabs(std::sqrt(hitGreen.x * hitGreen.x + hitGreen.y * hitGreen.y + hitGreen.z * hitGreen.z) - 0.06);
  EXPECT_LT(ballOff, 0.005) << hitGreen.x << " " << hitGreen.y << " " << hitGreen.z;
  const double boxOff = std::fabs(std::max({std::fabs(hitRed.x), std::fabs(hitRed.y), std::fabs(hitRed.z - 0.1)}) - 0.1);
  EXPECT_LT(boxOff, 0.005) << hitRed.x << " " << hitRed.y << " " << hitRed.z;
  // the crank turned: the coupler's ball is not where the first frame had it
  EXPECT_GT((Find(first, kGreen).centre - Find(last, kGreen).centre).manhattanLength(), 3);

  // the curve: the initial state and every output time, as in the result file
  std::vector<float> t, y;
  ASSERT_TRUE(LoadVariableListWithData(results + ".tgr", d->v_ident, t, y)) << d->v_ident;
  // the description holds the one plotted variable; the step file has gone into the columns
  {
    TVariableList recorded;
    ASSERT_TRUE(recorded.LoadFromFile(results + ".tgr"));
    ASSERT_EQ(recorded.TotalVarCount(), 1);
    const TVariableInfo* r = recorded.VariableAt(0);
    EXPECT_EQ(r->v_ident, d->v_ident);
    EXPECT_EQ(r->v_type, d->v_type);
    EXPECT_EQ(r->v_nr, d->v_nr);
  }
  EXPECT_FALSE(fs::exists(results + ".igr"));
  ASSERT_EQ(t.size(), 51u);
  EXPECT_EQ(curveX, t);
  EXPECT_EQ(curveY, y);
  EXPECT_FLOAT_EQ(curveY.back(), static_cast<float>(stateAtEnd));
  EXPECT_GT(std::fabs(curveY.back() - curveY.front()), 0.1f);
  // the run's end keeps the curve
  EXPECT_EQ(angle->YValues, curveY);

  QTest::mouseClick(wizard->findChild<QToolButton*>("tbtnToInputMode"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(wizard->fObjectMode, omInput);
  // input mode records nothing
  EXPECT_TRUE(GlobalVariableList().Empty());
}

// the body commands of the view's menu: a body hidden, the visibility and
// the solid-or-wire dialogs
TEST(CadViews, TheViewsMenuHidesABodyAndItsDialogsSetVisibleAndWireBodies) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TCadAnimationWindow* view = f.view;
  const QImage first = f.Grab();
  const Blob box = Find(first, kRed);
  ASSERT_GT(box.count, 30);
  // a right click on the crank's box offers to hide it
  Hover(view->PaintBox, box.centre);
  QTest::mouseClick(view->PaintBox, Qt::RightButton, {}, box.centre);
  ASSERT_TRUE(view->miMakeInvisible->isVisible());
  EXPECT_NE(view->miMakeInvisible->text().toStdString().find("\"Crank\""), std::string::npos);
  view->miMakeInvisible->trigger();
  view->PopupMenu->close();
  QImage frame = f.Grab();
  EXPECT_EQ(Find(frame, kRed).count, 0);
  EXPECT_GT(Find(frame, kGreen).count, 30);
  EXPECT_GT(Find(frame, kBlue).count, 30);
  // the visibility dialog starts from the bodies' own setting: the crank is checked again
  std::vector<std::string> rows;
  std::vector<bool> checked;
  OnNextModal([&](QWidget* w) {
    auto* list = w->findChild<QListWidget*>("lbList");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i) {
      rows.push_back(list->item(i)->text().toStdString());
      checked.push_back(list->item(i)->checkState() == Qt::Checked);
    }
    // the rocker is unchecked with the space bar
    list->setCurrentRow(2);
    QTest::keyClick(list, Qt::Key_Space);
    QTest::mouseClick(w->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  view->miVisible->trigger();
  EXPECT_EQ(rows, (std::vector<std::string>{"Crank", "Coupler", "Rocker"}));
  EXPECT_EQ(checked, (std::vector<bool>{true, true, true}));
  frame = f.Grab();
  EXPECT_GT(Find(frame, kRed).count, 30);
  EXPECT_EQ(Find(frame, kBlue).count, 0);
  EXPECT_FALSE(f.wizard->CadObject->BodyList[2]->BodyVisible);
  // the wire dialog: the crank unchecked is drawn as wire, far fewer pixels than solid
  OnNextModal([&](QWidget* w) {
    auto* list = w->findChild<QListWidget*>("lbList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Space);
    QTest::mouseClick(w->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  view->miWire->trigger();
  EXPECT_TRUE(f.wizard->CadObject->BodyList[0]->Wired);
  frame = f.Grab();
  EXPECT_LT(Find(frame, kRed).count, box.count / 2);
  // the body is wired, not its image
  TQWCADObject* m = f.wizard->CadObject;
  EXPECT_FALSE(dynamic_cast<TGraphicObject*>(m->GOList[m->BodyList[0]->fGoIndex])->GetWired());
  f.wizard->CadObject->BodyList[0]->Wired = false;
  f.wizard->CadObject->BodyList[2]->BodyVisible = true;
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

constexpr TColor kYellow = 0x00FFFF;

// a sensor picked on the view from the graph window's variable wizard: the
// crank's frame point is offered while picking, a click on it makes the sensor,
// and the kinematics of the sensor's point become a variable
TEST(CadViews, ASensorPickedOnTheViewGivesTheVariableOfItsPoint) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TQWCADObject& model = *f.wizard->CadObject;
  ASSERT_GE(model.BodyList[0]->OrientedPoints.Count(), 1);
  const int sensorsBefore = model.Sensors.Count();
  EXPECT_EQ(Find(f.Grab(), kYellow).count, 0);
  QTest::mouseClick(f.Button("tbtnGrWindow"), Qt::LeftButton);
  QApplication::processEvents();
  auto* g = f.wizard->findChild<TQWCadGraphs*>();
  ASSERT_NE(g, nullptr);
  ClickItem(g->lbVarType, "Kinematics");
  auto* menu = g->findChild<QMenu*>("puVarWizard");
  ASSERT_NE(menu, nullptr);
  Q_EMIT menu->aboutToShow();
  ASSERT_TRUE(g->miGetPointVisually->isEnabled());
  g->miGetPointVisually->trigger();
  // the crank's point is offered on the view; a click on it makes the sensor
  const Blob marker = Find(f.Grab(), kYellow);
  ASSERT_GT(marker.count, 3);
  QTest::mouseClick(f.view->PaintBox, Qt::LeftButton, {}, marker.centre);
  QApplication::processEvents();
  ASSERT_EQ(model.Sensors.Count(), sensorsBefore + 1);
  TSensor* s = model.Sensors[model.Sensors.Count() - 1];
  EXPECT_EQ(s->GetName(), GetResText(40173) + std::to_string(model.Sensors.Count()));
  EXPECT_EQ(s->ParentBody(), model.BodyList[0]);
  EXPECT_EQ(s->NumericValue.x, 0.15);
  EXPECT_EQ(s->NumericValue.z, 0.1);
  // picking has ended; the sensor is listed and picks its body
  EXPECT_EQ(f.view->fMouseOperation, moNone);
  EXPECT_EQ(Find(f.Grab(), kYellow).count, 0);
  ASSERT_EQ(g->lbSensor->count(), 2);
  ClickItem(g->lbSensor, QString::fromStdString(s->GetName()));
  EXPECT_EQ(g->lbVarElement->currentItem()->text().toStdString(), "Crank");
  ClickItem(g->lbVarVector, QString::fromStdString(GetResText(406)));
  ClickItem(g->lbVarComponent, "X", true);
  ASSERT_EQ(g->VarCount(), 1);
  TVariableInfo* d = VariableDescriptor(g->GetVar(0)->Data());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->v_type, 11);
  EXPECT_EQ(d->v_ro.x, 0.15);
  EXPECT_EQ(d->v_ro.z, 0.1);
}

// the animation-window command: a window of its own that draws the run
// and closes with simulation mode
TEST(CadViews, AnAnimationWindowOfTheRunDrawsTheBodiesAndClosesWithSimulationMode) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  QTest::mouseClick(f.Button("tbtnAWindow"), Qt::LeftButton);
  QApplication::processEvents();
  std::vector<TCadAnimationWindow*> views;
  for (TAnimationWindow* w : AnimationWindowList)
    if (auto* cad = dynamic_cast<TCadAnimationWindow*>(w); cad && cad != f.view) views.push_back(cad);
  ASSERT_EQ(views.size(), 1u);
  QPointer<TCadAnimationWindow> extra = views[0];
  EXPECT_TRUE(extra->isWindow());
  EXPECT_EQ(extra->size(), QSize(450, 400));
  EXPECT_EQ(extra->windowTitle().toStdString(), GetResText(1592));
  EXPECT_TRUE(extra->SimulationMode());
  extra->SetGridType(0);
  extra->SetAxesVisible(false);
  extra->CameraView(5);
  extra->FormPaint();
  const QImage frame = extra->PaintBox->grabFramebuffer();
  for (TColor c : {kRed, kGreen, kBlue}) EXPECT_GT(Find(frame, c).count, 5) << std::hex << c;
  QTest::mouseClick(f.Button("tbtnToInputMode"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(extra.isNull());
  EXPECT_FALSE(f.view->SimulationMode());
}

// The view parameters of the window: the tool button's dialog sets the axes'
// lengths, the grid step, the projection and the field of view at once, and
// its body picker sets the body the camera follows. Following the coupler,
// its ball stays at the same pixel over the run while the crank's box moves.
TEST(CadViews, TheViewParametersSetTheViewAndTheCameraFollowsThePickedBody) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TCadAnimationWindow* view = f.view;
  QAction* button = view->findChild<QAction*>("ToolButton5");
  ASSERT_NE(button, nullptr);
  const double fieldBefore = view->GLView->ViewField();
  const TProjectionType projectionBefore = view->GLView->ProjectionType();
  bool picked = false;
  OnNextModal([&](QWidget* w) {
    auto* d = dynamic_cast<TIntAminWindParForm*>(w);
    ASSERT_NE(d, nullptr);
    // the window's values are shown
    EXPECT_EQ(d->seXLength->value(), view->FAxeLength[0]);
    EXPECT_EQ(d->seGridStep->value(), view->FGridStep);
    EXPECT_EQ(d->SliderPerspect->value(), static_cast<int>(std::lround(fieldBefore)));
    // no body followed: the camera stays with the base
    EXPECT_EQ(d->seObservedBody->text(), "Base0");
    // typed values go to the window at once
    auto type = [](QDoubleSpinBox* s, const char* text) {
      s->selectAll();
      QTest::keyClicks(s, text);
      QTest::keyClick(s, Qt::Key_Return);
    };
    type(d->seYLength, "2.5");
    EXPECT_EQ(view->FAxeLength[1], 2.5);
    type(d->seGridStep, "0.125");
    EXPECT_EQ(view->FGridStep, 0.125);
    QRadioButton* other = projectionBefore == ptPerspective ? d->rbOrtho : d->rbPerspective;
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(6, other->height() / 2));
    EXPECT_NE(view->GLView->ProjectionType(), projectionBefore);
    QTest::mouseClick(projectionBefore == ptPerspective ? d->rbPerspective : d->rbOrtho, Qt::LeftButton, {},
                      QPoint(6, other->height() / 2));
    EXPECT_EQ(view->GLView->ProjectionType(), projectionBefore);
    d->SliderPerspect->setFocus();
    QTest::keyClick(d->SliderPerspect, Qt::Key_Home);
    EXPECT_EQ(view->GLView->ViewField(), 5.0);
    QTest::keyClick(d->SliderPerspect, Qt::Key_End);
    EXPECT_EQ(view->GLView->ViewField(), 50.0);
    QTest::keyClick(d->SliderPerspect, Qt::Key_PageDown);
    EXPECT_EQ(view->GLView->ViewField(), 45.0);
    d->SliderPerspect->setValue(static_cast<int>(std::lround(fieldBefore)));
    // the picker lists the base and the bodies; the coupler is picked
    auto picker = [] {
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == "ElemListForm" && t->isVisible()) return t;
      return static_cast<QWidget*>(nullptr);
    };
    WhenTrue([picker] { return picker() != nullptr; },
             [&] {
               auto* list = picker()->findChild<QListWidget*>("lbElements");
               ASSERT_NE(list, nullptr);
               EXPECT_EQ(list->item(0)->text(), "Base0");
               // the dialog does not close while the picker is open
               QTest::keyClick(d, Qt::Key_Escape);
               EXPECT_TRUE(d->isVisible());
               ClickItem(list, "Coupler", true);
               picked = true;
             });
    QTest::mouseClick(d->btnObservedBody, Qt::LeftButton);
    EXPECT_TRUE(picked);
    EXPECT_EQ(d->seObservedBody->text(), "Coupler");
    EXPECT_EQ(d->ElemIndex, 2);
    QTest::keyClick(d, Qt::Key_Escape);
  });
  button->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(picked);
  EXPECT_EQ(view->CameraBodyIndex, 2);
  EXPECT_EQ(view->CameraSubsIndex, 1);
  EXPECT_EQ(view->FAxeLength[1], 2.5);
  EXPECT_EQ(view->FGridStep, 0.125);

  // reopened, the dialog shows the followed body's run-time name
  OnNextModal([](QWidget* w) {
    auto* d = dynamic_cast<TIntAminWindParForm*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->seObservedBody->text(), "Coupler");
    QTest::keyClick(d, Qt::Key_Escape);
  });
  button->trigger();
  QApplication::processEvents();
  EXPECT_EQ(view->CameraBodyIndex, 2);

  // the run: the coupler's ball where it was, the crank's box elsewhere
  std::vector<QPoint> green, red;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code != 50) return;
    view->FormPaint();
    const QImage im = view->PaintBox->grabFramebuffer();
    green.push_back(Find(im, kGreen).centre);
    red.push_back(Find(im, kRed).centre);
  };
  WhenTrue([&] { return f.wizard->PauseMode && f.wizard->OutOfSimulation; },
           [&] { QTest::mouseClick(f.Button("tbtnStop"), Qt::LeftButton); });
  QTest::mouseClick(f.Button("tbtnRun"), Qt::LeftButton);
  QApplication::processEvents();
  integration::Services().RunEventListener = nullptr;
  ASSERT_GT(green.size(), 40u);
  int moved = 0;
  for (size_t k = 0; k < green.size(); ++k) {
    EXPECT_LE((green[k] - green[0]).manhattanLength(), 1) << k;
    moved = std::max(moved, (red[k] - red[0]).manhattanLength());
  }
  EXPECT_GT(moved, 10);
}


// the blocks of a saved text that start with an opener, each with the
// lines up to the next opener of the same kind or the text's end
std::vector<std::string> BlocksOf(const std::string& text, const std::string& opener) {
  std::vector<std::string> blocks;
  size_t at = text.find(opener);
  while (at != std::string::npos) {
    const size_t next = text.find(opener, at + opener.size());
    blocks.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return blocks;
}

// The model's vectors and graph windows go with its file: the vectors picked
// in simulation mode (one hidden, a trajectory shortened) and a graph window
// with the crank angle are saved by the Save button, and the model opened
// again through the open dialog has them as they were; saved again, the text
// is the same.
TEST(CadViews, VectorsAndGraphWindowsAreSavedWithTheModelAndComeBackWhenItIsOpened) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TCadVectorForm* form = f.view->VectorForm;
  ASSERT_NE(form, nullptr);
  TQWCADObject* model = f.wizard->CadObject;
  // the velocity of a point of the coupler and the trajectory of a crank point
  const TVector3 onCoupler{0.02, -0.01, 0.03};
  for (auto& v : CreateElementVectorVariables(model->BodyList[1], onCoupler, 2, nullptr))
    form->AddVectorFromDrop(v.get(), true);
  for (auto& v : CreateElementVectorVariables(model->BodyList[0], {0.15, 0.0, 0.1}, 1, nullptr))
    form->AddVectorFromDrop(v.get(), true);
  ASSERT_EQ(form->Count(), 2);
  form->Item(1)->fMaxTrgPointCount = 3;
  form->lvVectors->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(form->Item(0)->fVisible);
  form->VectorScaleFrm[0]->setValue(4.0);
  struct Seen {
    std::string caption;
    TVectorType kind;
    TColor colour;
    bool visible;
    int32_t length;
    TVector3 at;
    double scale;
  };
  auto seen = [form] {
    std::vector<Seen> r;
    for (int32_t i = 0; i < form->Count(); ++i) {
      TAnimationVector& v = *form->Item(i);
      r.push_back({form->lvVectors->item(i)->text().toStdString(), v.Kind(), v.fColor, v.fVisible,
                   v.fMaxTrgPointCount, v.Var->v_ro, v.Vector.cScale});
    }
    return r;
  };
  const std::vector<Seen> before = seen();
  // a graph window with the crank angle, kept when the mode is left
  QTest::mouseClick(f.Button("tbtnGrWindow"), Qt::LeftButton);
  QApplication::processEvents();
  auto* graphs = f.wizard->findChild<TQWCadGraphs*>();
  ASSERT_NE(graphs, nullptr);
  ClickItem(graphs->lbVarType, "Coordinates");
  ClickItem(graphs->lbVarElement, "Drive");
  ClickItem(graphs->lbVarVector, "x");
  ClickItem(graphs->lbVarComponent, "1 Rotat.", true);
  ASSERT_EQ(graphs->VarCount(), 1);
  QTest::mouseClick(f.Button("tbtnToInputMode"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(f.wizard->fObjectMode, omInput);

  // Save writes them after the run settings
  model->SetModified(true);
  ASSERT_TRUE(f.Button("tbtnSave")->isEnabled());
  QTest::mouseClick(f.Button("tbtnSave"), Qt::LeftButton);
  QApplication::processEvents();
  const std::string file = model->GetModelFile();
  const std::string saved = ReadFile(file);
  const size_t integr = saved.find("with integr;");
  ASSERT_NE(integr, std::string::npos);
  const std::string tail = saved.substr(integr);
  const std::vector<std::string> vectors = BlocksOf(tail.substr(0, tail.find("with graphwindow;")), "with grwindowvar;");
  ASSERT_EQ(vectors.size(), 2u) << tail;
  EXPECT_NE(vectors[0].find("color=008000;"), std::string::npos) << vectors[0];
  EXPECT_NE(vectors[0].find("visible=false;"), std::string::npos) << vectors[0];
  EXPECT_NE(vectors[0].find("with grvar;"), std::string::npos) << vectors[0];
  EXPECT_NE(vectors[1].find("color=0000FF;"), std::string::npos) << vectors[1];
  EXPECT_EQ(vectors[1].find("visible="), std::string::npos) << vectors[1];
  EXPECT_NE(vectors[1].find("maxtrgpointcount=3;"), std::string::npos) << vectors[1];
  EXPECT_NE(tail.find("scalev=4"), std::string::npos);
  const std::vector<std::string> windows = BlocksOf(tail, "with graphwindow;");
  ASSERT_EQ(windows.size(), 1u) << tail;
  EXPECT_NE(windows[0].find("with grwindowvar;"), std::string::npos) << windows[0];

  // a copy of the folder opened (the open model is not read again): the vectors are
  // those saved, the graph window comes with the mode
  const std::string models = f.dir.path + "/Models";
  fs::copy(models + "/FourBarShown", models + "/FourBarAgain", fs::copy_options::recursive);
  form->Clear();
  f.view->VectorScales.ScaleV = 1.0;
  OnNextModal([](QWidget* w) {
    auto* dialog = qobject_cast<TOpenForm*>(w);
    ASSERT_NE(dialog, nullptr);
    auto hits = dialog->tvObjects->findItems("FourBarAgain", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(hits.isEmpty());
    QTest::mouseClick(dialog->tvObjects->viewport(), Qt::LeftButton, {},
                      dialog->tvObjects->visualItemRect(hits[0]).center());
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
  });
  QTest::mouseClick(f.Button("tbtnOpenMBS"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_NE(f.wizard->CadObject, model) << "the model was not opened again: "
                                        << (f.messages.shown.empty() ? "" : f.messages.shown.back()) << " "
                                        << (f.log.lines.empty() ? "" : f.log.lines.back());
  model = f.wizard->CadObject;
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(f.messages.shown.empty()) << f.messages.shown[0];
  const std::vector<Seen> after = seen();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    SCOPED_TRACE(before[i].caption);
    EXPECT_EQ(after[i].caption, before[i].caption);
    EXPECT_EQ(after[i].kind, before[i].kind);
    EXPECT_EQ(after[i].colour, before[i].colour);
    EXPECT_EQ(after[i].visible, before[i].visible);
    EXPECT_EQ(after[i].length, before[i].length);
    EXPECT_EQ(after[i].at.x, before[i].at.x);
    EXPECT_EQ(after[i].at.y, before[i].at.y);
    EXPECT_EQ(after[i].at.z, before[i].at.z);
    EXPECT_EQ(after[i].scale, before[i].scale);
  }
  EXPECT_EQ(form->lvVectors->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(f.view->VectorScales.ScaleV, 4.0);
  // saved again unchanged, the view and the vectors are written as they were read, the
  // graph window with the same statements
  model->SetModified(true);
  QTest::mouseClick(f.Button("tbtnSave"), Qt::LeftButton);
  QApplication::processEvents();
  const std::string again = ReadFile(model->GetModelFile());
  const size_t at = again.find("with integr;");
  ASSERT_NE(at, std::string::npos);
  const std::string tail2 = again.substr(at);
  const size_t w1 = tail.find("with graphwindow;"), w2 = tail2.find("with graphwindow;");
  ASSERT_NE(w2, std::string::npos);
  EXPECT_EQ(tail2.substr(0, w2), tail.substr(0, w1));
  auto squeezed = [](std::string t) {
    std::erase_if(t, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    return t;
  };
  EXPECT_EQ(squeezed(tail2.substr(w2)), squeezed(tail.substr(w1)));
  QTest::mouseClick(f.Button("tbtnSimulation"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  auto* back = f.wizard->findChild<TQWCadGraphs*>();
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->VarCount(), 1);
  TVariableInfo* d = VariableDescriptor(back->GetVar(0)->Data());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->v_type, 0);
  EXPECT_EQ(d->v_nr, 1);
}


// Trajectories are drawn in the frame their variable measures them in: a
// point of the coupler seen from the crank, in the crank's axes about its
// origin, follows the crank, and its newest point is drawn where the point
// is now; the same point in global axes is drawn as stored, on its arc
// about the coupler's path.
TEST(CadViews, ATrajectoryMeasuredFromABodyIsDrawnInThatBodysFrame) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TCadVectorForm* form = f.view->VectorForm;
  TQWCADObject* model = f.wizard->CadObject;
  const TVector3 rho{0.05, 0.0, 0.0};
  for (int32_t frame : {0, 1}) {
    for (auto& v : CreateElementVectorVariables(model->BodyList[1], rho, 1, nullptr)) {
      // seen from the crank (body 1 of the subsystem): about its origin, in its axes
      if (frame == 1) v->v_body2 = v->v_bdref = 1;
      form->AddVectorFromDrop(v.get(), true);
    }
  }
  ASSERT_EQ(form->Count(), 2);
  TAnimationVector& global = *form->Item(0);
  TAnimationVector& seen = *form->Item(1);
  ASSERT_EQ(seen.fvType, vtTrajectory);
  std::vector<TVector3> drawnGlobal, storedGlobal, drawnSeen, storedSeen;
  TVector3 pointNow{}, crankOrigin{};
  TMatrix3 crankAxes{};
  WhenTrue([&] { return f.wizard->PauseMode && f.wizard->OutOfSimulation; }, [&] {
    f.view->FormPaint();
    drawnGlobal = global.DrawnTrajectory;
    storedGlobal = global.Trajectory;
    drawnSeen = seen.DrawnTrajectory;
    storedSeen = seen.Trajectory;
    TSimCustomBody* crank = OwnRunData().State.GeneralSubsystem(1)->ArrayOfBody.GetItem(1);
    TSimCustomBody* coupler = OwnRunData().State.GeneralSubsystem(1)->ArrayOfBody.GetItem(2);
    TMatrix3 a;
    Mat3Transpose(coupler->Ai0Body(), a);
    pointNow = v3::Add(coupler->Ri0Body(), v3::Mul(a, rho));
    crankOrigin = crank->Ri0Body();
    Mat3Transpose(crank->Ai0Body(), crankAxes);
    QTest::mouseClick(f.Button("tbtnStop"), Qt::LeftButton);
  });
  QTest::mouseClick(f.Button("tbtnRun"), Qt::LeftButton);
  EXPECT_TRUE(f.messages.shown.empty()) << f.messages.shown[0];
  ASSERT_GT(storedSeen.size(), 10u);
  ASSERT_EQ(drawnSeen.size(), storedSeen.size());
  ASSERT_EQ(drawnGlobal.size(), storedGlobal.size());
  // global: drawn as stored, the newest point where the point is
  for (size_t k = 0; k < drawnGlobal.size(); ++k)
    EXPECT_NEAR(Vec3Length(v3::Sub(drawnGlobal[k], storedGlobal[k])), 0.0, 1e-12) << k;
  EXPECT_NEAR(Vec3Length(v3::Sub(drawnGlobal.back(), pointNow)), 0.0, 1e-9);
  // from the crank: each point drawn at the crank's present place
  for (size_t k = 0; k < drawnSeen.size(); ++k) {
    const TVector3 expect = v3::Add(crankOrigin, v3::Mul(crankAxes, storedSeen[k]));
    EXPECT_NEAR(Vec3Length(v3::Sub(drawnSeen[k], expect)), 0.0, 1e-12) << k;
  }
  EXPECT_NEAR(Vec3Length(v3::Sub(drawnSeen.back(), pointNow)), 0.0, 1e-9);
  // the crank turned: seen from it the path differs from the global one
  EXPECT_GT(Vec3Length(v3::Sub(drawnSeen.front(), drawnGlobal.front())), 0.01);
}


// The pixel of a point of the plane z = 0 that the view faces, from two
// points of that plane whose pixels are known: seen from the front the plane
// is turned, scaled and shifted onto the screen (screen y points down).
QPointF PixelOf(const TVector3& p, const TVector3& a, QPoint pa, const TVector3& b, QPoint pb) {
  using C = std::complex<double>;
  const C ua(a.x, -a.y), ub(b.x, -b.y), u(p.x, -p.y);
  const C wa(pa.x(), pa.y()), wb(pb.x(), pb.y());
  const C w = wa + (wb - wa) / (ub - ua) * (u - ua);
  return {w.real(), w.imag()};
}

double PixelDistance(QPoint a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

TVector3 RunOrigin(int32_t subsystem, int32_t body) {
  return OwnRunData().State.GeneralSubsystem(subsystem)->ArrayOfBody.GetItem(body)->Ri0Body();
}

// a body point where the run has the body
TVector3 RunPoint(int32_t subsystem, int32_t body, const TVector3& local) {
  TSimCustomBody* b = OwnRunData().State.GeneralSubsystem(subsystem)->ArrayOfBody.GetItem(body);
  TMatrix3 a;
  Mat3Transpose(b->Ai0Body(), a);
  return v3::Add(b->Ri0Body(), v3::Mul(a, local));
}

// A point-on-curve contact holds a point of the coupler on a line of the
// base (without stiffness: the four-bar runs as without it). The cut display
// marks the point in yellow where the run has the coupler, at the start and
// at the end of the run; the general display does not. Leaving the
// coordinates page closes its window, which sets every window back to the
// general display.
TEST(CadViews, TheCutDisplayMarksThePointOfAPointOnCurveContactWhereTheRunHasIt) {
  const TVector3 onCoupler{0.3, 0.0, 0.0};
  ShownFourBar f({}, [](TQWCADObject& m) {
    auto c = std::make_unique<TQWCurve>(&m);
    c->SetName("Path");
    auto* ex = dynamic_cast<TQWCurveExpression*>(c->CurveData.get());
    ASSERT_NE(ex, nullptr);
    ex->X = "p";
    ex->Y = "0.2";
    ex->Z = "0";
    TQWCurve* curve = c.get();
    m.CurveList.Add(std::move(c));
    auto e = std::make_unique<TContFrc>(&m);
    e->SetName("OnPath");
    e->SetBody1(m.BodyList[1]);
    e->SetBody2(BaseBody.get());
    e->SetElementType(ckPointCurve);
    auto* d = dynamic_cast<TContPointCurve*>(e->CFrcData.get());
    ASSERT_NE(d, nullptr);
    d->Curve = curve;
    d->Visible = false;
    d->cStiff = "0";
    d->cDiss = "0";
    d->SetPointExpression(1, "0.3");
    m.CFrcList.Add(std::move(e));
  });
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  ASSERT_EQ(f.wizard->CadObject->CFrcList.Count(), 1);
  EXPECT_EQ(f.view->AnimationMode, amGeneral);
  EXPECT_EQ(Find(f.Grab(), kYellow).count, 0);
  // the mark where the run's coupler holds the point, against its ball and the rocker's
  auto expectMark = [&](const char* when) {
    const QImage frame = f.Grab();
    const Blob mark = Find(frame, kYellow), green = Find(frame, kGreen), blue = Find(frame, kBlue);
    ASSERT_GT(mark.count, 0) << when;
    ASSERT_GT(green.count, 30) << when;
    ASSERT_GT(blue.count, 30) << when;
    const QPointF at = PixelOf(RunPoint(1, 2, onCoupler), RunOrigin(1, 2), green.centre, RunOrigin(1, 3), blue.centre);
    EXPECT_LT(PixelDistance(mark.centre, at), 2.5) << when << " " << mark.centre.x() << "," << mark.centre.y()
                                                   << " expected " << at.x() << "," << at.y();
  };
  SetAllAWindowsMode(amShowCut);
  EXPECT_EQ(f.view->AnimationMode, amShowCut);
  expectMark("at the start");
  const QPoint startGreen = Find(f.Grab(), kGreen).centre;
  bool atEnd = false;
  WhenTrue([&] { return f.wizard->PauseMode && f.wizard->OutOfSimulation; }, [&] {
    expectMark("at the end");
    EXPECT_GT((Find(f.Grab(), kGreen).centre - startGreen).manhattanLength(), 3);
    atEnd = true;
    QTest::mouseClick(f.Button("tbtnStop"), Qt::LeftButton);
  });
  QTest::mouseClick(f.Button("tbtnRun"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(atEnd);
  EXPECT_TRUE(f.messages.shown.empty()) << f.messages.shown[0];
  SetAllAWindowsMode(amGeneral);
  EXPECT_EQ(Find(f.Grab(), kYellow).count, 0);
  // the coordinates page opened, the cut display chosen, then another page:
  // the coordinates window closes and the views show the general display
  const int32_t coordinates = f.wizard->TabIndexOfKind(17);
  ASSERT_GE(coordinates, 0);
  f.wizard->SetActiveTab(coordinates);
  ASSERT_NE(dynamic_cast<TCadCoordForm*>(f.wizard->ActiveForm()), nullptr);
  SetAllAWindowsMode(amShowCut);
  EXPECT_GT(Find(f.Grab(), kYellow).count, 0);
  f.wizard->SetActiveTab(0);
  EXPECT_EQ(f.view->AnimationMode, amGeneral);
  EXPECT_EQ(Find(f.Grab(), kYellow).count, 0);
}

constexpr TColor kMagenta = 0xFF00FF, kCyan = 0xFFFF00;

// an included subsystem placed at (0.3, 0.5, 0): a link that swings from
// the subsystem's origin, its origin 0.2 from the hinge
const char* const kArmText =
    "with subs1; name=\"Arm\"; type=mbsincluded; \r\n"
    "  ro1x=0.3; ro1y=0.5; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \r\n"
    "  ident=arm; \r\n"
    "with main;\r\n"
    "with body1; name=\"Link\"; \r\n"
    "  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; rcx=0; rcy=0; rcz=0; \r\n"
    "with joint1; name=\"Hinge\"; type=comm; bd1=\"Base0\"; bd2=\"Link\"; \r\n"
    "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \r\n"
    "  with et; type=tc; ex=0.2; ey=0; ez=0; \r\n"
    "with end;\r\n";

// The bodies of a subsystem are drawn where the run has them, and its scene
// where the subsystem stands; the body's key in the window counts the
// subsystem's bodies after the model's own.
TEST(CadViews, ASubsystemsBodyIsDrawnWhereTheRunHasItAndItsSceneWhereTheSubsystemStands) {
  ShownFourBar f(kArmText, [](TQWCADObject& m) {
    ASSERT_EQ(m.SubsList.Count(), 1);
    TMBSSubsystem* arm = dynamic_cast<TSubsystem*>(m.SubsList[0])->GetMBSModel();
    ASSERT_NE(arm, nullptr);
    ASSERT_EQ(arm->BodyList.Count(), 1);
    AddImage(*arm, arm->BodyList[0], ge::ELLIPSOID, kMagenta, "0.05");
    // the scene: a ball at the subsystem's origin
    AddImage(*arm, arm->BodyList[0], ge::ELLIPSOID, kCyan, "0.04");
    arm->SceneIndex = arm->GOList.Count() - 1;
    arm->BodyList[0]->fGoIndex = 0;
    arm->SceneVisible = true;
  });
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TQWCADObject& model = *f.wizard->CadObject;
  ASSERT_EQ(model.SubsList.Count(), 1);
  TMBSSubsystem* arm = dynamic_cast<TSubsystem*>(model.SubsList[0])->GetMBSModel();
  ASSERT_NE(arm, nullptr);
  ASSERT_EQ(arm->GOList.Count(), 2);
  EXPECT_TRUE(arm->SceneVisible);
  TBody* link = arm->BodyList[0];
  ASSERT_EQ(OwnRunData().State.GeneralSubsystem(1)->BodyCount(), 4);
  ASSERT_EQ(OwnRunData().State.GeneralSubsystem(1)->ArrayOfBody.GetItem(4)->ParentBody, link);
  const TVector3 hinge{0.3, 0.5, 0.0};
  // the body and the scene against the coupler's ball and the rocker's
  auto expectDrawn = [&](const char* when, TVector3& origin) {
    const QImage frame = f.Grab();
    const Blob green = Find(frame, kGreen), blue = Find(frame, kBlue);
    const Blob body = Find(frame, kMagenta), scene = Find(frame, kCyan);
    ASSERT_GT(green.count, 30) << when;
    ASSERT_GT(blue.count, 30) << when;
    ASSERT_GT(body.count, 20) << when;
    ASSERT_GT(scene.count, 10) << when;
    auto pixel = [&](const TVector3& p) { return PixelOf(p, RunOrigin(1, 2), green.centre, RunOrigin(1, 3), blue.centre); };
    origin = RunOrigin(1, 4);
    // the run keeps the link's origin on its circle about the hinge
    EXPECT_NEAR(Vec3Length(v3::Sub(origin, hinge)), 0.2, 1e-6) << when;
    EXPECT_LT(PixelDistance(body.centre, pixel(origin)), 2.5) << when;
    EXPECT_LT(PixelDistance(scene.centre, pixel(hinge)), 2.5) << when;
  };
  TVector3 start{}, end{};
  expectDrawn("at the start", start);
  // the model's body is back at its input place after the frame
  const TVector3 inputPlace = link->Position;
  WhenTrue([&] { return f.wizard->PauseMode && f.wizard->OutOfSimulation; }, [&] {
    expectDrawn("at the end", end);
    QTest::mouseClick(f.Button("tbtnStop"), Qt::LeftButton);
  });
  QTest::mouseClick(f.Button("tbtnRun"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(f.messages.shown.empty()) << f.messages.shown[0];
  // the link swung
  EXPECT_GT(Vec3Length(v3::Sub(end, start)), 0.02);
  EXPECT_EQ(link->Position.x, inputPlace.x);
  EXPECT_EQ(link->Position.y, inputPlace.y);
  // the fourth key is the link's: set to 0 it hides the link alone
  ASSERT_EQ(f.view->BodyVisibleKey.size(), 4u);
  f.view->BodyVisibleKey[3] = 0;
  const QImage hidden = f.Grab();
  EXPECT_EQ(Find(hidden, kMagenta).count, 0);
  for (TColor c : {kRed, kGreen, kBlue, kCyan}) EXPECT_GT(Find(hidden, c).count, 10) << std::hex << c;
}

// the corner triad, after every frame of a run: with the small axes on the
// frame differs from the plain one in its lower left corner only
TEST(CadViews, TheCornerTriadIsDrawnAfterTheFrameOfARun) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  const QImage plain = f.Grab();
  f.view->DrawSmallAxes = true;
  const QImage withAxes = f.Grab();
  f.view->DrawSmallAxes = false;
  ASSERT_EQ(plain.size(), withAxes.size());
  const QRect corner(0, plain.height() - 70, 90, 70);
  int inCorner = 0, elsewhere = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (plain.pixel(x, y) != withAxes.pixel(x, y)) ++(corner.contains(x, y) ? inCorner : elsewhere);
  EXPECT_GT(inCorner, 20);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(Differing(plain, f.Grab()), 0);

  // each axis of the triad points where the scene draws that model axis: the
  // projections of the origin and of a point on the axis, half the model's
  // size out; the gravity marker ends where the axes' diagonal and the
  // gravity's direction put it
  const QPointF o(25, plain.height() - 25);
  int32_t x0 = 0, y0 = 0;
  f.view->PointToMouse({0, 0, 0}, x0, y0);
  QPointF dir[3];
  double longest = 0.0;
  for (int i = 0; i < 3; ++i) {
    TVector3 e{0, 0, 0};
    (i == 0 ? e.x : i == 1 ? e.y : e.z) = 0.5 * f.view->CharactSize();
    int32_t x = 0, y = 0;
    f.view->PointToMouse(e, x, y);
    dir[i] = QPointF(x - x0, y - y0);
    longest = std::max(longest, std::hypot(dir[i].x(), dir[i].y()));
  }
  ASSERT_GT(longest, 10.0);
  // the pixels of one colour in the corner, their mean place from the triad's origin
  auto centre = [&](auto isColour) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = corner.top(); y <= corner.bottom(); ++y)
      for (int x = corner.left(); x <= corner.right(); ++x)
        if (QColor c = withAxes.pixelColor(x, y); isColour(c)) sx += x - o.x(), sy += y - o.y(), ++n;
    return std::pair<QPointF, int>(n ? QPointF(sx / n, sy / n) : QPointF(), n);
  };
  const std::function<bool(const QColor&)> axisColour[3] = {
      [](const QColor& c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; },
      [](const QColor& c) { return c.green() > 180 && c.red() < 90 && c.blue() < 90; },
      [](const QColor& c) { return c.blue() > 180 && c.red() < 90 && c.green() < 90; }};
  int shown = 0;
  for (int i = 0; i < 3; ++i) {
    const double length = std::hypot(dir[i].x(), dir[i].y());
    if (length < 0.3 * longest) continue;  // an axis along the line of sight
    const auto [c, n] = centre(axisColour[i]);
    ASSERT_GT(n, 5) << "axis " << i + 1;
    // the line itself, not only its label further out
    int nearOrigin = 0;
    for (int y = corner.top(); y <= corner.bottom(); ++y)
      for (int x = corner.left(); x <= corner.right(); ++x)
        if (std::hypot(x - o.x(), y - o.y()) < 15 && axisColour[i](withAxes.pixelColor(x, y))) ++nearOrigin;
    EXPECT_GT(nearOrigin, 5) << "axis " << i + 1;
    const double cosine = (c.x() * dir[i].x() + c.y() * dir[i].y()) / (std::hypot(c.x(), c.y()) * length);
    EXPECT_GT(cosine, 0.97) << "axis " << i + 1;
    ++shown;
  }
  EXPECT_GE(shown, 2);
  const TVector3 g = f.view->FQWSObject->nGravity;
  ASSERT_GT(Vec3Length(g), 0.0);
  int32_t gx = 0, gy = 0;
  f.view->PointToMouse(v3::Scaled(g, 0.5 * f.view->CharactSize() / Vec3Length(g)), gx, gy);
  const double k = 1 / std::sqrt(3.0);
  const QPointF tip = 25 * (k * (dir[0] + dir[1] + dir[2]) + QPointF(gx - x0, gy - y0)) / longest;
  const auto [yellow, n] = centre([](const QColor& c) { return c.red() > 180 && c.green() > 180 && c.blue() < 90; });
  ASSERT_GT(n, 5) << "the gravity marker";
  EXPECT_LT(std::hypot(yellow.x() - tip.x(), yellow.y() - tip.y()), 4.0);
}


// the crank angle picked in a new graph window of the shown four-bar, drawn in a colour of its own
TCustomGraphVar* PlotCrankAngle(ShownFourBar& f, TQWCadGraphs*& graphs) {
  QTest::mouseClick(f.Button("tbtnGrWindow"), Qt::LeftButton);
  QApplication::processEvents();
  graphs = f.wizard->findChild<TQWCadGraphs*>();
  if (!graphs || !QTest::qWaitForWindowExposed(graphs)) return nullptr;
  ClickItem(graphs->lbVarType, "Coordinates");
  ClickItem(graphs->lbVarElement, "Drive");
  ClickItem(graphs->lbVarVector, "x");
  ClickItem(graphs->lbVarComponent, "1 Rotat.", true);
  if (graphs->VarCount() != 1) return nullptr;
  TCustomGraphVar* angle = graphs->GetVar(0);
  graphs->SetVarColor(angle, kRed);
  return angle;
}

// a run of 2 000 outputs: the curve the graph window shows at the end holds
// every value of the result file, each drawn where the axes put it, though
// the window draws its points at its own rate
TEST(CadViews, TheCurveAtTheEndOfALongRunShowsEveryValueOfTheResultFile) {
  ShownFourBar f({}, [](TQWCADObject& m) {
    m.cTSimulation = 1.0;
    m.cTInterval = 0.0005;
  });
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TQWCadGraphs* graphs = nullptr;
  TCustomGraphVar* angle = PlotCrankAngle(f, graphs);
  ASSERT_NE(angle, nullptr);
  QImage shown;
  std::vector<float> curveX, curveY;
  WhenTrue([&] { return f.wizard->PauseMode && f.wizard->OutOfSimulation; }, [&] {
    // what the window shows on the screen
    shown = graphs->PaintBox()->grab().toImage();
    curveX = angle->XValues;
    curveY = angle->YValues;
    QTest::mouseClick(f.Button("tbtnStop"), Qt::LeftButton);
  });
  QTest::mouseClick(f.Button("tbtnRun"), Qt::LeftButton);
  ASSERT_FALSE(shown.isNull());
  std::vector<float> t, y;
  TVariableInfo* d = VariableDescriptor(angle->Data());
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(LoadVariableListWithData(f.dir.path + "/Models/FourBarShown/FourBarShown.tgr", d->v_ident, t, y));
  ASSERT_EQ(t.size(), 2001u);
  EXPECT_EQ(curveX, t);
  EXPECT_EQ(curveY, y);
  // each value lies on a pixel of the curve's colour (or beside it, the pen's width)
  int missed = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    int px = 0, py = 0;
    graphs->RealToScreen(t[i], y[i], px, py);
    bool on = false;
    for (int dy = -1; dy <= 1 && !on; ++dy)
      for (int dx = -1; dx <= 1 && !on; ++dx)
        on = shown.valid(px + dx, py + dy) && shown.pixel(px + dx, py + dy) == ToQColor(kRed).rgb();
    missed += !on;
  }
  EXPECT_EQ(missed, 0);
  // the last value is not at the field's border: the axes took it in
  int lx = 0, ly = 0;
  graphs->RealToScreen(t.back(), y.back(), lx, ly);
  const TPlotMapping m = graphs->Mapping(shown.width(), shown.height());
  EXPECT_GT(lx, m.L);
  EXPECT_LE(lx, m.L + m.PW);
}

// Esc typed during a long run, into whatever control has the focus, pauses it
// at once: the run has not gone on to its end time; the time taken is
// measured by window_run_bench, the bound here is only a check that the key
// is taken during the run, not at its end
TEST(CadViews, EscDuringALongRunPausesItPromptly) {
  ShownFourBar f({}, [](TQWCADObject& m) {
    m.cTSimulation = 1000.0;
    m.cTInterval = 0.001;
  });
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TQWCadGraphs* graphs = nullptr;
  ASSERT_NE(PlotCrankAngle(f, graphs), nullptr);
  QElapsedTimer clock;
  double pausedAfter = -1, pausedAt = -1;
  bool wasRunning = false;
  WhenTrue([&] { return f.wizard->RunMode && !f.wizard->PauseMode && f.wizard->ht > 0.2; }, [&] {
    wasRunning = true;
    QWidget* focus = QApplication::focusWidget();
    clock.start();
    QTest::keyClick(focus ? focus : f.wizard.get(), Qt::Key_Escape);
    WhenTrue([&] { return f.wizard->PauseMode; }, [&] {
      pausedAfter = static_cast<double>(clock.elapsed()) / 1000.0;
      pausedAt = f.wizard->ht;
      QTest::mouseClick(f.Button("tbtnStop"), Qt::LeftButton);
    });
  });
  QTest::mouseClick(f.Button("tbtnRun"), Qt::LeftButton);
  ASSERT_TRUE(wasRunning);
  ASSERT_GE(pausedAfter, 0.0);
  EXPECT_LT(pausedAfter, 5.0);
  EXPECT_LT(pausedAt, 100.0);
  EXPECT_FALSE(f.wizard->RunMode);
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

// the frame of a trajectory window
QImage GrabOf(TIntTrajectoryWindow* w) {
  w->FormPaint();
  return w->PaintBox->grabFramebuffer();
}

// the pixels in which two frames differ
std::vector<QPoint> DifferingPixels(const QImage& a, const QImage& b) {
  std::vector<QPoint> r;
  for (int y = 0; y < a.height() && y < b.height(); ++y)
    for (int x = 0; x < a.width() && x < b.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) r.emplace_back(x, y);
  return r;
}

double NearestPixel(const std::vector<QPoint>& pixels, QPointF at) {
  double d = 1e9;
  for (const QPoint& p : pixels) d = std::min(d, PixelDistance(p, at));
  return d;
}

// The trajectory window of the run opened from the tool bar, the view facing
// the model's plane; the model's green body is the one whose point is
// picked, the blue body is the second point of the pixel scale
struct TrajectoryCase {
  const char* name;
  int32_t green, blue;     // their numbers in the run's subsystem 1
  double greenMass;        // of the green body
  TVector3 greenCentre;    // its centre of mass, in its axes
};

TIntTrajectoryWindow* OpenTrajectoryWindow(TCadWizardForm& wizard) {
  QTest::mouseClick(wizard.findChild<QToolButton*>("tbtnAWindow"), Qt::LeftButton);
  QApplication::processEvents();
  if (TrajectoryWindows().size() != 1) return nullptr;
  TIntTrajectoryWindow* w = TrajectoryWindows()[0];
  w->resize(700, 600);
  w->SetGridType(0);
  w->SetAxesVisible(false);
  w->SetCharactSize(1.0);
  w->CameraView(5);
  w->FormResize();
  QApplication::processEvents();
  return w;
}

// In the paused run the window draws the velocity arrow of the picked point
// of the green body from the point, its tip at the point plus the run's
// velocity divided by the velocity scale; the force set of the body holds
// its weight at its centre of mass, drawn there; the point's path runs
// through its stored places, the newest where the point is. A double click
// on the green body shows its information window with the run's values.
void CheckTrajectoryWindow(TCadWizardForm& wizard, TIntTrajectoryWindow* w, const TrajectoryCase& c,
                           const std::vector<std::string>& messages) {
  SCOPED_TRACE(c.name);
  TCadVectorForm* form = w->VectorForm;
  ASSERT_NE(form, nullptr);
  const Blob ball = Find(GrabOf(w), kGreen);
  ASSERT_GT(ball.count, 20);
  // the body's menu at the ball: its velocity, its point's trajectory, its forces
  Hover(w->PaintBox, ball.centre);
  QTest::mouseClick(w->PaintBox, Qt::RightButton, {}, ball.centre);
  for (const char* item : {"N18", "N19", "miAllForces"}) {
    QAction* a = w->findChild<QAction*>(item);
    ASSERT_NE(a, nullptr) << item;
    a->trigger();
  }
  if (w->PopupMenu) w->PopupMenu->close();
  ASSERT_EQ(form->Count(), 3);
  TAnimationVector& velocity = *form->Item(0);
  TAnimationVector& path = *form->Item(1);
  TAnimationVector& forces = *form->Item(2);
  ASSERT_EQ(velocity.Kind(), vtVelocity);
  ASSERT_EQ(path.fvType, vtTrajectory);
  ASSERT_EQ(forces.fvType, vtSetOfVectors);
  // the weight drawn a fifth of a metre long
  form->VectorScaleFrm[5]->setValue(c.greenMass * 9.81 * 5.0);
  const TVector3 rho = velocity.Var->v_ro;
  bool checked = false;
  WhenTrue([&] { return wizard.PauseMode && wizard.OutOfSimulation; }, [&] {
    checked = true;
    // the run is stopped whatever the checks find
    struct TStop {
      TCadWizardForm& wizard;
      ~TStop() { QTest::mouseClick(wizard.findChild<QToolButton*>("tbtnStop"), Qt::LeftButton); }
    } stop{wizard};
    auto only = [&](int shown) {
      for (int i = 0; i < form->Count(); ++i)
        form->lvVectors->item(i)->setCheckState(i == shown ? Qt::Checked : Qt::Unchecked);
      return GrabOf(w);
    };
    const QImage bare = only(-1);
    const Blob green = Find(bare, kGreen), blue = Find(bare, kBlue);
    const TVector3 greenAt = RunOrigin(1, c.green), blueAt = RunOrigin(1, c.blue);
    auto pixel = [&](const TVector3& p) { return PixelOf(p, greenAt, green.centre, blueAt, blue.centre); };
    TSimCustomBody* body = OwnRunData().State.GeneralSubsystem(1)->ArrayOfBody.GetItem(c.green);
    TMatrix3 a;
    Mat3Transpose(body->Ai0Body(), a);
    // the velocity: the rigid-body velocity of the point, drawn from the point
    const TVector3 at = RunPoint(1, c.green, rho);
    const TVector3 v = v3::Add(body->Vi0Body(), v3::Cross(body->Omi0Body(), v3::Mul(a, rho)));
    ASSERT_GT(Vec3Length(v), 0.1);
    const QImage arrowFrame = only(0);
    EXPECT_NEAR(Vec3Length(v3::Sub(velocity.Vector.Vector, v)), 0.0, 1e-9);
    EXPECT_NEAR(Vec3Length(v3::Sub(velocity.Vector.Position, at)), 0.0, 1e-9);
    EXPECT_EQ(velocity.Vector.cScale, w->VectorScales.ScaleV);
    const std::vector<QPoint> arrow = DifferingPixels(bare, arrowFrame);
    ASSERT_GT(arrow.size(), 20u);
    const QPointF from = pixel(at), tip = pixel(v3::Add(at, v3::Scaled(v, 1.0 / w->VectorScales.ScaleV)));
    QPoint farthest = arrow[0];
    for (const QPoint& p : arrow)
      if (PixelDistance(p, from) > PixelDistance(farthest, from)) farthest = p;
    EXPECT_LT(PixelDistance(farthest, tip), 4.0) << farthest.x() << "," << farthest.y() << " " << tip.x() << ","
                                                 << tip.y();
    EXPECT_LT(NearestPixel(arrow, from), 4.0);
    // the weight at the centre of mass, drawn there
    const TVector3 centre = RunPoint(1, c.green, c.greenCentre);
    // gravity along -y at the standard 9.81 m/s^2
    const TVector3 weight{0.0, -c.greenMass * 9.81, 0.0};
    const QImage forceFrame = only(2);
    const TAVector* drawn = nullptr;
    for (const TAVector& f : forces.DrawnSet)
      if (Vec3Length(v3::Sub(f.Vector, weight)) < 1e-6 && Vec3Length(v3::Sub(f.Position, centre)) < 1e-9) drawn = &f;
    std::string list;
    for (size_t i = 0; i < forces.DrawnSet.size(); ++i) {
      const TAVector& f = forces.DrawnSet[i];
      list += forces.ListOfVectors[i].Name + " (" + std::to_string(f.Vector.x) + " " + std::to_string(f.Vector.y) + " " +
              std::to_string(f.Vector.z) + ") at (" + std::to_string(f.Position.x) + " " + std::to_string(f.Position.y) +
              " " + std::to_string(f.Position.z) + ")\n";
    }
    ASSERT_NE(drawn, nullptr) << "centre " << centre.x << " " << centre.y << "\n" << list;
    EXPECT_NEAR(drawn->cScale, c.greenMass * 9.81 * 5.0, 1e-9);
    const std::vector<QPoint> force = DifferingPixels(bare, forceFrame);
    EXPECT_LT(NearestPixel(force, pixel(v3::Add(centre, {0.0, -0.2, 0.0}))), 4.0);
    // the path: the newest place where the point is, the older ones drawn
    const QImage pathFrame = only(1);
    ASSERT_GT(path.DrawnTrajectory.size(), 10u);
    EXPECT_NEAR(Vec3Length(v3::Sub(path.DrawnTrajectory.back(), at)), 0.0, 1e-9);
    const std::vector<QPoint> line = DifferingPixels(bare, pathFrame);
    for (size_t k = 0; k < path.DrawnTrajectory.size(); k += path.DrawnTrajectory.size() / 5)
      EXPECT_LT(NearestPixel(line, pixel(path.DrawnTrajectory[k])), 3.0) << k;
    // the double click on the body: its information window shows the run's values
    only(-1);
    double mass = 0.0;
    TVector3 origin{}, velocityShown{};
    OnNextModal([&](QWidget* d) {
      auto* info = qobject_cast<TBodyInfoForm*>(d);
      ASSERT_NE(info, nullptr);
      mass = info->edMass->text().toDouble();
      origin = {info->edR0x->text().toDouble(), info->edR0y->text().toDouble(), info->edR0z->text().toDouble()};
      velocityShown = {info->edV0x->text().toDouble(), info->edV0y->text().toDouble(), info->edV0z->text().toDouble()};
      info->reject();
    });
    QTest::mouseDClick(w->PaintBox, Qt::LeftButton, {}, green.centre);
    QApplication::processEvents();
    EXPECT_EQ(mass, c.greenMass);
    EXPECT_NEAR(Vec3Length(v3::Sub(origin, body->Ri0Body())), 0.0, 1e-6);
    EXPECT_NEAR(Vec3Length(v3::Sub(velocityShown, body->Vi0Body())), 0.0, 1e-6);
  });
  QTest::mouseClick(wizard.findChild<QToolButton*>("tbtnRun"), Qt::LeftButton);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST(CadViews, ATrajectoryWindowOfTheFourBarDrawsAVelocityAForceAndAPathWhereTheRunHasThem) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  CheckTrajectoryWindow(*f.wizard, w, {"four-bar", 2, 3, 2.0, {0.3, 0.0, 0.0}}, f.messages.shown);
}

// the double pendulum: an upper link hinged at the base, a lower one at the
// upper's end, both falling from rest
std::string DoublePendulumText() {
  return "with main; version=70 ;\n  objectidentifier=DoublePendulum;\n"
         "with egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"Upper\"; \n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.02; rcx=0.25; rcy=0; rcz=0; \n"
         "with body1; name=\"Lower\"; \n  m=1.5; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.03; rcx=0.2; rcy=0; rcz=0; \n"
         "with joint1; name=\"Shoulder\"; type=comm; bd1=\"Base0\"; bd2=\"Upper\"; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-30; \n"
         "with joint1; name=\"Elbow\"; type=comm; bd1=\"Upper\"; bd2=\"Lower\"; \n"
         "  with et; type=tc; ex=0.5; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=40; \n"
         "with end;\n";
}

TEST(CadViews, ATrajectoryWindowOfTheDoublePendulumDrawsAVelocityAForceAndAPathWhereTheRunHasThem) {
  ShownFourBar f({}, {}, DoublePendulumText());
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  CheckTrajectoryWindow(*f.wizard, w, {"double pendulum", 2, 1, 1.5, {0.2, 0.0, 0.0}}, f.messages.shown);
}

// A trajectory window of the run is written to the folder's control file with
// its size, the body its camera follows, the bodies it hides, its scales and
// its vectors, and the next simulation mode restores it; a broken section
// keeps what it read and says what it skipped.
TEST(CadViews, ATrajectoryWindowOfTheControlFileComesBackWithTheModel) {
  InstallControlFileWindows();
  struct TUninstall {
    ~TUninstall() {
      integration::Services().ControlFileSubject = nullptr;
      foundation::Services().FileDialog = nullptr;
    }
  } uninstall;
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  w->resize(512, 384);
  w->CameraBodyIndex = 2;
  w->CameraSubsIndex = 1;
  ASSERT_EQ(w->BodyVisibleKey.size(), 3u);
  w->BodyVisibleKey[2] = 0;
  w->VectorScales.ScaleV = 2.5;
  for (auto& v : CreateElementVectorVariables(f.wizard->CadObject->BodyList[1], {0.02, -0.01, 0.03}, 2, nullptr))
    w->VectorForm->AddVectorFromDrop(v.get(), true);
  ASSERT_EQ(w->VectorForm->Count(), 1);
  w->VectorForm->Item(0)->fMaxTrgPointCount = 77;
  const std::string folder = f.dir.path + "/Models/FourBarShown";
  const std::string text = SavedControlFile(f, folder + "/Saved.icf");
  const size_t at = text.find("with animwindow;");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string section = text.substr(at);
  for (const char* part : {"width=512;", "height=384;", "camerabody=2;", "camerasubs=1;", "unvisbodies=2 ;",
                           "scalev=2.5;", "with grwindowvar;", "maxtrgpointcount=77;", "with grvar;"})
    EXPECT_NE(section.find(part), std::string::npos) << part << "\n" << section;
  QTest::mouseClick(f.Button("tbtnToInputMode"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(TrajectoryWindows().empty());

  // the folder's control file with a key no window knows and body numbers
  // outside the model: the window comes back with the rest
  std::string broken = text;
  broken.insert(at + std::string("with animwindow;").size(), "\r\n  bogus=1; unvisbodies=0 7 -1 ;");
  WriteFile(folder + "/last.icf", broken);
  f.messages.shown.clear();
  QTest::mouseClick(f.Button("tbtnSimulation"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  ASSERT_EQ(TrajectoryWindows().size(), 1u);
  w = TrajectoryWindows()[0];
  EXPECT_EQ(w->size(), QSize(512, 384));
  EXPECT_EQ(w->CameraBodyIndex, 2);
  EXPECT_EQ(w->CameraSubsIndex, 1);
  EXPECT_EQ(w->BodyVisibleKey, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(w->VectorScales.ScaleV, 2.5);
  // the file does not say the list shows: it stays hidden
  EXPECT_FALSE(w->fVectorsVisible);
  EXPECT_FALSE(w->VectorForm->isVisible());
  ASSERT_EQ(w->VectorForm->Count(), 1);
  TAnimationVector& v = *w->VectorForm->Item(0);
  EXPECT_EQ(v.fMaxTrgPointCount, 77);
  EXPECT_EQ(v.Kind(), vtVelocity);
  ASSERT_NE(v.Var, nullptr);
  EXPECT_EQ(v.Var->v_ro.x, 0.02);
  EXPECT_EQ(v.Var->v_ro.z, 0.03);
  ASSERT_EQ(f.messages.shown.size(), 1u);
  EXPECT_NE(f.messages.shown[0].find("animwindow"), std::string::npos) << f.messages.shown[0];
  EXPECT_NE(f.messages.shown[0].find("bogus=1"), std::string::npos) << f.messages.shown[0];
}


// an item of the view's docking menu, chosen as a person does: a right
// click on the view opens the menu, the item is taken, the menu closes (the
// view's orientation menu has items of the same names)
QAction* DockItem(TIntTrajectoryWindow* w, const char* item) {
  return w->N12 ? w->N12->findChild<QAction*>(item) : nullptr;
}
void ChooseFromViewMenu(TIntTrajectoryWindow* w, const char* item) {
  QTest::mouseClick(w->PaintBox, Qt::RightButton, {}, QPoint(3, 3));
  QApplication::processEvents();
  QAction* a = DockItem(w, item);
  ASSERT_NE(a, nullptr) << item;
  a->trigger();
  if (w->PopupMenu) w->PopupMenu->close();
  QApplication::processEvents();
}

// where the vector list lies beside the view, in the splitter's frame
enum class TSide { Above, Below, LeftOf, RightOf };
void ExpectListBesideView(TIntTrajectoryWindow* w, TSide side) {
  const QRect list = w->VectorForm->geometry(), view = w->PaintBox->geometry();
  ASSERT_EQ(w->VectorForm->parentWidget(), w->PaintBox->parentWidget());
  switch (side) {
    case TSide::Above: EXPECT_LE(list.bottom(), view.top()); break;
    case TSide::Below: EXPECT_GE(list.top(), view.bottom()); break;
    case TSide::LeftOf: EXPECT_LE(list.right(), view.left()); break;
    case TSide::RightOf: EXPECT_GE(list.left(), view.right()); break;
  }
}

// The vector list of a trajectory window is hidden until the view's menu
// docks it; the menu docks it at each side and hides it again. Docked at the
// top with a height of its own, the control file keeps the side, the height
// in the horizontal screen unit and that it shows, and the next simulation mode
// makes the window again with the list there at that height.
TEST(CadViews, ATrajectoryWindowDocksItsVectorListAndTheControlFileKeepsTheSideAndTheSize) {
  InstallControlFileWindows();
  const double sx = ScreenScaleX, sy = ScreenScaleY;
  struct TUninstall {
    double sx, sy;
    ~TUninstall() {
      integration::Services().ControlFileSubject = nullptr;
      foundation::Services().FileDialog = nullptr;
      ScreenScaleX = sx;
      ScreenScaleY = sy;
    }
  } uninstall{sx, sy};
  // the two screen units differ, so that the file tells which one it took
  ScreenScaleX = 2.0;
  ScreenScaleY = 0.5;
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->fVectorsVisible);
  EXPECT_FALSE(w->VectorForm->isVisible());
  EXPECT_EQ(w->fAlign, alLeft);
  EXPECT_FALSE(w->VectorForm->isWindow());

  const struct {
    const char* item;
    int32_t align;
    TSide side;
  } sides[] = {{"miLeft", alLeft, TSide::LeftOf},
               {"miRight", alRight, TSide::RightOf},
               {"miBottom", alBottom, TSide::Below},
               {"miTop", alTop, TSide::Above}};
  for (const auto& c : sides) {
    SCOPED_TRACE(c.item);
    ChooseFromViewMenu(w, c.item);
    EXPECT_EQ(w->fAlign, c.align);
    EXPECT_TRUE(w->fVectorsVisible);
    EXPECT_TRUE(w->VectorForm->isVisible());
    ExpectListBesideView(w, c.side);
    // the menu ticks the side the list is at
    w->PopupMenu->popup(w->PaintBox->mapToGlobal(QPoint(3, 3)));
    QApplication::processEvents();
    EXPECT_TRUE(DockItem(w, c.item)->isChecked());
    w->PopupMenu->close();
  }
  ChooseFromViewMenu(w, "miHide");
  EXPECT_FALSE(w->VectorForm->isVisible());
  EXPECT_EQ(w->fAlign, alTop);
  ChooseFromViewMenu(w, "miTop");
  ASSERT_TRUE(w->VectorForm->isVisible());
  // a height the list can take in the window, even, so that half of it is whole
  int height = std::max(240, w->VectorForm->minimumSizeHint().height() + 10);
  height += height % 2;
  ASSERT_LT(height + 60, w->Splitter->height());
  w->SetVectorsPanelSize(height);
  QApplication::processEvents();
  EXPECT_EQ(w->VectorForm->height(), height);
  EXPECT_EQ(w->GetVectorsPanelSize(), height);
  // the view takes what the window gains; the list keeps its height
  w->resize(w->width(), w->height() + 40);
  QApplication::processEvents();
  EXPECT_EQ(w->GetVectorsPanelSize(), height);

  const std::string folder = f.dir.path + "/Models/FourBarShown";
  const std::string text = SavedControlFile(f, folder + "/Saved.icf");
  const size_t at = text.find("with animwindow;");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string section = text.substr(at);
  // the top side's size in the horizontal unit too: the height / 2
  const std::string size = "dpsize=" + std::to_string(height / 2) + ";";
  for (const std::string& part : {std::string("align=1;"), size, std::string("vectorsvisible=true;")})
    EXPECT_NE(section.find(part), std::string::npos) << part << "\n" << section;
  EXPECT_LT(section.find("align=1;"), section.find(size));
  const QSize windowSize = w->size();
  QTest::mouseClick(f.Button("tbtnToInputMode"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(TrajectoryWindows().empty());

  WriteFile(folder + "/last.icf", text);
  f.messages.shown.clear();
  QTest::mouseClick(f.Button("tbtnSimulation"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  ASSERT_EQ(TrajectoryWindows().size(), 1u);
  w = TrajectoryWindows()[0];
  QApplication::processEvents();
  EXPECT_TRUE(f.messages.shown.empty()) << f.messages.shown[0];
  EXPECT_EQ(w->size(), windowSize);
  EXPECT_EQ(w->fAlign, alTop);
  EXPECT_TRUE(w->fVectorsVisible);
  ASSERT_TRUE(w->VectorForm->isVisible());
  EXPECT_EQ(w->GetVectorsPanelSize(), height);
  EXPECT_EQ(w->VectorForm->height(), height);
  ExpectListBesideView(w, TSide::Above);
}

// a window variable of a descriptor, with the standard events, as the
// variable lists of the program hand it to a drag
std::unique_ptr<TCustomVariable> WindowVariable(const TVariableInfo& info) {
  auto copy = std::make_unique<TVariableInfo>();
  copy->Assign(&info, -1);
  auto v = std::make_unique<TCustomVariable>();
  v->SetData(std::make_unique<TElementData>(std::move(copy)));
  SetStandardVarEvents(*v);
  return v;
}

// The velocity of a point of the green body, dragged onto the view of a
// trajectory window, becomes the window's vector: in the paused run it is
// drawn from the point to the point plus the velocity over its scale. The
// same dropped on the docked list adds a second vector; a component of it (a
// scalar) is refused, and so is a drag that comes from the list itself.
TEST(CadViews, AVelocityDroppedOnATrajectoryWindowIsDrawnFromItsPoint) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  TCadVectorForm* form = w->VectorForm;
  // the point of the ball that faces the viewer, so that the arrow starts in sight
  const Blob ball = Find(GrabOf(w), kGreen);
  ASSERT_GT(ball.count, 20);
  TVector3 rho{0, 0, 0}, normal{0, 0, 0};
  ASSERT_EQ(w->GetNearestObject(ball.centre.x(), ball.centre.y(), rho, normal, w->fGrid, false),
            f.wizard->CadObject->BodyList[1]);
  auto made = CreateElementVectorVariables(f.wizard->CadObject->BodyList[1], rho, 2, nullptr);
  ASSERT_EQ(made.size(), 1u);
  std::unique_ptr<TCustomVariable> velocity = WindowVariable(*made[0]);
  ASSERT_NE(velocity->GetAvailDropTargets() & dtANIMATION_WINDOW, 0u);
  TVariableInfo component;
  component.Assign(made[0].get(), -1);
  component.v_component = 1;
  std::unique_ptr<TCustomVariable> scalar = WindowVariable(component);
  ASSERT_EQ(scalar->GetAvailDropTargets() & dtANIMATION_WINDOW, 0u);

  QWidget elsewhere;
  TQWCustomDragObject drag;
  drag.Sender = &elsewhere;
  TQWDragMimeData mime(&drag);
  const QPoint centre = w->PaintBox->rect().center();
  // the scalar alone is refused at the door
  drag.Items = {scalar.get()};
  bool entered = true;
  EXPECT_FALSE(DragTo(w->PaintBox, &mime, centre, &entered));
  EXPECT_FALSE(entered);
  EXPECT_EQ(form->Count(), 0);
  // the velocity is taken
  drag.Items = {velocity.get()};
  ASSERT_TRUE(DragTo(w->PaintBox, &mime, centre));
  ASSERT_EQ(form->Count(), 1);
  EXPECT_EQ(form->Item(0)->Kind(), vtVelocity);
  EXPECT_EQ(form->Item(0)->Vector.cScale, w->VectorScales.ScaleV);
  EXPECT_EQ(form->Item(0)->Var->v_ro.x, rho.x);
  // onto the docked list: once more; from the list itself: refused
  ChooseFromViewMenu(w, "miRight");
  ASSERT_TRUE(form->lvVectors->isVisible());
  const QPoint inList = form->lvVectors->viewport()->rect().center();
  ASSERT_TRUE(DragTo(form->lvVectors->viewport(), &mime, inList));
  EXPECT_EQ(form->Count(), 2);
  drag.Sender = form->lvVectors;
  EXPECT_FALSE(DragTo(form->lvVectors->viewport(), &mime, inList));
  EXPECT_EQ(form->Count(), 2);
  ChooseFromViewMenu(w, "miHide");
  w->resize(700, 600);
  w->FormResize();
  QApplication::processEvents();

  TAnimationVector& dropped = *form->Item(0);
  bool checked = false;
  WhenTrue([&] { return f.wizard->PauseMode && f.wizard->OutOfSimulation; }, [&] {
    checked = true;
    struct TStop {
      TCadWizardForm& wizard;
      ~TStop() { QTest::mouseClick(wizard.findChild<QToolButton*>("tbtnStop"), Qt::LeftButton); }
    } stop{*f.wizard};
    auto only = [&](int shown) {
      for (int i = 0; i < form->Count(); ++i)
        form->lvVectors->item(i)->setCheckState(i == shown ? Qt::Checked : Qt::Unchecked);
      return GrabOf(w);
    };
    const QImage bare = only(-1);
    const Blob green = Find(bare, kGreen), blue = Find(bare, kBlue);
    ASSERT_GT(green.count, 20);
    ASSERT_GT(blue.count, 20);
    auto pixel = [&](const TVector3& p) { return PixelOf(p, RunOrigin(1, 2), green.centre, RunOrigin(1, 3), blue.centre); };
    TSimCustomBody* body = OwnRunData().State.GeneralSubsystem(1)->ArrayOfBody.GetItem(2);
    TMatrix3 a;
    Mat3Transpose(body->Ai0Body(), a);
    // the rigid-body velocity of the point, independent of the window's own computation
    const TVector3 at = RunPoint(1, 2, rho);
    const TVector3 v = v3::Add(body->Vi0Body(), v3::Cross(body->Omi0Body(), v3::Mul(a, rho)));
    ASSERT_GT(Vec3Length(v), 0.1);
    const QImage arrowFrame = only(0);
    EXPECT_NEAR(Vec3Length(v3::Sub(dropped.Vector.Vector, v)), 0.0, 1e-9);
    const std::vector<QPoint> arrow = DifferingPixels(bare, arrowFrame);
    ASSERT_GT(arrow.size(), 20u);
    const QPointF from = pixel(at), tip = pixel(v3::Add(at, v3::Scaled(v, 1.0 / w->VectorScales.ScaleV)));
    QPoint farthest = arrow[0];
    for (const QPoint& p : arrow)
      if (PixelDistance(p, from) > PixelDistance(farthest, from)) farthest = p;
    EXPECT_LT(PixelDistance(farthest, tip), 4.0);
    EXPECT_LT(NearestPixel(arrow, from), 4.0);
  });
  QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnRun"), Qt::LeftButton);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(f.messages.shown.empty()) << f.messages.shown[0];
}

// A text of the window goes to its status bar's second panel while no one
// else takes it, else to the one who does.
TEST(CadViews, ATrajectoryWindowsTextGoesToItsStatusBarUnlessSomeoneTakesIt) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->fonSendInfo);
  w->SendInfo("first");
  EXPECT_EQ(w->StatusPanel[1]->text(), "first");
  std::string taken;
  w->fonSendInfo = [&](const std::string& t) { taken = t; };
  w->SendInfo("second");
  EXPECT_EQ(taken, "second");
  EXPECT_EQ(w->StatusPanel[1]->text(), "first");
  w->fonSendInfo = nullptr;
}

// The linear analysis's redraw with recomputation: the double pendulum's
// shoulder turned in the run's state, the animation windows recompute the
// bodies' places for it (the upper link turned about z by that angle, its
// far end at the hinge plus half a metre along it) and draw them, and the
// wizard is told after the last window.
TEST(CadViews, RecalcAllAWindowsPlacesTheBodiesForThePresentCoordinates) {
  ShownFourBar f({}, {}, DoublePendulumText());
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(integration::Services().RecalcAllAWindows);
  TSimGeneralSubsystem* sub = OwnRunData().State.GeneralSubsystem(1);
  const QImage before = GrabOf(w);
  const double angle = 0.7;
  sub->X(1) = angle;
  const int32_t repaints = f.wizard->RepaintCount;
  integration::Services().RecalcAllAWindows();
  QApplication::processEvents();
  EXPECT_GT(f.wizard->RepaintCount, repaints);
  TSimCustomBody* upper = sub->ArrayOfBody.GetItem(1);
  // the far end of the upper link: the elbow, where the lower body's origin is
  const TVector3 elbow = RunPoint(1, 1, {0.5, 0.0, 0.0});
  EXPECT_NEAR(elbow.x, 0.5 * std::cos(angle), 1e-9);
  EXPECT_NEAR(elbow.y, 0.5 * std::sin(angle), 1e-9);
  EXPECT_NEAR(Vec3Length(v3::Sub(RunOrigin(1, 2), elbow)), 0.0, 1e-9);
  EXPECT_NEAR(Vec3Length(upper->Ri0Body()), 0.0, 1e-9);
  // the window draws the links where they are now
  EXPECT_GT(Differing(before, GrabOf(w)), 20);
}


// The body menu of a trajectory window turns the red crank into a wire frame
// and back. The window's key keeps the wire in the control file, and a window
// made again from the file draws the body as wire while the body's own flag
// is clear; the wizard's view draws it solid.
TEST(CadViews, ATrajectoryWindowDrawsABodyAsWireAndTheControlFileKeepsIt) {
  InstallControlFileWindows();
  struct TUninstall {
    ~TUninstall() {
      integration::Services().ControlFileSubject = nullptr;
      foundation::Services().FileDialog = nullptr;
    }
  } uninstall;
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  const QImage wizardSolid = f.Grab();
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  TBody* body = f.wizard->CadObject->BodyList[0];
  const QImage solidFrame = GrabOf(w);
  const Blob solid = Find(solidFrame, kRed);
  ASSERT_GT(solid.count, 30);
  // a wire frame has far fewer pixels of its colour than the solid box
  auto wireDrawn = [&](const QImage& frame) { return Find(frame, kRed).count < solid.count / 2; };
  // the body's menu at the box, its wire item
  auto chooseWire = [&](const char* caption) {
    Hover(w->PaintBox, solid.centre);
    QTest::mouseClick(w->PaintBox, Qt::RightButton, {}, solid.centre);
    QApplication::processEvents();
    ASSERT_NE(w->itMakeWire, nullptr);
    EXPECT_TRUE(w->itMakeWire->isVisible());
    EXPECT_EQ(w->itMakeWire->text().toStdString(), std::string(caption) + " (" + body->GetName() + ")");
    w->itMakeWire->trigger();
    if (w->PopupMenu) w->PopupMenu->close();
    QApplication::processEvents();
  };
  chooseWire("Wire frame");
  EXPECT_TRUE(body->Wired);
  EXPECT_EQ(w->BodyWiredKey, (std::vector<int32_t>{0, 1, 1}));
  EXPECT_TRUE(wireDrawn(GrabOf(w)));
  chooseWire("Solid");
  EXPECT_FALSE(body->Wired);
  EXPECT_EQ(w->BodyWiredKey, (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(Differing(solidFrame, GrabOf(w)), 0);
  chooseWire("Wire frame");

  const std::string folder = f.dir.path + "/Models/FourBarShown";
  const std::string text = SavedControlFile(f, folder + "/Saved.icf");
  const size_t at = text.find("with animwindow;");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find("wiredbodies=0 ;", at), std::string::npos) << text.substr(at);
  QTest::mouseClick(f.Button("tbtnToInputMode"), Qt::LeftButton);
  QApplication::processEvents();
  // the body's own flag clear: the window's key alone makes it wire
  body->Wired = false;
  WriteFile(folder + "/last.icf", text);
  f.messages.shown.clear();
  QTest::mouseClick(f.Button("tbtnSimulation"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(f.wizard->fObjectMode, omSimulation);
  ASSERT_EQ(TrajectoryWindows().size(), 1u);
  w = TrajectoryWindows()[0];
  EXPECT_TRUE(f.messages.shown.empty()) << f.messages.shown[0];
  EXPECT_EQ(w->BodyWiredKey, (std::vector<int32_t>{0, 1, 1}));
  EXPECT_FALSE(body->Wired);
  EXPECT_TRUE(w->IsBodyWired(body));
  w->resize(700, 600);
  w->SetGridType(0);
  w->SetAxesVisible(false);
  w->SetCharactSize(1.0);
  w->CameraView(5);
  w->FormResize();
  QApplication::processEvents();
  const QImage keyed = GrabOf(w);
  w->BodyWiredKey[0] = 1;
  const QImage unkeyed = GrabOf(w);
  EXPECT_TRUE(wireDrawn(keyed));
  EXPECT_EQ(Find(unkeyed, kRed).count, solid.count);
  // the wizard's view keeps its own keys: the body solid there
  EXPECT_LT(Differing(f.Grab(), wizardSolid), 10);
}


// The Z-surface items of a trajectory window start checked or not as their
// flags do, and each click switches its check and its flag.
TEST(CadViews, TheZSurfaceItemsOfATrajectoryWindowSwitchTheirFlags) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->miZSurface, nullptr);
  EXPECT_TRUE(w->miZSurface->menuAction()->isVisible());
  const struct {
    const char* item;
    bool* flag;
    bool initially;
  } items[] = {{"miShowZSurfaceE", &w->fNRZSShowExternalNormal, false},
               {"miZSCellsOnSegment", &w->fZSShowCellsOnSegment, false},
               {"miZSFacesOnSegment", &w->fZSShowFacesOnSegment, false},
               {"miZSSourcePolyline", &w->fZSShowSourcePolyline, true},
               {"miZSModifiedPolyline", &w->fZSShowModifiedPolyline, true},
               {"miZSTrackOnRollers", &w->fZSShowTrackOnRollers, false},
               {"miZSTrackOnGround", &w->fZSShowTrackOnGround, false},
               {"miZSTrackLinks", &w->fZSShowTrackLinks, true},
               {"miZSRollerUnevenness", &w->fZSShowRollerUnevenness, false}};
  ASSERT_EQ(w->miZSurface->actions().size(), 9);
  for (const auto& c : items) {
    SCOPED_TRACE(c.item);
    QAction* a = w->miZSurface->findChild<QAction*>(c.item);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->isChecked(), c.initially);
    EXPECT_EQ(*c.flag, c.initially);
    a->trigger();
    EXPECT_EQ(a->isChecked(), !c.initially);
    EXPECT_EQ(*c.flag, !c.initially);
    // the external normals are shown by the scene of every window
    if (c.flag == &w->fNRZSShowExternalNormal) {
      EXPECT_TRUE(ShowExternalNormals);
    }
    a->trigger();
    EXPECT_EQ(*c.flag, c.initially);
  }
  EXPECT_FALSE(ShowExternalNormals);
}


// The body menu of a trajectory window makes the camera follow the green
// body: the window's camera body is its number in subsystem 1 and the ball
// is drawn where the model's origin was; a right click on empty space offers to
// follow no body any more.
TEST(CadViews, ATrajectoryWindowsCameraFollowsThePickedBodyAndLetsItGo) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  TBody* green = f.wizard->CadObject->BodyList[1];
  const QImage before = GrabOf(w);
  const Blob ball = Find(before, kGreen), blue = Find(before, kBlue);
  ASSERT_GT(ball.count, 20);
  ASSERT_GT(blue.count, 20);
  // where the model's origin is drawn before the camera moves
  const QPointF origin = PixelOf({0.0, 0.0, 0.0}, RunOrigin(1, 2), ball.centre, RunOrigin(1, 3), blue.centre);
  Hover(w->PaintBox, ball.centre);
  QTest::mouseClick(w->PaintBox, Qt::RightButton, {}, ball.centre);
  QApplication::processEvents();
  ASSERT_NE(w->miCK, nullptr);
  EXPECT_TRUE(w->miCK->isVisible());
  EXPECT_EQ(w->miCK->text().toStdString(), "The camera follows " + green->GetName());
  w->miCK->trigger();
  if (w->PopupMenu) w->PopupMenu->close();
  EXPECT_EQ(w->CameraBodyIndex, 2);
  EXPECT_EQ(w->CameraSubsIndex, 1);
  // the followed body's origin is drawn where the model's origin was
  const Blob followed = Find(GrabOf(w), kGreen);
  EXPECT_GT(followed.count, 20);
  EXPECT_LT(PixelDistance(followed.centre, origin), 2.5);
  // the empty corner: the camera lets the body go
  const QPoint corner(3, 3);
  Hover(w->PaintBox, corner);
  QTest::mouseClick(w->PaintBox, Qt::RightButton, {}, corner);
  QApplication::processEvents();
  EXPECT_TRUE(w->miCK->isVisible());
  EXPECT_EQ(w->miCK->text().toStdString(), "The camera follows Base0");
  w->miCK->trigger();
  if (w->PopupMenu) w->PopupMenu->close();
  EXPECT_EQ(w->CameraBodyIndex, 0);
  EXPECT_EQ(w->CameraSubsIndex, 1);
}


// The list's menu of a trajectory window copies the selected trajectories as
// text: a header naming the variable and the three columns, then a line per
// stored point, oldest first, the newest where the run has the point; the
// same text goes to a text file. With no trajectory selected it says there is
// nothing to copy and copies nothing.
TEST(CadViews, ATrajectoryWindowCopiesAndSavesItsSelectedTrajectoriesAsText) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  TCadVectorForm* form = w->VectorForm;
  const TVector3 rho{0.02, 0.01, 0.0};
  for (int32_t tag : {2, 1})
    for (auto& v : CreateElementVectorVariables(f.wizard->CadObject->BodyList[1], rho, tag, nullptr))
      form->AddVectorFromDrop(v.get(), true);
  ASSERT_EQ(form->Count(), 2);
  ASSERT_EQ(form->Item(1)->fvType, vtTrajectory);
  ChooseFromViewMenu(w, "miBottom");
  ASSERT_TRUE(form->lvVectors->isVisible());
  const std::string saved = f.dir.path + "/Models/FourBarShown/path.txt";
  bool checked = false;
  WhenTrue([&] { return f.wizard->PauseMode && f.wizard->OutOfSimulation; }, [&] {
    checked = true;
    struct TStop {
      TCadWizardForm& wizard;
      ~TStop() { QTest::mouseClick(wizard.findChild<QToolButton*>("tbtnStop"), Qt::LeftButton); }
    } stop{*f.wizard};
    QListWidget* list = form->lvVectors;
    auto openMenu = [&](int row) {
      const QPoint at = list->visualItemRect(list->item(row)).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
      QApplication::sendEvent(list->viewport(), &menu);
      QApplication::processEvents();
      EXPECT_TRUE(w->PopupMenuVectors->isVisible());
    };
    // the velocity row alone: no trajectory, nothing copied
    QApplication::clipboard()->setText("before");
    f.messages.shown.clear();
    openMenu(0);
    EXPECT_FALSE(w->miCopyToClipboard->isEnabled());
    w->PopupMenuVectors->close();
    // the disabled item cannot be chosen; its handler itself says why
    w->miCopyToClipboardClick();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");
    ASSERT_EQ(f.messages.shown.size(), 1u);
    EXPECT_EQ(f.messages.shown[0], GetResText(544));
    // the trajectory's row
    openMenu(1);
    ASSERT_TRUE(w->miCopyToClipboard->isEnabled());
    w->miCopyToClipboard->trigger();
    w->PopupMenuVectors->close();
    const std::string text = QApplication::clipboard()->text().toStdString();
    std::vector<std::string> lines;
    for (size_t at = 0, next; at < text.size(); at = next + 2) {
      next = text.find("\r\n", at);
      if (next == std::string::npos) break;
      lines.push_back(text.substr(at, next - at));
    }
    const TAnimationVector& path = *form->Item(1);
    ASSERT_EQ(lines.size(), path.Trajectory.size() + 7);
    EXPECT_EQ(lines[0], "Trajectory");
    EXPECT_EQ(lines[1], path.Var->v_ident + " [" + path.Var->v_comment + "]");
    EXPECT_EQ(lines[2], "Column 1 - coordinate X");
    EXPECT_EQ(lines[4], "Column 3 - coordinate Z");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines.back(), "");
    ASSERT_GT(path.Trajectory.size(), 10u);
    for (size_t k = 0; k < path.Trajectory.size(); ++k) {
      std::istringstream in(lines[6 + k]);
      TVector3 p{};
      in >> p.x >> p.y >> p.z;
      ASSERT_FALSE(in.fail()) << lines[6 + k];
      EXPECT_NEAR(Vec3Length(v3::Sub(p, path.Trajectory[k])), 0.0, 1e-6) << k;
    }
    // the newest point is where the run has the point now, in model lengths
    const TVector3 now = RunPoint(1, 2, rho);
    std::istringstream last(lines[lines.size() - 2]);
    TVector3 p{};
    last >> p.x >> p.y >> p.z;
    EXPECT_NEAR(Vec3Length(v3::Sub(p, now)), 0.0, 1e-5);
    // the same text in a file
    OnNextModal([&](QWidget* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->objectName(), "SaveDialogText");
      dialog->selectFile(QString::fromStdString(saved));
      static_cast<QDialog*>(dialog)->accept();
    });
    w->miSaveToTextFile->trigger();
    EXPECT_EQ(ReadFile(saved), text);
  });
  QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnRun"), Qt::LeftButton);
  EXPECT_TRUE(checked);
}


// The body menu of a trajectory window lists the images of the model; the
// crank's red box chosen for the green body, the window draws the box there
// and no green ball any more.
TEST(CadViews, ATrajectoryWindowGivesThePickedBodyAnotherImage) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  TQWMBSObject& m = *f.wizard->CadObject;
  TBody* green = m.BodyList[1];
  const int32_t own = green->fGoIndex, box = m.BodyList[0]->fGoIndex;
  const QImage before = GrabOf(w);
  const Blob ball = Find(before, kGreen), crank = Find(before, kRed);
  ASSERT_GT(ball.count, 20);
  ASSERT_GT(crank.count, 20);
  Hover(w->PaintBox, ball.centre);
  QTest::mouseClick(w->PaintBox, Qt::RightButton, {}, ball.centre);
  QApplication::processEvents();
  ASSERT_NE(w->miSetGO, nullptr);
  EXPECT_TRUE(w->miSetGO->menuAction()->isVisible());
  EXPECT_EQ(w->miSetGO->title().toStdString(), "Image of " + green->GetName());
  const QList<QAction*> items = w->miSetGO->actions();
  ASSERT_EQ(items.size(), m.GOList.Count());
  for (int i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->text().toStdString(), m.GOList.GetItem(i)->GetName());
  items[box]->trigger();
  if (w->PopupMenu) w->PopupMenu->close();
  EXPECT_EQ(green->fGoIndex, box);
  const QImage after = GrabOf(w);
  EXPECT_EQ(Find(after, kGreen).count, 0);
  EXPECT_GT(Find(after, kRed).count, crank.count + crank.count / 2);
  green->fGoIndex = own;
}


// The view's menu of a trajectory window while the run stands: the picked
// body's information window, the selected vectors deleted, then all of them.
TEST(CadViews, ATrajectoryWindowsMenuShowsTheBodysInformationAndDeletesVectors) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  TCadVectorForm* form = w->VectorForm;
  TBody* green = f.wizard->CadObject->BodyList[1];
  for (int32_t tag : {1, 2, 3})
    for (auto& v : CreateElementVectorVariables(green, {0.0, 0.0, 0.0}, tag, nullptr)) form->AddVectorFromDrop(v.get(), true);
  ASSERT_EQ(form->Count(), 3);
  ChooseFromViewMenu(w, "miLeft");
  const Blob ball = Find(GrabOf(w), kGreen);
  ASSERT_GT(ball.count, 20);
  auto rightClick = [&](QPoint at) {
    Hover(w->PaintBox, at);
    QTest::mouseClick(w->PaintBox, Qt::RightButton, {}, at);
    QApplication::processEvents();
  };
  rightClick(ball.centre);
  ASSERT_NE(w->miInfo, nullptr);
  EXPECT_TRUE(w->miInfo->isVisible());
  EXPECT_EQ(w->miInfo->text().toStdString(), "Information on " + green->GetName());
  EXPECT_FALSE(w->miDelete->isVisible());
  EXPECT_TRUE(w->miClear->isVisible());
  bool shown = false;
  OnNextModal([&](QWidget* d) {
    auto* info = qobject_cast<TBodyInfoForm*>(d);
    ASSERT_NE(info, nullptr);
    shown = true;
    EXPECT_EQ(info->edMass->text().toDouble(), 2.0);
    info->reject();
  });
  w->miInfo->trigger();
  if (w->PopupMenu) w->PopupMenu->close();
  QApplication::processEvents();
  EXPECT_TRUE(shown);
  // the second row selected in the list, then deleted from the view's menu
  QListWidget* list = form->lvVectors;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  rightClick(ball.centre);
  ASSERT_TRUE(w->miDelete->isVisible());
  const TAnimationVector* first = form->Item(0);
  const TAnimationVector* third = form->Item(2);
  w->miDelete->trigger();
  if (w->PopupMenu) w->PopupMenu->close();
  ASSERT_EQ(form->Count(), 2);
  EXPECT_EQ(form->Item(0), first);
  EXPECT_EQ(form->Item(1), third);
  EXPECT_EQ(list->count(), 2);
  rightClick(ball.centre);
  ASSERT_TRUE(w->miClear->isVisible());
  w->miClear->trigger();
  if (w->PopupMenu) w->PopupMenu->close();
  EXPECT_EQ(form->Count(), 0);
  EXPECT_EQ(list->count(), 0);
  rightClick(ball.centre);
  EXPECT_FALSE(w->miClear->isVisible());
  if (w->PopupMenu) w->PopupMenu->close();
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

// a mouse move over the view with keys held
void HoverWith(QWidget* w, const QPoint& at, Qt::KeyboardModifiers keys) {
  QMouseEvent e(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton, keys);
  QApplication::sendEvent(w, &e);
  QApplication::processEvents();
}

// the three numbers of "(x : y : z)" at the start of a status text and the
// length after "m="; false when the text has not that form
bool StatusVector(const std::string& text, TVector3& v, double& m) {
  const size_t open = text.find('('), close = text.find(')'), length = text.find("m=");
  if (open == std::string::npos || close == std::string::npos || length == std::string::npos) return false;
  char colon1 = 0, colon2 = 0;
  std::istringstream in(text.substr(open + 1, close - open - 1));
  in >> v.x >> colon1 >> v.y >> colon2 >> v.z;
  std::istringstream tail(text.substr(length + 2));
  tail >> m;
  return !in.fail() && !tail.fail() && colon1 == ':' && colon2 == ':';
}

// three significant digits of a value
void ExpectThreeDigits(const TVector3& shown, const TVector3& v) {
  const double tol = 5e-3 * std::max(1e-9, Vec3Length(v));
  EXPECT_NEAR(shown.x, v.x, tol);
  EXPECT_NEAR(shown.y, v.y, tol);
  EXPECT_NEAR(shown.z, v.z, tol);
}

// While the run stands, the trajectory window's status bar names the vector,
// the arrow of a force set or the trajectory under the mouse with its value,
// and the cursor tells them, a body and empty space apart (and what a press
// with keys would do there); the rows of the list tell in their tips what
// their vectors are. A double click on an arrow opens its vector's editor,
// and the colour chosen there is the arrow's in the next frame; the list's
// menu edits the selected row's vector and deletes all of them.
TEST(CadViews, ATrajectoryWindowNamesTheVectorUnderTheMouseAndEditsIt) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  TCadVectorForm* form = w->VectorForm;
  TBody* greenBody = f.wizard->CadObject->BodyList[1];
  const TVector3 rho{0.02, 0.01, 0.0};
  for (int32_t tag : {2, 1})
    for (auto& v : CreateElementVectorVariables(greenBody, rho, tag, nullptr)) form->AddVectorFromDrop(v.get(), true);
  // the body's forces from its menu
  const Blob ball = Find(GrabOf(w), kGreen);
  ASSERT_GT(ball.count, 20);
  Hover(w->PaintBox, ball.centre);
  QTest::mouseClick(w->PaintBox, Qt::RightButton, {}, ball.centre);
  QApplication::processEvents();
  QAction* allForces = w->findChild<QAction*>("miAllForces");
  ASSERT_NE(allForces, nullptr);
  allForces->trigger();
  if (w->PopupMenu) w->PopupMenu->close();
  ASSERT_EQ(form->Count(), 3);
  TAnimationVector& velocity = *form->Item(0);
  TAnimationVector& path = *form->Item(1);
  TAnimationVector& forces = *form->Item(2);
  ASSERT_EQ(velocity.fvType, vtVector);
  ASSERT_EQ(path.fvType, vtTrajectory);
  ASSERT_EQ(forces.fvType, vtSetOfVectors);
  // the weight of the 2 kg ball drawn a fifth of a metre long
  form->VectorScaleFrm[5]->setValue(2.0 * 9.81 * 5.0);
  ChooseFromViewMenu(w, "miLeft");
  QListWidget* list = form->lvVectors;
  ASSERT_TRUE(list->isVisible());
  // the rows' tips
  auto tipOf = [&](int row) {
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QHelpEvent e(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &e);
    return QToolTip::text().toStdString();
  };
  EXPECT_EQ(tipOf(0), velocity.GetCaption() + " - Vector");
  EXPECT_EQ(tipOf(1), path.GetCaption() + " - Trajectory");
  EXPECT_EQ(tipOf(2), forces.GetCaption());
  QToolTip::hideText();
  bool checked = false;
  WhenTrue([&] { return f.wizard->PauseMode && f.wizard->OutOfSimulation; }, [&] {
    checked = true;
    struct TStop {
      TCadWizardForm& wizard;
      ~TStop() { QTest::mouseClick(wizard.findChild<QToolButton*>("tbtnStop"), Qt::LeftButton); }
    } stop{*f.wizard};
    auto only = [&](int shown) {
      for (int i = 0; i < form->Count(); ++i)
        list->item(i)->setCheckState(i == shown ? Qt::Checked : Qt::Unchecked);
      return GrabOf(w);
    };
    auto panel = [&](int i) { return w->StatusPanel[i]->text().toStdString(); };
    const QImage bare = only(-1);
    const Blob green = Find(bare, kGreen), blue = Find(bare, kBlue);
    ASSERT_GT(green.count, 20);
    ASSERT_GT(blue.count, 20);
    auto pixel = [&](const TVector3& p) {
      return PixelOf(p, RunOrigin(1, 2), green.centre, RunOrigin(1, 3), blue.centre).toPoint();
    };
    // the velocity arrow, on its axis where it is off the ball
    TSimCustomBody* body = OwnRunData().State.GeneralSubsystem(1)->ArrayOfBody.GetItem(2);
    TMatrix3 a;
    Mat3Transpose(body->Ai0Body(), a);
    const TVector3 v = v3::Add(body->Vi0Body(), v3::Cross(body->Omi0Body(), v3::Mul(a, rho)));
    const TVector3 from = RunPoint(1, 2, rho);
    const QImage arrowFrame = only(0);
    ASSERT_GT(DifferingPixels(bare, arrowFrame).size(), 20u);
    const QPoint onArrow = pixel(v3::Add(from, v3::Scaled(v, 0.75 / w->VectorScales.ScaleV)));
    ASSERT_GT(PixelDistance(onArrow, green.centre), 20.0);
    Hover(w->PaintBox, onArrow);
    EXPECT_EQ(panel(1), "Vector: " + velocity.GetCaption());
    TVector3 shown{};
    double m = 0.0;
    ASSERT_TRUE(StatusVector(panel(0), shown, m)) << panel(0);
    EXPECT_NE(panel(0).find("); m="), std::string::npos) << panel(0);
    ExpectThreeDigits(shown, v);
    EXPECT_NEAR(m, Vec3Length(v), 5e-3 * Vec3Length(v));
    EXPECT_EQ(w->PaintBox->CursorNumber, 1001);
    // the ball, then empty space with the keys of the view's operations
    Hover(w->PaintBox, green.centre);
    EXPECT_EQ(w->PaintBox->CursorNumber, 1000);
    const struct {
      Qt::KeyboardModifiers keys;
      int32_t cursor;
    } empty[] = {{Qt::NoModifier, 1010}, {Qt::ControlModifier, 1009}, {Qt::ShiftModifier, 1011},
                 {Qt::ControlModifier | Qt::ShiftModifier, 1010}, {Qt::ShiftModifier | Qt::AltModifier, 1012}};
    int x = 3;
    for (const auto& c : empty) {
      HoverWith(w->PaintBox, QPoint(x++, 3), c.keys);
      EXPECT_EQ(w->PaintBox->CursorNumber, c.cursor) << int(c.keys);
      EXPECT_EQ(panel(1), "");
    }
    // the weight's arrow below the ball's centre of mass
    only(2);
    Hover(w->PaintBox, pixel(RunPoint(1, 2, {0.3, -0.15, 0.0})));
    const TFixedVector* weight = nullptr;
    for (const TFixedVector& fv : forces.ListOfVectors)
      if (Vec3Length(v3::Sub(fv.Vector, {0.0, -2.0 * 9.81, 0.0})) < 1e-6) weight = &fv;
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(panel(1), "Vector: \"" + forces.GetCaption() + "\" " + weight->Name);
    ASSERT_TRUE(StatusVector(panel(0), shown, m)) << panel(0);
    EXPECT_NE(panel(0).find(") m="), std::string::npos) << panel(0);
    ExpectThreeDigits(shown, {0.0, -2.0 * 9.81, 0.0});
    EXPECT_EQ(w->PaintBox->CursorNumber, 1001);
    // a double click on the arrow opens the editor of the whole set
    std::string setTitle;
    uint setColour = 0;
    OnNextModal([&](QWidget* d) {
      setTitle = d->windowTitle().toStdString();
      if (auto* colour = d->findChild<QComboBox*>("ColorComboBox")) setColour = colour->currentData().toUInt();
      if (auto* dialog = qobject_cast<QDialog*>(d)) dialog->reject();
    });
    QTest::mouseDClick(w->PaintBox, Qt::LeftButton, {}, pixel(RunPoint(1, 2, {0.3, -0.15, 0.0})));
    QApplication::processEvents();
    // the set's dialog: a vector's caption, the set's colour
    EXPECT_EQ(setTitle, GetResText(142));
    EXPECT_EQ(setColour, forces.fColor);
    // the path, where it is farthest from the ball
    const QImage pathFrame = only(1);
    const std::vector<QPoint> line = DifferingPixels(bare, pathFrame);
    ASSERT_GT(line.size(), 20u);
    QPoint onLine = line[0];
    for (const QPoint& p : line)
      if (PixelDistance(p, green.centre) > PixelDistance(onLine, green.centre)) onLine = p;
    Hover(w->PaintBox, onLine);
    EXPECT_EQ(panel(1), "Trajectory: " + path.GetCaption());
    EXPECT_EQ(panel(0), "");
    EXPECT_EQ(w->PaintBox->CursorNumber, 1002);
    // the double click on the arrow: its editor, a yellow arrow after OK
    constexpr TColor kYellow = 0x00FFFF;
    EXPECT_LT(Find(only(0), kYellow, 60).count, 5);
    bool edited = false;
    OnNextModal([&](QWidget* d) {
      EXPECT_EQ(d->objectName(), "TVectorParamForm");
      EXPECT_EQ(d->windowTitle().toStdString(), GetResText(142));
      // a vector has no length: the trajectory's edit stays hidden
      auto* length = d->findChild<QSpinBox*>("edPointNumber");
      ASSERT_NE(length, nullptr);
      EXPECT_FALSE(length->isVisible());
      auto* colour = d->findChild<QComboBox*>("ColorComboBox");
      ASSERT_NE(colour, nullptr);
      // the standard colours, the arrow's own chosen; the keys walk to yellow
      ASSERT_EQ(colour->count(), 16);
      const int yellow = colour->findData(QVariant::fromValue<uint>(kYellow));
      ASSERT_GE(yellow, 0);
      colour->setFocus();
      while (colour->currentIndex() < yellow) QTest::keyClick(colour, Qt::Key_Down);
      while (colour->currentIndex() > yellow) QTest::keyClick(colour, Qt::Key_Up);
      edited = colour->currentIndex() == yellow;
      QTest::mouseClick(d->findChild<QPushButton*>("ButtonOk"), Qt::LeftButton);
    });
    QTest::mouseDClick(w->PaintBox, Qt::LeftButton, {}, onArrow);
    QApplication::processEvents();
    EXPECT_TRUE(edited);
    EXPECT_EQ(velocity.fColor, kYellow);
    // the row's image takes the colour
    const QImage image = list->item(0)->icon().pixmap(16, 16).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(Near(image.pixel(image.width() / 2, image.height() / 2), kYellow, 0));
    EXPECT_GT(Find(GrabOf(w), kYellow, 60).count, 10);
    // the list's menu: the selected row's vector edited, then all deleted
    auto openMenu = [&] {
      const QPoint at = list->visualItemRect(list->item(0)).center();
      QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
      QApplication::sendEvent(list->viewport(), &menu);
      QApplication::processEvents();
      EXPECT_TRUE(w->PopupMenuVectors->isVisible());
    };
    list->clearSelection();
    openMenu();
    EXPECT_FALSE(w->miEdit->isEnabled());
    EXPECT_TRUE(w->miDelAll->isEnabled());
    w->PopupMenuVectors->close();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    openMenu();
    ASSERT_TRUE(w->miEdit->isEnabled());
    std::string title;
    int length = -1;
    OnNextModal([&](QWidget* d) {
      title = d->windowTitle().toStdString();
      if (auto* points = d->findChild<QSpinBox*>("edPointNumber"); points && points->isVisible()) length = points->value();
      if (auto* dialog = qobject_cast<QDialog*>(d)) dialog->reject();
    });
    w->miEdit->trigger();
    w->PopupMenuVectors->close();
    QApplication::processEvents();
    // the trajectory's dialog, with its length: a new trajectory keeps 1000 points
    EXPECT_EQ(title, GetResText(143));
    EXPECT_EQ(length, path.fMaxTrgPointCount);
    EXPECT_EQ(length, 1000);
    openMenu();
    w->miDelAll->trigger();
    w->PopupMenuVectors->close();
    EXPECT_EQ(form->Count(), 0);
    EXPECT_EQ(list->count(), 0);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), list->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(list->viewport(), &menu);
    QApplication::processEvents();
    EXPECT_FALSE(w->miDelAll->isEnabled());
    EXPECT_FALSE(w->miEdit->isEnabled());
    w->PopupMenuVectors->close();
  });
  QTest::mouseClick(f.wizard->findChild<QToolButton*>("tbtnRun"), Qt::LeftButton);
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

// The scale dialog of a trajectory window's menu: a velocity scale typed in
// and its slider moved to 10 (five times the typed value) reach the vector
// after Apply; a doubled arrow shape that is cancelled leaves the window's
// scales as they were.
// The sliders of the scale dialog multiply the base value of their scale
// (1 + (s/5)^2 up, its inverse down), the shape's track bar the three shape
// values (1 + t/5 up, 1 / (1 - t/5) down); Enter in an edit makes its value
// the slider's base and recentres the slider.
TEST(CadViews, TheScaleDialogsSlidersMultiplyTheirBaseValues) {
  TVectorScales record;
  TVectorScaleFrm d;
  d.SetVectorScales(&record);
  const TVectorScales base = record;
  const struct {
    int position;
    double factor;
  } sliders[] = {{10, 5.0}, {-10, 0.2}, {50, 101.0}, {0, 1.0}};
  for (const auto& c : sliders) {
    d.findChild<QSlider*>("sliderV")->setValue(c.position);
    EXPECT_NEAR(d.findChild<QDoubleSpinBox*>("edV")->value(), base.ScaleV * c.factor, 1e-9) << c.position;
    EXPECT_NEAR(record.ScaleV, base.ScaleV * c.factor, 1e-9) << c.position;
  }
  const struct {
    int position;
    double factor;
  } shapes[] = {{5, 2.0}, {-5, 0.5}};
  for (const auto& c : shapes) {
    d.TrackBarArrow->setValue(c.position);
    EXPECT_NEAR(record.ArrowLength, base.ArrowLength * c.factor, 1e-4) << c.position;
    EXPECT_NEAR(record.ArrowRad, base.ArrowRad * c.factor, 1e-4) << c.position;
    EXPECT_NEAR(record.VectorRad, base.VectorRad * c.factor, 1e-4) << c.position;
  }
  // Enter in the rotation scale: a new base, its slider in the middle again
  auto* slider = d.findChild<QSlider*>("RxSlider3");
  slider->setValue(10);
  QLineEdit* text = d.findChild<QDoubleSpinBox*>("edAngle")->findChild<QLineEdit*>();
  text->selectAll();
  QTest::keyClicks(text, "0.3");
  QTest::keyClick(text, Qt::Key_Return);
  EXPECT_EQ(slider->value(), 0);
  EXPECT_NEAR(d.hVectorScales.ScaleAng, 0.3, 1e-12);
  EXPECT_NEAR(record.ScaleAng, 0.3, 1e-12);
  slider->setValue(-10);
  EXPECT_NEAR(record.ScaleAng, 0.06, 1e-12);
}

TEST(CadViews, TheScaleDialogOfATrajectoryWindowSetsTheScalesOfItsVectors) {
  ShownFourBar f;
  ASSERT_NE(f.view, nullptr) << "the window has no GL view";
  TIntTrajectoryWindow* w = OpenTrajectoryWindow(*f.wizard);
  ASSERT_NE(w, nullptr);
  TCadVectorForm* form = w->VectorForm;
  for (auto& v : CreateElementVectorVariables(f.wizard->CadObject->BodyList[1], {0.0, 0.0, 0.0}, 2, nullptr))
    form->AddVectorFromDrop(v.get(), true);
  ASSERT_EQ(form->Count(), 1);
  const TVectorScales before = w->VectorScales;
  auto openScales = [&](std::function<void(TVectorScaleFrm*)> act) {
    QTest::mouseClick(w->PaintBox, Qt::RightButton, {}, QPoint(3, 3));
    QApplication::processEvents();
    ASSERT_NE(w->miScale, nullptr);
    EXPECT_TRUE(w->miScale->isVisible());
    bool acted = false;
    OnNextModal([&](QWidget* d) {
      auto* dialog = dynamic_cast<TVectorScaleFrm*>(d);
      ASSERT_NE(dialog, nullptr);
      acted = true;
      act(dialog);
    });
    w->miScale->trigger();
    if (w->PopupMenu) w->PopupMenu->close();
    QApplication::processEvents();
    EXPECT_TRUE(acted);
  };
  openScales([&](TVectorScaleFrm* d) {
    auto* edV = d->findChild<QDoubleSpinBox*>("edV");
    ASSERT_NE(edV, nullptr);
    EXPECT_EQ(edV->value(), before.ScaleV);
    QLineEdit* text = edV->findChild<QLineEdit*>();
    text->selectAll();
    QTest::keyClicks(text, "2");
    QTest::keyClick(text, Qt::Key_Return);
    d->findChild<QSlider*>("sliderV")->setValue(10);
    EXPECT_NEAR(edV->value(), 10.0, 1e-9);
    // the window's record follows at once, the vector after Apply
    EXPECT_NEAR(w->VectorScales.ScaleV, 10.0, 1e-9);
    EXPECT_EQ(form->Item(0)->Vector.cScale, before.ScaleV);
    QTest::mouseClick(d->findChild<QPushButton*>("btnAccept"), Qt::LeftButton);
  });
  EXPECT_NEAR(form->Item(0)->Vector.cScale, 10.0, 1e-9);
  EXPECT_NEAR(form->VectorScaleFrm[0]->value(), 10.0, 1e-6);
  const TVectorScales applied = w->VectorScales;
  openScales([&](TVectorScaleFrm* d) {
    d->findChild<QSlider*>("TrackBarArrow")->setValue(5);
    EXPECT_NEAR(d->findChild<QDoubleSpinBox*>("seArrowLength")->value(), 2 * applied.ArrowLength, 1e-4);
    EXPECT_NEAR(w->VectorScales.VectorRad, 2 * applied.VectorRad, 1e-4);
    QTest::mouseClick(d->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  });
  EXPECT_EQ(w->VectorScales, applied);
  EXPECT_NEAR(form->Item(0)->Vector.cScale, 10.0, 1e-9);
}

}  // namespace
}  // namespace qw::test
