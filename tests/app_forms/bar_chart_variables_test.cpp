// The bar chart window of the four-bar taken to simulation takes its
// variables from the variables wizard (Alt+V): dragged from the wizard's list
// of made variables onto the bars, or by the keyboard with Insert, which
// offers the variables of the open lists to choose from. With no list open
// Insert says where variables come from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/elem_list_form.h"
#include "input/forms/open_form.h"
#include "results/forms/histogram_window.h"
#include "results/graphs/custom_variable.h"
#include "results/wizard/variables_wizard.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/results_forms/drag_test_util.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

// Drives the real main window with synthetic mouse and key events and judges the chart by its
// variables and list rows. SetUp leaves a copied FourBar model open in simulation mode, the state
// the tests start from. MakeVariables fills the wizard's container and keeps its window in choice,
// and OpenBarChart returns the chart that takes variables from it by drag or by Insert. A test
// that needs variables calls MakeVariables first; the last one skips it, so that no list is open.
// Message boxes are answered by a handler that records their text in shown.
class BarChartVariables : public ::testing::Test {
 protected:
  TempDir dir{"qwbarvars"};
  std::vector<std::string> shown;
  std::unique_ptr<TCadWizardForm> wizard;
  // A QPointer turns null if the window is destroyed elsewhere, so the delete in TearDown can't
  // hit a dangling pointer.
  QPointer<TVChoiceFrm> choice;

  void SetUp() override {
    // The handler captures this fixture, so TearDown has to unset it before the fixture goes away.
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return static_cast<int32_t>(mrOk);
    };
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
    const std::string models = dir.path + "/Models";
    // The models are copied into the temporary folder so that the fixtures themselves are not the
    // files being opened.
    fs::copy(std::string(QW_TEST_FIXTURES) + "/Models", models, fs::copy_options::recursive);
    wizard->Main()->PathName = models;
    // The answer must be armed before the click, because the click is what brings up the open
    // dialog.
    qw::test::PickInNextOpenDialog("FourBar");
    Click("tbtnOpenMBS");
    ASSERT_NE(wizard->CadObject, nullptr);
    Click("tbtnSimulation");
    ASSERT_EQ(wizard->fObjectMode, omSimulation);
  }
  void TearDown() override {
    delete choice.data();
    // The loop walks a copy of the window list, so a window that leaves the list while being
    // deleted can't upset the iteration.
    for (THistogramForm* w : std::vector<THistogramForm*>(HistogramWindows())) delete w;
    if (wizard && wizard->fObjectMode == omSimulation) wizard->SetObjectMode(omInput);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    foundation::Services().MessageBox = nullptr;
  }
  void Click(const char* button) {
    auto* b = wizard->findChild<QToolButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    // Qt doesn't deliver mouse clicks to a disabled widget, so this names the button instead of
    // letting a later check fail obscurely.
    ASSERT_TRUE(b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // the variables wizard by Alt+V, two variables made in it: x and y of the rocker
  void MakeVariables() {
    ASSERT_TRUE(ShowActive(*wizard));
    QWidget* focus = QApplication::focusWidget();
    // The key goes to the focused widget, as real typing would, or to the main window when nothing
    // has focus.
    QTest::keyClick(focus ? focus : wizard.get(), Qt::Key_V, Qt::AltModifier);
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<TVChoiceFrm*>(w); c && c->isVisible()) choice = c;
    ASSERT_FALSE(choice.isNull());
    ASSERT_TRUE(ShowActive(*choice));
    QTreeWidget* tree = choice->MainElemListForm->TreeView1;
    auto hits = tree->findItems("Rocker", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(hits.isEmpty());
    // The click below uses viewport coordinates, so the row has to be scrolled into view first.
    tree->scrollToItem(hits[0]);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(hits[0]).center());
    for (int component : {0, 1}) {
      auto* b = choice->findChild<QRadioButton*>("RLinVarRG2_" + QString::number(component));
      ASSERT_NE(b, nullptr);
      // The click lands near the left edge, on the round indicator, since the widget's middle may
      // lie outside the button's clickable area.
      QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
      QTest::mouseClick(choice->AddBtn, Qt::LeftButton);
    }
    ASSERT_EQ(choice->Container->topLevelItemCount(), 2);
  }
  // the bar chart window by its tool button
  THistogramForm* OpenBarChart() {
    // ASSERT macros need a function returning void, so this one uses EXPECT and returns nullptr
    // for the caller to check.
    EXPECT_TRUE(ShowActive(*wizard));
    auto* b = wizard->findChild<QToolButton*>("tbtnHistWindow");
    EXPECT_TRUE(b && b->isEnabled());
    if (!b) return nullptr;
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(HistogramWindows().size(), 1u);
    return HistogramWindows().empty() ? nullptr : HistogramWindows().back();
  }
  // the names that begin the rows of the window's list
  static std::vector<std::string> Rows(THistogramForm* h) {
    std::vector<std::string> r;
    for (int i = 0; i < h->lvVariables->topLevelItemCount(); ++i) {
      const std::string row = h->lvVariables->topLevelItem(i)->text(0).toStdString();
      // "r:x(Rocker) - ..." is cut to "r:x(Rocker)"; without a separator find gives npos and the
      // whole row is kept.
      r.push_back(row.substr(0, row.find(" - ")));
    }
    return r;
  }
};

TEST_F(BarChartVariables, AVariableDraggedFromTheVariablesWizardBecomesABar) {
  MakeVariables();
  THistogramForm* h = OpenBarChart();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(ShowActive(*choice));
  QPointer<QDrag> drag;
  // Row 1 is the second variable made, the y component, hence the name r:y(Rocker) expected below.
  const QMimeData* mime = StartTreeDrag(choice->Container, {1}, drag);
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(DragTo(h->PaintBox, mime, h->PaintBox->rect().center()));
  ASSERT_EQ(h->VarCount(), 1);
  EXPECT_EQ(h->GetVar(0)->GetName(), "r:y(Rocker)");
  EXPECT_EQ(Rows(h), std::vector<std::string>{"r:y(Rocker)"});
  // the wizard keeps its own variable: the bar is a copy
  EXPECT_NE(static_cast<TCustomVariable*>(h->GetVar(0)), choice->Variables()[1]);
  // The QDrag owns its mime data, so it is deleted only after the drop has used it.
  delete drag.data();
}

TEST_F(BarChartVariables, InsertOffersTheVariablesOfTheOpenListsToTheKeyboard) {
  MakeVariables();
  THistogramForm* h = OpenBarChart();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(ShowActive(*h));
  h->lvVariables->setFocus();
  std::vector<std::string> offered;
  // Down, Shift+Down: both rows; Enter takes them
  OnNextModal([&offered](QWidget* d) {
    auto* list = d->findChild<QListWidget*>("lbVariables");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->count(); ++i) offered.push_back(list->item(i)->text().toStdString());
    // the choice opens with the keyboard in its list
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    ASSERT_TRUE(QTest::qWaitFor([list] { return QApplication::focusWidget() == list; }, 3000));
    // Shift+Down extends the selection from the first row to the second, which relies on the first
    // being current when the list opens.
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Return);
  });
  // Insert opens the modal choice, so the handler that answers it had to be registered beforehand.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
  QApplication::processEvents();
  ASSERT_EQ(offered.size(), 2u);
  // rfind with position 0 returns 0 only when the text begins with the given name, so this is a
  // prefix test.
  EXPECT_EQ(offered[0].rfind("r:x(Rocker) - ", 0), 0u) << offered[0];
  EXPECT_EQ(offered[1].rfind("r:y(Rocker) - ", 0), 0u) << offered[1];
  EXPECT_EQ(Rows(h), (std::vector<std::string>{"r:x(Rocker)", "r:y(Rocker)"}));
  // the bars take the next colours, as dropped ones do
  ASSERT_EQ(h->VarCount(), 2);
  EXPECT_NE(h->GetVar(0)->Color(), h->GetVar(1)->Color());
  // Cancel adds nothing
  ASSERT_TRUE(ShowActive(*h));
  h->lvVariables->setFocus();
  OnNextModal([](QWidget* d) {
    // Waits until focus is inside the dialog; otherwise Escape could go to the chart's list and
    // leave the dialog open.
    ASSERT_TRUE(QTest::qWaitFor([d] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == d; }, 3000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
  QApplication::processEvents();
  EXPECT_EQ(h->VarCount(), 2);
}

TEST_F(BarChartVariables, InsertWithoutAnOpenListSaysWhereVariablesComeFrom) {
  THistogramForm* h = OpenBarChart();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(ShowActive(*h));
  h->lvVariables->setFocus();
  // Drops messages recorded earlier, so the count of one below belongs to Insert alone.
  shown.clear();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
  QApplication::processEvents();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], GetResText(2011));
  EXPECT_EQ(h->VarCount(), 0);
}

}  // namespace
}  // namespace qw::test
