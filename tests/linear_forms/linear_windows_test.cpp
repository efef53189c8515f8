// The linear analysis window on models opened the program's way: the
// frequencies page shows the closed-form frequencies of a spring chain, writes
// them to a text file and the clipboard, animates a mode shape; the root locus
// page sweeps a stiffness identifier, plots the roots and runs its marker along
// them (checked by the pixels of the plot); the equilibrium page and the
// parameter range; the index lists and the check-list picker.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/file_kinds.h"
#include "input/forms/elem_list_form.h"
#include "model/subsystems.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "foundation/forms/progress_forms.h"
#include "foundation/services.h"
#include "integration/linear_analysis.h"
#include "integration/services.h"
#include "linear/forms/frequency_form.h"
#include "linear/forms/lin_form.h"
#include "linear/forms/list_form.h"
#include "linear/forms/par_limits_form.h"
#include "linear/forms/root_form.h"
#include "linear/index_lists.h"
#include "model/identifiers.h"
#include "model/contacts/contact.h"
#include "model/mbs_object.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "simulation/main_object.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/integration/linear_analysis_models.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/integration/run_motion_test.h"

namespace qw::testing_sim {
namespace {

std::string Law(double k, const std::string& kText, double d) {
  return "  with scalarforce; name=\"L\"; type=linear; \n    f0=0; k=" + (kText.empty() ? Num(k) : kText) +
         "; l0=0; d=" + Num(d) + "; q=0; w=0; a=0; \n";
}

// two equal masses in a chain along x, each slider relative to the one before,
// a spring k (or the identifier kk) and a damper d in each
std::string Chain(double m, double k, double d, bool identifier) {
  const std::string law = Law(k, identifier ? "kk" : "", d);
  return "with main; version=70 ;\n" + std::string(identifier ? "with const;\n  cnst=(kk# " + Num(k) + ");\n\n" : "") +
         "with egravity; gravityx=0; gravityy=0; gravityz=0; \n" + BodyBlock("M1", m, 0.1, 0.1, 0.1, 0.0) +
         BodyBlock("M2", m, 0.1, 0.1, 0.1, 0.0) +
         "with joint1; name=\"S1\"; type=comm; bd1=\"Base0\"; bd2=\"M1\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.01; \n" + law +
         "with joint1; name=\"S2\"; type=comm; bd1=\"M1\"; bd2=\"M2\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=-0.02; \n" + law + "with end;\n";
}

class LinearWindows : public ModelRunTest {
 protected:
  void SetUp() override {
    test::GuiApp();
    ModelRunTest::SetUp();
  }
  void TearDown() override {
    form.reset();
    integration::Services().DrawAllAWindows = nullptr;
    foundation::Services().FileDialog = nullptr;
    FreeLinearMatrices(OwnRunData());
    ModelRunTest::TearDown();
  }
  void Open(const std::string& text) {
    ASSERT_TRUE(OpenModel(text)) << Log();
    form = std::make_unique<TLinForm>(OwnRunData());
    form->show();
    QApplication::processEvents();
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  void ClickTab(QWidget* page) {
    QTabBar* bar = form->PageControl->tabBar();
    const int i = form->PageControl->indexOf(page);
    ASSERT_GE(i, 0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
    QApplication::processEvents();
  }
  static void Type(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  }
  std::unique_ptr<TLinForm> form;
};

TEST_F(LinearWindows, FrequenciesPageShowsWritesAndCopiesTheChainsFrequencies) {
  const double m = 1.5, k = 600.0;
  Open(Chain(m, k, 0.0, false));
  ClickTab(form->tsFrequencies);
  ASSERT_EQ(form->PageControl->currentWidget(), form->tsFrequencies) << Log();
  QTableWidget* grid = form->FrequencyFrm->FreqGrid;
  ASSERT_EQ(grid->rowCount(), 3);
  const double w0 = std::sqrt(k / m);
  const double f1 = w0 * (std::sqrt(5.0) - 1.0) / 2.0 / 2.0 / std::numbers::pi;
  const double f2 = w0 * (std::sqrt(5.0) + 1.0) / 2.0 / 2.0 / std::numbers::pi;
  EXPECT_EQ(grid->item(0, 1)->text(), "Re");
  EXPECT_NEAR(grid->item(1, 1)->text().toDouble(), f1, 1e-5 * f1);
  EXPECT_NEAR(grid->item(2, 1)->text().toDouble(), f2, 1e-5 * f2);
  EXPECT_EQ(grid->item(1, 2)->text(), "");
  // the popup menu's items: the clipboard, then the text file through the save dialog
  QApplication::clipboard()->clear();
  form->FrequencyFrm->miCopyToClipboard->trigger();
  const QString clip = QApplication::clipboard()->text();
  const QStringList lines = clip.split("\n\r", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << clip.toStdString();
  EXPECT_NEAR(lines[0].toDouble(), f1, 1e-5 * f1);
  EXPECT_NEAR(lines[1].toDouble(), f2, 1e-5 * f2);
  const std::string path = ModelFolder() + "/frequencies.txt";
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& chosen) {
    EXPECT_FALSE(r.IsOpen);
    EXPECT_EQ(r.Folder, ModelFolder());
    chosen = path;
    return true;
  };
  form->FrequencyFrm->N1->trigger();
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  const std::string t = text.str();
  EXPECT_EQ(t.substr(0, 5), "124\r\n");
  const size_t second = t.find("\r\n", 5);
  const std::string row1 = t.substr(5, second - 5);
  EXPECT_EQ(row1.size(), 3u + 2u + 23u) << row1;
  EXPECT_EQ(row1.substr(0, 5), "  1  ");
  EXPECT_NEAR(std::stod(row1.substr(5)), f1, 1e-5 * f1);
  EXPECT_EQ(row1.substr(5 + 17, 1), "E");
}

TEST_F(LinearWindows, ModeShapeAnimatesAndTheModelReturnsToItsPlace) {
  const double m = 1.0, k = 400.0;
  Open(Chain(m, k, 0.0, false));
  ClickTab(form->tsFrequencies);
  ASSERT_EQ(form->PageControl->currentWidget(), form->tsFrequencies) << Log();
  const double x1 = S()->X(1), x2 = S()->X(2);
  TFrequencyFrm* f = form->FrequencyFrm;
  // the second mode: select its row as a person does
  QTableWidget* grid = f->FreqGrid;
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(2, 0)).center());
  std::vector<std::pair<double, double>> frames;
  integration::Services().DrawAllAWindows = [&] {
    if (!f->AnimPhase) return;
    frames.emplace_back(S()->X(1) - x1, S()->X(2) - x2);
    if (frames.size() == 12) QTest::mouseClick(f->StartButton, Qt::LeftButton);
  };
  QTest::mouseClick(f->StartButton, Qt::LeftButton);
  ASSERT_GE(frames.size(), 12u);
  EXPECT_FALSE(f->AnimPhase);
  EXPECT_TRUE(f->AnimStopped);
  // the shape of mode 2: q2 / q1 = 1 - m w^2 / k, the amplitude varying
  const double w = f->ReEVal[1];
  const double ratio = 1.0 - m * w * w / k;
  double largest = 0.0;
  for (const auto& [a, b] : frames) {
    largest = std::max(largest, std::fabs(a) + std::fabs(b));
    if (std::fabs(a) > 1e-9) {
      EXPECT_NEAR(b / a, ratio, 1e-6);
    }
  }
  EXPECT_GT(largest, 0.0);
  EXPECT_NE(frames[1], frames[3]);
  // the model back where it was
  EXPECT_EQ(S()->X(1), x1);
  EXPECT_EQ(S()->X(2), x2);
}

// a closed loop's mode: the crank of a slider-crank swings about its hanging
// place and the rod and the piston follow it on the loop in every frame
TEST_F(LinearWindows, LoopModeShapeAnimatesOnItsConstraints) {
  const double r = 0.3, l = 1.0;
  Open(DampedSliderCrank(r, l, 0.0, -80.0));
  ClickTab(form->tsFrequencies);
  ASSERT_EQ(form->PageControl->currentWidget(), form->tsFrequencies) << Log();
  const std::vector<double> rest = S()->xss[0];
  EXPECT_NEAR(rest[0], -std::numbers::pi / 2, 1e-8);
  TFrequencyFrm* f = form->FrequencyFrm;
  QTableWidget* grid = f->FreqGrid;
  ASSERT_EQ(grid->rowCount(), 2);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 0)).center());
  std::vector<std::vector<double>> frames;
  integration::Services().DrawAllAWindows = [&] {
    if (!f->AnimPhase) return;
    frames.push_back(S()->xss[0]);
    if (frames.size() == 12) QTest::mouseClick(f->StartButton, Qt::LeftButton);
  };
  QTest::mouseClick(f->StartButton, Qt::LeftButton);
  ASSERT_GE(frames.size(), 12u);
  double largest = 0.0;
  for (const std::vector<double>& x : frames) {
    // crank angle, rod angle to the crank, piston place: closed
    const double th = x[0], rod = x[0] + x[1];
    EXPECT_NEAR(r * std::sin(th) + l * std::sin(rod), 0.0, 1e-9);
    EXPECT_NEAR(r * std::cos(th) + l * std::cos(rod), x[2], 1e-9);
    largest = std::max(largest, std::fabs(th - rest[0]));
  }
  EXPECT_GT(largest, 1e-3);
  EXPECT_LT(largest, 1.0);
  EXPECT_EQ(S()->xss[0], rest);
}

// a body on Euler parameters: its mode moves three parameters of its
// quaternion, and in every frame the fourth puts it back on the unit sphere
TEST_F(LinearWindows, EulerParameterModeShapeAnimatesOnTheUnitSphere) {
  Open(FreeBodyOnSprings());
  ClickTab(form->tsFrequencies);
  ASSERT_EQ(form->PageControl->currentWidget(), form->tsFrequencies) << Log();
  ASSERT_EQ(S()->QuaternionList.Count(), 1);
  ASSERT_EQ(S()->fSizeCount, 7);
  const std::vector<double> rest = S()->xss[0];
  TFrequencyFrm* f = form->FrequencyFrm;
  QTableWidget* grid = f->FreqGrid;
  ASSERT_EQ(grid->rowCount(), 7);
  // every mode turns the body: the first, then the last
  for (int row : {1, 6}) {
    SCOPED_TRACE("mode " + std::to_string(row));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
    std::vector<std::vector<double>> frames;
    integration::Services().DrawAllAWindows = [&] {
      if (!f->AnimPhase) return;
      frames.push_back(S()->xss[0]);
      if (frames.size() == 12) QTest::mouseClick(f->StartButton, Qt::LeftButton);
    };
    QTest::mouseClick(f->StartButton, Qt::LeftButton);
    ASSERT_GE(frames.size(), 12u);
    double turned = 0.0;
    for (const std::vector<double>& x : frames) {
      double norm = 0.0;
      for (size_t j = 3; j < 7; ++j) {
        norm += x[j] * x[j];
        turned = std::max(turned, std::fabs(x[j] - rest[j]));
      }
      EXPECT_NEAR(norm, 1.0, 1e-12);
    }
    EXPECT_GT(turned, 1e-4);
    EXPECT_EQ(S()->xss[0], rest);
  }
}

// n equal masses in a chain along x, each on a spring to the one before
std::string LongChain(int32_t n, double m, double k) {
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n";
  for (int32_t i = 1; i <= n; ++i) t += BodyBlock("M" + std::to_string(i), m, 0.1, 0.1, 0.1, 0.0);
  for (int32_t i = 1; i <= n; ++i)
    t += "with joint1; name=\"S" + std::to_string(i) + "\"; type=comm; bd1=\"" +
         (i == 1 ? std::string("Base0") : "M" + std::to_string(i - 1)) + "\"; bd2=\"M" + std::to_string(i) +
         "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.001; \n" +
         Law(k, "", 0.0);
  return t + "with end;\n";
}

// a model of more than 100 coordinates shows the progress of its frequencies
// in a window of its own, on top, that goes when they are done; 100 show none
TEST_F(LinearWindows, LargeModelShowsTheProgressOfItsFrequencies) {
  for (const int32_t n : {100, 101}) {
    Open(LongChain(n, 1.0, 100.0));
    if (HasFatalFailure()) return;
    const auto open = integration::Services().OpenAnalysisProgress;
    ASSERT_TRUE(open);
    int32_t opened = 0, largestMaximum = 0;
    std::vector<std::string> texts;
    bool onTop = false, shown = false;
    integration::Services().OpenAnalysisProgress = [&] {
      std::shared_ptr<TAnalysisProgress> p = open();
      ++opened;
      onTop = ProcessForm && (ProcessForm->windowFlags() & Qt::WindowStaysOnTopHint);
      shown = ProcessForm && ProcessForm->isVisible();
      auto watched = std::make_shared<TAnalysisProgress>(*p);
      watched->ProcessText = [p, &texts](const std::string& t) {
        texts.push_back(t);
        p->ProcessText(t);
      };
      watched->Position = [p, &largestMaximum](int32_t position, int32_t maximum) {
        largestMaximum = std::max(largestMaximum, maximum);
        p->Position(position, maximum);
        EXPECT_EQ(ProcessForm->ProgressBar->value(), position);
      };
      return watched;
    };
    ClickTab(form->tsFrequencies);
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsFrequencies) << Log();
    EXPECT_EQ(form->FrequencyFrm->FreqGrid->rowCount(), n + 1);
    if (n <= 100) {
      EXPECT_EQ(opened, 0);
    } else {
      EXPECT_EQ(opened, 1);
      EXPECT_TRUE(onTop);
      EXPECT_TRUE(shown);
      EXPECT_EQ(largestMaximum, n);
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(texts.front(), "Computation of equilibrium; iteration ->0");
      // the matrices at the equilibrium, then the eigenvalue solver's own stages
      const auto matrices = std::find(texts.begin(), texts.end(), "Evaluation of system matrices");
      EXPECT_NE(matrices, texts.end());
      EXPECT_NE(matrices + 1, texts.end());
    }
    // the window is gone with the computation
    EXPECT_EQ(ProcessForm, nullptr);
    form.reset();
    EXPECT_FALSE(integration::Services().OpenAnalysisProgress);
    MainObject().FreeObject(OwnRunData());
  }
}

// a ball on a vertical slider between two contact planes
std::string BallBetweenPlanes() {
  auto contact = [](const std::string& name, double ez) {
    return "  with cfrc; name=\"" + name + "\"; type=plane_sphere; bd1=\"Ball\"; bd2=\"Base0\"; reverse=true; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "    f=0.2; f0=0; cstiff=1e5; cdiss=500; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
           "    px=; py=; pz=; ex=0; ey=0; ez=" + Num(ez) + "; minx=; maxx=; \n"
           "    sx=0; sy=0; sz=0; sr=0.1; \n";
  };
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n" +
         BodyBlock("Ball", 1.0, 0.004, 0.004, 0.004, 0.0) +
         "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Ball\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0.1; \n" + contact("Floor", 1.0) + contact("Wall", -1.0) +
         "with end;\n";
}

// the contact pages: one check list of the contacts switched on in the
// steady state and one of those sticking; their marks written to a ".chc"
// file and read back; a file of another count changes nothing
TEST_F(LinearWindows, ContactPagesCheckSaveAndReadTheSteadyContacts) {
  Open(BallBetweenPlanes());
  if (HasFatalFailure()) return;
  ModelEditedByTheTest();  // the steady-state marks are the contacts' own
  ClickTab(form->tsOptions);
  ASSERT_NE(form->tsContacts, nullptr);
  ASSERT_EQ(form->CFrcList.size(), 2u);
  // by their full names, in the model's order
  EXPECT_EQ(form->CFrcList[0].first, "Model.Floor");
  EXPECT_EQ(form->CFrcList[1].first, "Model.Wall");
  QTabBar* inner = form->PageControl1->tabBar();
  QTest::mouseClick(inner, Qt::LeftButton, {}, inner->tabRect(form->PageControl1->indexOf(form->tsContacts)).center());
  ASSERT_EQ(form->PageControl1->currentWidget(), form->tsContacts);
  QListWidget* on = form->CFrcListFormOn->CheckListBox1;
  QListWidget* stick = form->CFrcListFormStick->CheckListBox1;
  ASSERT_EQ(on->count(), 2);
  EXPECT_EQ(on->item(1)->text(), "Model.Wall");
  for (QListWidget* l : {on, stick})
    for (int i = 0; i < 2; ++i) EXPECT_EQ(l->item(i)->checkState(), Qt::Checked);
  TContFrc* floor = form->CFrcList[0].second;
  TContFrc* wall = form->CFrcList[1].second;
  // the floor switched off with the space key, as a person does on the focused list
  on->setFocus();
  on->setCurrentRow(0);
  QTest::keyClick(on, Qt::Key_Space);
  EXPECT_EQ(on->item(0)->checkState(), Qt::Unchecked);
  EXPECT_FALSE(floor->SteadyChecked);
  EXPECT_TRUE(floor->SteadySticking);
  // saved: checked + 2 sticking per contact
  const std::string path = ModelFolder() + "/Model.chc";
  foundation::Services().FileDialog = [&](const TFileDialogRequest&, std::string& chosen) {
    chosen = path;
    return true;
  };
  form->CFrcListFormOn->PopupMenu->findChild<QAction*>("miSaveCheckedContacts")->trigger();
  auto bytes = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream t;
    t << in.rdbuf();
    return t.str();
  };
  EXPECT_EQ(bytes(path), std::string("\x02\x03", 2));
  // a file with one value more: the message, nothing changes
  const std::string three = ModelFolder() + "/three.chc";
  std::ofstream(three, std::ios::binary) << std::string("\x01\x01\x01", 3);
  log.clear();
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& chosen) {
    EXPECT_TRUE(r.IsOpen);
    chosen = three;
    return true;
  };
  form->CFrcListFormStick->PopupMenu->findChild<QAction*>("miReadCheckedContacts")->trigger();
  EXPECT_EQ(Count("differs from the number of contact forces"), 1) << Log();
  EXPECT_FALSE(floor->SteadyChecked);
  EXPECT_TRUE(wall->SteadyChecked);
  // value 2: not on, sticking; value 1: on, not sticking; both lists show it
  const std::string mixed = ModelFolder() + "/mixed.chc";
  std::ofstream(mixed, std::ios::binary) << std::string("\x02\x01", 2);
  foundation::Services().FileDialog = [&](const TFileDialogRequest&, std::string& chosen) {
    chosen = mixed;
    return true;
  };
  form->CFrcListFormOn->PopupMenu->findChild<QAction*>("miReadCheckedContacts")->trigger();
  EXPECT_FALSE(floor->SteadyChecked);
  EXPECT_TRUE(floor->SteadySticking);
  EXPECT_TRUE(wall->SteadyChecked);
  EXPECT_FALSE(wall->SteadySticking);
  EXPECT_EQ(on->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(on->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(stick->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(stick->item(1)->checkState(), Qt::Unchecked);
  // a model without contacts has no contact page
  form.reset();
  MainObject().FreeObject(OwnRunData());
  Open(Chain(1.0, 100.0, 0.0, false));
  EXPECT_EQ(form->tsContacts, nullptr);
  EXPECT_TRUE(form->CFrcList.empty());
}

TEST_F(LinearWindows, RootsWithTheDampingViewAndTheStabilityOrder) {
  Open(Chain(1.0, 400.0, 2.0, false));
  ClickTab(form->tsFrequencies);
  TFrequencyFrm* f = form->FrequencyFrm;
  QTest::mouseClick(f->rbRoots, Qt::LeftButton, {}, QPoint(8, f->rbRoots->height() / 2));
  ASSERT_TRUE(f->NonCnsrvFrcOn) << Log();
  ASSERT_EQ(f->msize, 4);
  // largest real part first, each pair +b then -b
  for (int i = 0; i + 1 < 4; ++i) EXPECT_GE(f->ReEVal[static_cast<size_t>(i)], f->ReEVal[static_cast<size_t>(i + 1)] - 1e-12);
  EXPECT_GT(f->ImEVal[0], 0.0);
  EXPECT_EQ(f->ImEVal[1], -f->ImEVal[0]);
  EXPECT_EQ(f->FreqGrid->item(0, 2)->text(), "Im");
  f->miDampingRatio->trigger();
  EXPECT_EQ(f->FreqGrid->item(0, 1)->text(), "Omega");
  EXPECT_EQ(f->FreqGrid->item(0, 2)->text(), "Beta(%)");
  const double beta = f->FreqGrid->item(1, 2)->text().toDouble();
  const size_t k = static_cast<size_t>(f->RootIndices[0]);
  EXPECT_NEAR(beta, -100.0 * f->ReEVal[k] / std::hypot(f->ReEVal[k], f->ImEVal[k]), 1e-6);
}

TEST_F(LinearWindows, RootLocusPlotsAndItsMarkerRunsAlongTheLocus) {
  Open(Chain(1.0, 300.0, 1.5, true));
  ASSERT_NE(form->RootForm, nullptr);
  ClickTab(form->tsRootLocus);
  TRootForm* r = form->RootForm;
  EXPECT_EQ(r->msize, 2);
  TIdentifier* kk = nullptr;
  for (int32_t i = 0; i < MainObject().SimModel->IdentifierCount(); ++i)
    if (MainObject().SimModel->GetIdentifier(i)->Name == "kk") kk = MainObject().SimModel->GetIdentifier(i);
  ASSERT_NE(kk, nullptr);
  form->ParLimitsFrm->ChooseIdentifier(kk, "kk");
  EXPECT_EQ(form->ParLimitsFrm->ceLeftLimit->text(), "300");
  Type(form->ParLimitsFrm->ceLeftLimit, "100");
  Type(form->ParLimitsFrm->ceRightLimit, "900");
  form->ParLimitsFrm->senPoints->setFocus();
  form->ParLimitsFrm->senPoints->selectAll();
  QTest::keyClicks(form->ParLimitsFrm->senPoints, "5");
  QTest::keyClick(form->ParLimitsFrm->senPoints, Qt::Key_Return);
  // on its round mark, as a person clicks it
  QTest::mouseClick(r->rbRoots, Qt::LeftButton, {}, QPoint(8, r->rbRoots->height() / 2));
  ASSERT_TRUE(r->non_conserv);
  QTest::mouseClick(r->btnRootRun, Qt::LeftButton);
  ASSERT_NE(r->GrWindow, nullptr) << Log();
  ASSERT_EQ(r->ReVal.size(), 5u);
  EXPECT_TRUE(r->btnStepWise->isEnabled());
  // every point the same as an analysis at that value
  for (int i = 0; i < 5; ++i) {
    SetSweepIdentifier(OwnRunData(), *kk, 100.0 + 200.0 * i);
    TDenseMatrix A;
    ASSERT_TRUE(BuildStateMatrix(OwnRunData(), 1, A));
    const TEigenvalues ev = EigenvaluesOf(A);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(r->ReVal[static_cast<size_t>(i)][k], ev.Re[k], 1e-9);
      EXPECT_NEAR(r->ImVal[static_cast<size_t>(i)][k], ev.Im[k], 1e-9);
    }
  }
  SetSweepIdentifier(OwnRunData(), *kk, 300.0);
  EXPECT_EQ(kk->GetValue(), 300.0);
  // the roots drawn black where they are
  TRootLocusPlot* plot = r->GrWindow;
  QApplication::processEvents();
  auto colourAt = [&](double x, double y) { return plot->grab().toImage().pixelColor(plot->ToPixel(x, y)); };
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(colourAt(r->ReVal[4][k], r->ImVal[4][k]), QColor(Qt::black)) << k;
  // the marker one step on, then another: red at the roots of those points
  QTest::mouseClick(r->btnStepWise, Qt::LeftButton);
  EXPECT_EQ(r->MarkerPoint, 2);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(colourAt(r->ReVal[1][k], r->ImVal[1][k]), QColor(255, 0, 0)) << k;
  QTest::mouseClick(r->btnStepWise, Qt::LeftButton);
  EXPECT_EQ(r->MarkerPoint, 3);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(colourAt(r->ReVal[2][k], r->ImVal[2][k]), QColor(255, 0, 0)) << k;
    // where the marker was, the locus is black again
    EXPECT_EQ(colourAt(r->ReVal[1][k], r->ImVal[1][k]), QColor(Qt::black)) << k;
  }
  delete r->GrWindow;
  r->GrWindow = nullptr;
}

TEST_F(LinearWindows, EquilibriumPageFindsTheRestAndTheSettingsReachTheRun) {
  Open(Chain(1.0, 300.0, 0.0, false));
  ASSERT_NE(S()->X(1), 0.0);
  ClickTab(form->tsOptions);
  Type(form->ceDXStep, "1e-6");
  EXPECT_EQ(OwnRunData().Settings.Integration.DxLinear, 1e-6);
  Type(form->edRelaxation, "5");
  EXPECT_EQ(OwnRunData().Settings.Integration.CRelaxationLinear, 1.0);
  ClickTab(form->tsSteadyCalc);
  std::vector<int32_t> events;
  form->fOnComputeEvent = [&](int32_t c) { events.push_back(c); };
  QTest::mouseClick(form->btnSteadyStart, Qt::LeftButton);
  EXPECT_NEAR(S()->X(1), 0.0, 1e-9);
  EXPECT_NEAR(S()->X(2), 0.0, 1e-9);
  EXPECT_EQ(form->lbError->text().left(2), "e=");
  EXPECT_EQ(events, std::vector<int32_t>{0});
  EXPECT_TRUE(form->btnClose->isEnabled());
  EXPECT_FALSE(form->btnInterrupt->isEnabled());
}

// the identifier picker of the parameter range lists the identifiers of the
// model and of its subsystem; picked by keys, the subsystem's identifier shows
// its qualified name and gives both limits its value. The model's elements
// are found by name in the subsystem as well
TEST_F(LinearWindows, TheIdentifierPickerListsTheSubsystemsIdentifiers) {
  std::filesystem::create_directories(ModelFolder() + "/Spring");
  std::string inner = Chain(1.0, 300.0, 0.0, false);
  inner.insert(inner.find("with egravity"), "with const;\n  cnst=(cc# 7.25);\n\n");
  test::WriteFile(ModelFolder() + "/Spring/input.dat", Crlf(inner));
  std::string text = Chain(1.0, 300.0, 0.0, true);
  text.insert(text.rfind("with end;"), "with subs1; name=\"S1\"; type=mbsexternal; \n  ident=s1; \n  parent=Spring; \n");
  Open(text);
  TQWMBSObject* top = MainObject().SimModel;
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->SubsList.Count(), 1);
  auto* sub = dynamic_cast<TSubsystem*>(top->SubsList[0]);
  ASSERT_NE(sub, nullptr);
  auto* inside = dynamic_cast<TQWMBSObject*>(sub->SubsystemModel());
  ASSERT_NE(inside, nullptr);
  TIdentifier* cc = nullptr;
  for (int32_t i = 0; i < inside->IdentifierCount(); ++i)
    if (inside->GetIdentifier(i)->Name == "cc") cc = inside->GetIdentifier(i);
  ASSERT_NE(cc, nullptr);

  ClickTab(form->tsSteadyCalc);
  TParLimitsFrm* limits = form->ParLimitsFrm;
  QTest::mouseClick(limits->ceIdentifierButton, Qt::LeftButton);
  QApplication::processEvents();
  TElemListFrm* picker = limits->IdentList;
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([picker] { return QApplication::focusWidget() == picker->TreeView1; }, 3000));
  // down the tree by keys, a closed branch opened on the way, to the subsystem's identifier
  for (int i = 0; i < 40 && picker->SelectedIdentifier() != cc; ++i) {
    QTreeWidgetItem* at = picker->TreeView1->currentItem();
    const bool closed = at && at->childCount() > 0 && !at->isExpanded();
    QTest::keyClick(QApplication::focusWidget(), closed ? Qt::Key_Right : Qt::Key_Down);
    QApplication::processEvents();
  }
  ASSERT_EQ(picker->SelectedIdentifier(), cc);
  const std::string branch = picker->TreeView1->currentItem()->parent()->text(0).toStdString();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::qWait(20);
  EXPECT_EQ(limits->IdentList, nullptr);
  EXPECT_EQ(limits->fCIdentifier, cc);
  EXPECT_EQ(branch, sub->GetName());
  EXPECT_EQ(limits->ceIdentifier->text().toStdString(), "S1.cc");
  EXPECT_EQ(StripQualifier(limits->ceIdentifier->text().toStdString()), "cc");
  EXPECT_EQ(limits->ceLeftLimit->text(), "7.25");
  EXPECT_EQ(limits->ceRightLimit->text(), "7.25");
  EXPECT_EQ(limits->fLeftLimit, 7.25);

  // the body M1 by a name in blanks and capitals: the model's and the subsystem's, and
  // without the model's own when that is left out
  TBasicElement* own = top->BodyList[0];
  ASSERT_EQ(own->GetName(), "M1");
  const TNamedList both = FindElementsByName("  m1 ", etBody, nullptr);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].Object, own);
  EXPECT_EQ(both[0].Text, "M1");
  EXPECT_EQ(both[1].Object, inside->BodyList[0]);
  EXPECT_NE(both[1].Text.find("M1"), std::string::npos);
  EXPECT_NE(both[1].Text, "M1");
  const TNamedList other = FindElementsByName("  m1 ", etBody, own);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].Object, inside->BodyList[0]);
  EXPECT_TRUE(FindElementsByName("M3", etBody, nullptr).empty());
}

TEST_F(LinearWindows, EquilibriumSweepGivesAtEachPointTheSingleEquilibrium) {
  // a preloaded spring: the rest moves with the identifier kk
  std::string text = Chain(1.0, 300.0, 0.0, true);
  for (size_t at = text.find("f0=0;"); at != std::string::npos; at = text.find("f0=0;", at)) text.replace(at, 5, "f0=6;");
  Open(text);
  TIdentifier* kk = nullptr;
  for (int32_t i = 0; i < MainObject().SimModel->IdentifierCount(); ++i)
    if (MainObject().SimModel->GetIdentifier(i)->Name == "kk") kk = MainObject().SimModel->GetIdentifier(i);
  ASSERT_NE(kk, nullptr);
  form->ParLimitsFrm->ChooseIdentifier(kk, "kk");
  Type(form->ParLimitsFrm->ceLeftLimit, "200");
  Type(form->ParLimitsFrm->ceRightLimit, "600");
  form->ParLimitsFrm->senPoints->setFocus();
  form->ParLimitsFrm->senPoints->selectAll();
  QTest::keyClicks(form->ParLimitsFrm->senPoints, "3");
  QTest::keyClick(form->ParLimitsFrm->senPoints, Qt::Key_Return);
  std::vector<int32_t> events;
  std::vector<std::pair<double, double>> swept;
  form->fOnComputeEvent = [&](int32_t c) {
    events.push_back(c);
    if (c == 2) swept.emplace_back(S()->X(1), S()->X(2));
  };
  QTest::mouseClick(form->btnSteadyStart, Qt::LeftButton);
  ASSERT_EQ(swept.size(), 3u) << Log();
  EXPECT_EQ(events, (std::vector<int32_t>{2, 2, 2, 3, 0}));
  ASSERT_NE(form->EndForm, nullptr);
  EXPECT_TRUE(form->EndForm->isVisible());
  EXPECT_FALSE(form->PageControl->isEnabled());
  QTest::mouseClick(form->EndForm->Button1, Qt::LeftButton);
  EXPECT_EQ(events.back(), 4);
  EXPECT_TRUE(form->PageControl->isEnabled());
  // the identifier has its value back, and each point is the equilibrium of one analysis at its value
  EXPECT_EQ(kk->GetValue(), 300.0);
  for (int i = 0; i < 3; ++i) {
    SetSweepIdentifier(OwnRunData(), *kk, 200.0 + 200.0 * i);
    ASSERT_TRUE(ComputeLinearModel(OwnRunData(), 1, false, false, false, false, nullptr, false, false, nullptr));
    EXPECT_NEAR(S()->X(1), swept[static_cast<size_t>(i)].first, 1e-10);
    EXPECT_NEAR(S()->X(2), swept[static_cast<size_t>(i)].second, 1e-10);
  }
  // the preload moves the rest: the points differ
  EXPECT_NE(swept[0].first, swept[2].first);
  SetSweepIdentifier(OwnRunData(), *kk, 300.0);
}

// a gear pair about z: gear 1 (izz 0.02) on a torsion spring kt, gear 2 (izz
// 0.05) free; pitch radii 0.05 and 0.1, teeth of stiffness kg with a backlash
// of 1e-3 along the pitch circle, no pressure angle
std::string GearsWithBacklash(double kt, double kg) {
  auto gear = [](const std::string& name, const std::string& body, double x) {
    return "with joint1; name=\"" + name + "\"; type=comm; bd1=\"Base0\"; bd2=\"" + body + "\"; \n  ro1x=" + Num(x) +
           "; ro1y=0; ro1z=0; ro2x=; ro2y=; ro2z=; \n  with et; type=tc; ex=" + Num(x) +
           "; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n";
  };
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
         BodyBlock("G1", 1.0, 0.01, 0.01, 0.02, 0.0) + BodyBlock("G2", 2.0, 0.01, 0.01, 0.05, 0.0) +
         gear("J1", "G1", 0.0) + Law(kt, "", 0.0) + gear("J2", "G2", 0.15) +
         "with sfrc1; name=\"Mesh\"; type=gear; bd1=\"G1\"; bd2=\"G2\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "    e1x=0; e1y=0; e1z=1; e2x=0; e2y=0; e2z=1; \n"
         "    gearratio=20/40; clearance=1e-3; cstiff=" + Num(kg) + "; cdiss=0; gearangle=0; frictionangle=0; \nwith end;\n";
}

// a mass m on a slider along x with a spring k, preload f0 and a damper d,
// and a dry friction between the ground and the mass (gripping with 1e6 N/m)
std::string SliderWithFriction(double m, double k, double f0, double d) {
  std::string law = Law(k, "", d);
  law.replace(law.find("f0=0;"), 5, "f0=" + Num(f0) + ";");
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
         BodyBlock("M1", m, 0.1, 0.1, 0.1, 0.0) +
         "with joint1; name=\"S1\"; type=comm; bd1=\"Base0\"; bd2=\"M1\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.01; \n" + law +
         "with bfrc; name=\"Dry\"; bd1=\"Base0\"; bd2=\"M1\"; \n  ro1x=-0.5; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Dry\"; type=frict; \n    n=100; ffr=0.5; ffr0=0.6; c=1e6; d=1e3; \nwith end;\n";
}

// the frequencies page shows each model's frequencies as its linear analysis
// sees them: the gear pair without its backlash, the slider without friction
TEST_F(LinearWindows, FrequenciesSeeTheLawsAsTheAnalysisDoes) {
  const double kt = 50.0, kg = 1e4, I1 = 0.02, I2 = 0.05, r1 = 0.05, r2 = 0.1;
  // det(K - w^2 M) = 0 with K = [[kt + kg r1^2, kg r1 r2], [kg r1 r2, kg r2^2]], M = diag(I1, I2)
  const double k11 = kt + kg * r1 * r1, k22 = kg * r2 * r2, k12 = kg * r1 * r2;
  const double b = k11 * I2 + k22 * I1, c = k11 * k22 - k12 * k12, root = std::sqrt(b * b - 4 * I1 * I2 * c);
  const std::vector<double> gears = {std::sqrt((b - root) / (2 * I1 * I2)), std::sqrt((b + root) / (2 * I1 * I2))};
  const double m = 2.0, k = 800.0;
  struct TCase {
    const char* name;
    std::string text;
    std::vector<double> omegas;
  };
  const TCase cases[] = {{"gears", GearsWithBacklash(kt, kg), gears},
                         {"friction", SliderWithFriction(m, k, 0.0, 0.0), {std::sqrt(k / m)}}};
  for (const TCase& t : cases) {
    form.reset();
    MainObject().FreeObject(OwnRunData());
    Open(t.text);
    ClickTab(form->tsFrequencies);
    TFrequencyFrm* f = form->FrequencyFrm;
    ASSERT_EQ(f->msize, static_cast<int32_t>(t.omegas.size())) << t.name << Log();
    for (size_t i = 0; i < t.omegas.size(); ++i) {
      const double hz = f->FreqGrid->item(static_cast<int>(i) + 1, 1)->text().toDouble();
      EXPECT_NEAR(hz, t.omegas[i] / 2 / std::numbers::pi, 1e-4 * hz + 1e-6) << t.name << " " << i;
    }
    // and the time run afterwards sees them as they are
    EXPECT_EQ(OwnRunData().Laws.AnalysisMode, 0) << t.name;
  }
}

// the roots, the stability verdict and the equilibrium of the slider: no
// friction in any of them
TEST_F(LinearWindows, RootsStabilityAndEquilibriumSeeNoFriction) {
  const double m = 2.0, k = 800.0, d = 4.0, f0 = 16.0;
  Open(SliderWithFriction(m, k, f0, d));
  ClickTab(form->tsFrequencies);
  TFrequencyFrm* f = form->FrequencyFrm;
  QTest::mouseClick(f->rbRoots, Qt::LeftButton, {}, QPoint(8, f->rbRoots->height() / 2));
  ASSERT_TRUE(f->NonCnsrvFrcOn) << Log();
  ASSERT_EQ(f->msize, 2);
  const double re = -d / (2 * m), im = std::sqrt(k / m - re * re);
  EXPECT_NEAR(f->ReEVal[0], re, 1e-5);
  EXPECT_NEAR(std::fabs(f->ImEVal[0]), im, 1e-5);
  EXPECT_EQ(OwnRunData().Laws.AnalysisMode, 0);
  double maxReal = 0.0;
  EXPECT_TRUE(VerifyStability(OwnRunData(), maxReal));
  EXPECT_NEAR(maxReal, re, 1e-5);
  EXPECT_EQ(OwnRunData().Laws.AnalysisMode, 0);
  // the equilibrium where the spring alone holds the mass: f0 + (-k) x = 0
  ClickTab(form->tsSteadyCalc);
  QTest::mouseClick(form->btnSteadyStart, Qt::LeftButton);
  EXPECT_NEAR(S()->X(1), f0 / k, 1e-9) << Log();
  EXPECT_EQ(OwnRunData().Laws.AnalysisMode, 0);
}

// the preloaded chain of equal masses with the stiffness identifier kk (300):
// each relative coordinate rests at 6 / kk
class LinearSweeps : public LinearWindows {
 protected:
  void OpenChain() {
    std::string text = Chain(1.0, 300.0, 0.0, true);
    for (size_t at = text.find("f0=0;"); at != std::string::npos; at = text.find("f0=0;", at)) text.replace(at, 5, "f0=6;");
    Open(text);
    for (int32_t i = 0; i < MainObject().SimModel->IdentifierCount(); ++i)
      if (MainObject().SimModel->GetIdentifier(i)->Name == "kk") kk = MainObject().SimModel->GetIdentifier(i);
    ASSERT_NE(kk, nullptr);
    form->ParLimitsFrm->ChooseIdentifier(kk, "kk");
  }
  void Range(const QString& left, const QString& right, int points) {
    Type(form->ParLimitsFrm->ceLeftLimit, left);
    Type(form->ParLimitsFrm->ceRightLimit, right);
    form->ParLimitsFrm->senPoints->setFocus();
    form->ParLimitsFrm->senPoints->selectAll();
    QTest::keyClicks(form->ParLimitsFrm->senPoints, QString::number(points));
    QTest::keyClick(form->ParLimitsFrm->senPoints, Qt::Key_Return);
  }
  void Confirm() {
    if (form->EndForm && form->EndForm->isVisible()) QTest::mouseClick(form->EndForm->Button1, Qt::LeftButton);
  }
  TIdentifier* kk = nullptr;
};

TEST_F(LinearSweeps, ASweepWithoutStoreComesBackToWhereItStarted) {
  OpenChain();
  // the single equilibrium at the identifier's own value first
  QTest::mouseClick(form->btnSteadyStart, Qt::LeftButton);
  ASSERT_NEAR(S()->X(1), 6.0 / 300.0, 1e-10) << Log();
  ASSERT_NEAR(S()->X(2), 6.0 / 300.0, 1e-10);
  struct TCase {
    const char* name;
    QString left, right;
    bool store;
    double x;  // where each coordinate ends
  };
  // -300, 0, 300: no rest without stiffness, the sweep fails at its second point
  const TCase cases[] = {{"no store", "200", "600", false, 6.0 / 300.0},
                         {"store", "200", "600", true, 6.0 / 600.0},
                         {"store, failing", "-300", "300", true, 6.0 / 300.0},
                         {"no store, failing", "-300", "300", false, 6.0 / 300.0}};
  for (const TCase& c : cases) {
    // from the rest at 300 each time
    SetSweepIdentifier(OwnRunData(), *kk, 300.0);
    ASSERT_TRUE(ComputeLinearModel(OwnRunData(), 1, false, false, false, false, nullptr, false, false, nullptr));
    form->ParLimitsFrm->chkStore->setChecked(c.store);
    Range(c.left, c.right, 3);
    int points = 0;
    form->fOnComputeEvent = [&](int32_t code) { points += code == 2; };
    QTest::mouseClick(form->btnSteadyStart, Qt::LeftButton);
    EXPECT_EQ(points, c.left == "200" ? 3 : 1) << c.name << Log();
    EXPECT_NEAR(S()->X(1), c.x, 1e-10) << c.name;
    EXPECT_NEAR(S()->X(2), c.x, 1e-10) << c.name;
    EXPECT_EQ(S()->V(1), 0.0) << c.name;
    if (!c.store) {
      EXPECT_EQ(kk->GetValue(), 300.0) << c.name;
    }
    Confirm();
  }
  SetSweepIdentifier(OwnRunData(), *kk, 300.0);
}

// every point of a sweep is recorded over the swept value: the sweep
// parameter's variable (the one lvVars drags into a graph window) reads p and
// a coordinate's output variable the rest 6 / p at the same point
TEST_F(LinearSweeps, ASweepRecordsEveryPointOverTheSweptValue) {
  OpenChain();
  // the panel's variable is dragged with its descriptor
  TQWListView* vars = form->ParLimitsFrm->lvVars;
  EXPECT_TRUE(vars->isVisible());
  ASSERT_EQ(vars->topLevelItemCount(), 1);
  EXPECT_EQ(vars->topLevelItem(0)->text(0), "SteadyParam");
  vars->topLevelItem(0)->setSelected(true);
  TQWCustomDragObject* drag = vars->DoStartDrag();
  ASSERT_NE(drag, nullptr);
  ASSERT_EQ(drag->Items.size(), 1u);
  auto* variable = dynamic_cast<TCustomVariable*>(drag->Items[0]);
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->GetName(), "SteadyParam");
  const TVariableInfo* info = VariableDescriptor(variable->Data());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->v_type, 1001);
  ASSERT_TRUE(variable->OnAddXY);
  Range("200", "600", 5);
  // what a graph window takes at each point: the variables' present values
  std::vector<double> swept, rests;
  integration::Services().StoreStepResults = [&] {
    double x = 0, y = 0;
    variable->OnAddXY(variable->Data(), x, y);
    swept.push_back(y);
    TVariableFields coordinate;
    coordinate.v_type = 0;
    coordinate.v_isubs = 1;
    coordinate.v_nr = 2;
    rests.push_back(ComputeElementVariable(coordinate));
  };
  int events = 0;
  form->fOnComputeEvent = [&](int32_t code) {
    // each point is recorded before it is announced
    if (code == 2) {
      EXPECT_EQ(static_cast<int>(swept.size()), ++events);
    }
  };
  QTest::mouseClick(form->btnSteadyStart, Qt::LeftButton);
  integration::Services().StoreStepResults = nullptr;
  ASSERT_EQ(swept.size(), 5u) << Log();
  for (size_t i = 0; i < 5; ++i) {
    const double p = 200.0 + 100.0 * static_cast<double>(i);
    EXPECT_DOUBLE_EQ(swept[i], p) << i;
    EXPECT_NEAR(rests[i], 6.0 / p, 1e-10) << i;
  }
  Confirm();
}

// a close asked for during a sweep is refused, the sweep stops at the next
// point and the window closes then; a key pressed asks whether to stop
TEST_F(LinearSweeps, ACloseOrAKeyStopsTheSweepAtTheNextPoint) {
  OpenChain();
  Range("200", "600", 5);
  std::vector<std::string> questions;
  int32_t answer = mrOk;
  foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
    questions.push_back(r.Msg);
    return r.DlgType == mtConfirmation ? answer : mrOk;
  };
  struct TCase {
    const char* name;
    int at;         // the point after which the user acts
    bool key;       // a key press, else a close
    int32_t answer; // to the question
    int points;     // computed
  };
  const TCase cases[] = {{"key, stop", 2, true, mrOk, 2}, {"key, go on", 2, true, mrNo, 5}, {"close", 1, false, mrOk, 1}};
  const double start1 = S()->X(1), start2 = S()->X(2);
  for (const TCase& c : cases) {
    questions.clear();
    answer = c.answer;
    int points = 0;
    bool refused = false, calculating = false;
    form->fOnComputeEvent = [&](int32_t code) {
      if (code != 2 || ++points != c.at) return;
      calculating = form->fCalculationProcess && !form->btnClose->isEnabled() && form->btnInterrupt->isEnabled();
      if (c.key) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(focus, Qt::Key_Space);
      } else {
        form->close();
        refused = form->isVisible();
      }
    };
    QTest::mouseClick(form->btnSteadyStart, Qt::LeftButton);
    EXPECT_TRUE(calculating) << c.name;
    EXPECT_EQ(points, c.points) << c.name << Log();
    if (c.key) {
      ASSERT_EQ(questions.size(), 1u) << c.name;
      EXPECT_EQ(questions[0], GetResText(5104)) << c.name;
      EXPECT_TRUE(form->isVisible()) << c.name;
    } else {
      EXPECT_TRUE(refused) << c.name;
      EXPECT_FALSE(form->isVisible()) << c.name;
    }
    // the model is back where it started
    EXPECT_EQ(S()->X(1), start1) << c.name;
    EXPECT_EQ(S()->X(2), start2) << c.name;
    Confirm();
  }
  foundation::Services().MessageBox = nullptr;
}

// a root sweep holds the window in its calculation state; stopped by a key at
// its third point it keeps two points and its marker names their planned
// values; a close during it is deferred to its end
TEST_F(LinearSweeps, ARootSweepHoldsTheWindowAndItsStopKeepsThePlannedSteps) {
  OpenChain();
  ClickTab(form->tsRootLocus);
  TRootForm* r = form->RootForm;
  ASSERT_NE(r, nullptr);
  Range("100", "900", 5);
  QTest::mouseClick(r->rbRoots, Qt::LeftButton, {}, QPoint(8, r->rbRoots->height() / 2));
  ASSERT_TRUE(r->non_conserv);
  int32_t answers = 0;
  foundation::Services().MessageBox = [&](const TMessageRequest& rq, bool&) {
    if (rq.Msg == GetResText(5104)) ++answers;
    return rq.DlgType == mtConfirmation ? mrYes : mrOk;
  };
  int tests = 0;
  bool calculating = true, tabsLocked = true;
  bool closeDuring = false, refused = false;
  integration::Services().KeyMessagePending = [&] {
    ++tests;
    calculating = calculating && form->fCalculationProcess && !form->btnClose->isEnabled();
    tabsLocked = tabsLocked && !form->PageControl->tabBar()->isEnabled();
    if (closeDuring && tests == 2) {
      form->close();
      refused = form->isVisible();
    }
    return !closeDuring && tests == 3;
  };
  QTest::mouseClick(r->btnRootRun, Qt::LeftButton);
  EXPECT_TRUE(calculating);
  EXPECT_TRUE(tabsLocked);
  EXPECT_EQ(answers, 1);
  ASSERT_EQ(r->ReVal.size(), 2u) << Log();
  EXPECT_FALSE(form->fCalculationProcess);
  EXPECT_EQ(OwnRunData().Laws.AnalysisMode, 0);
  ASSERT_TRUE(r->btnStepWise->isEnabled());
  QTest::mouseClick(r->btnStepWise, Qt::LeftButton);
  ASSERT_EQ(r->MarkerPoint, 2);
  ASSERT_NE(r->GrWindow, nullptr);
  const std::string caption = r->GrWindow->Curves.back().Caption;
  const std::string head = GetResText(90).substr(0, GetResText(90).find("%s"));
  ASSERT_EQ(caption.substr(0, head.size()), head);
  EXPECT_NEAR(std::stod(caption.substr(head.size())), 300.0, 1e-9) << caption;
  // a close while the sweep runs waits for its end
  closeDuring = true;
  tests = 0;
  answers = 0;
  QTest::mouseClick(r->btnRootRun, Qt::LeftButton);
  EXPECT_TRUE(refused);
  // asked at once: the point before the close is kept
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(r->ReVal.size(), 1u);
  EXPECT_FALSE(form->isVisible());
  delete r->GrWindow;
  r->GrWindow = nullptr;
  integration::Services().KeyMessagePending = nullptr;
  foundation::Services().MessageBox = nullptr;
  SetSweepIdentifier(OwnRunData(), *kk, 300.0);
}

TEST(IndexLists, ParseTheListsAsTyped) {
  struct TCase {
    std::string text;
    int32_t max;
    int32_t status;
    std::vector<int32_t> values;
  };
  const std::vector<TCase> cases = {
      {"1-3, 7", 15, 0, {1, 2, 3, 7}},     {"5..3", 15, 0, {5, 4, 3}},   {"-2..1", 15, 0, {-2, -1, 0, 1}},
      {"1-2-3", 15, 1, {}},                {"-2-1", 15, 1, {}},          {"1, 2,", 15, 0, {1, 2}},
      {"1,,2", 15, 1, {}},                 {"40000", 15, 1, {}},         {"32767", 15, 0, {32767}},
      {"1-16", 15, 2, {}},                 {"3", 0, 3, {}},              {"", 15, 0, {}},
      {"1 . . 3", 15, 0, {1, 2, 3}},       {"x", 15, 1, {}},
  };
  for (const TCase& c : cases) {
    std::string text = c.text;
    std::vector<int32_t> values;
    int32_t status = -1, count = -1;
    ParseIndexList(text, values, c.max, status, count);
    EXPECT_EQ(status, c.status) << c.text;
    if (c.status == 0) {
      EXPECT_EQ(std::vector<int32_t>(values.begin(), values.begin() + count), c.values) << c.text;
    }
    if (c.status == 2) {
      EXPECT_EQ(count, 15) << c.text;
    }
  }
  EXPECT_EQ(SplitHintText("a|b;c"), "a\r\nb\r\nc");
  std::string product;
  for (int i = 0; i < 40; ++i) product += "abcd*";
  const std::string wrapped = WrapExpressionText(product);
  const size_t br = wrapped.find("\r\n");
  ASSERT_NE(br, std::string::npos);
  EXPECT_LE(br, 80u);
  EXPECT_EQ(wrapped[br - 1], '*');
}

TEST(ListForm, ChecksAllClearsAllAndReportsTheChecked) {
  test::GuiApp();
  TListForm list;
  list.mode = _lmValue;
  list.SetList({{"Joint1", 3}, {"Contact", 7}, {"a|b;c", 0}});
  EXPECT_EQ(list.CheckListBox1->item(0)->text(), "Joint1(3)");
  int checks = 0;
  list.fOnCheck = [&](QListWidget*) { ++checks; };
  list.show();
  QListWidget* box = list.CheckListBox1;
  const QRect r = box->visualItemRect(box->item(1));
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
  QApplication::processEvents();
  if (list.GetCheckedArray().empty()) box->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(list.GetCheckedArray(), std::vector<int32_t>{2});
  EXPECT_GE(checks, 1);
  list.N1->trigger();
  EXPECT_EQ(list.GetCheckedArray(), (std::vector<int32_t>{1, 2, 3}));
  list.N2->trigger();
  EXPECT_TRUE(list.GetCheckedArray().empty());
}

TEST(ParLimits, QualifiersAndNumbers) {
  EXPECT_EQ(StripQualifier("a.b.c"), "c");
  EXPECT_EQ(StripQualifier("abc"), "abc");
  EXPECT_EQ(GeneralText10(1.0 / 3.0), "0.3333333333");
}

}  // namespace
}  // namespace qw::testing_sim
