// The component palette of the main window: the program's own library on a
// fresh start, its buttons, a component added at once or dragged, and the
// components whose files are missing left out with a message.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QLineEdit>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/elem_list_form.h"
#include "input/forms/component_drag.h"
#include "input/forms/component_library.h"
#include "input/forms/joint_editor.h"
#include "input/forms/joint_point_editor.h"
#include "input/forms/two_body_form.h"
#include "input/forms/wizard_panels.h"
#include "app/forms/input_coordinates_form.h"
#include "foundation/forms/qw_edit.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "model/undo.h"
#include "model/bodies/body.h"
#include "model/model_core.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

struct PaletteWindow {
  std::vector<TMessageRequest> shown;
  std::unique_ptr<TCadWizardForm> wizard;
  PaletteWindow() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r);
      return static_cast<int32_t>(mrYes);
    };
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1600, 900);
    EXPECT_TRUE(ShowActive(*wizard));
  }
  ~PaletteWindow() {
    EndComponentDrag();
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    foundation::Services().MessageBox = nullptr;
  }
  TMainForm* Main() const { return MainForm; }
  // the visible buttons of the palette, left to right
  std::vector<QToolButton*> Buttons() const {
    std::vector<QToolButton*> r;
    for (QToolButton* b : Main()->cButtons)
      if (b->isVisible()) r.push_back(b);
    std::sort(r.begin(), r.end(), [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
    return r;
  }
  QToolButton* ButtonOf(const std::string& hintStart) const {
    for (QToolButton* b : Buttons())
      if (b->toolTip().toStdString().rfind(hintStart, 0) == 0) return b;
    return nullptr;
  }
  int32_t BodyNamed(const std::string& name) const {
    int32_t n = 0;
    for (int32_t i = 0; i < wizard->CadObject->BodyList.Count(); ++i) n += wizard->CadObject->BodyList[i]->GetName() == name;
    return n;
  }
  // the palette's menu opened with the right button, its drag item clicked
  void ToggleDragMode() const {
    QWidget* panel = Main()->PanelForButtons;
    auto* timer = new QTimer(&GuiApp());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, this] {
      QMenu* menu = Main()->puComponents;
      if (!menu->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Main()->miVisualComponentAdd).center());
    });
    timer->start();
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), panel->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(panel, &e);
    (void)QTest::qWaitFor([this] { return !Main()->puComponents->isVisible(); }, 2000);
    QApplication::processEvents();
  }
};

TEST(ComponentPalette, AFreshStartShowsTheProgramsLibraryAndAddsItsComponents) {
  PaletteWindow w;
  TMainForm* m = w.Main();
  ASSERT_NE(m, nullptr);
  ASSERT_NE(w.wizard->CadObject, nullptr);
  // the shipped library file heads the list of palette set 0
  ASSERT_FALSE(ComponentLibraryLists[0].empty());
  EXPECT_EQ(fs::path(ComponentLibraryLists[0][0]).filename(), "qwbrio.qwc");
  ASSERT_TRUE(m->ToolBarComponents->isVisible());
  ASSERT_EQ(m->QWComponents->count(), 1);
  EXPECT_EQ(m->QWComponents->tabText(0), "Mechanisms");
  // a button per component, each one button's width and a pixel beside the one before
  const std::vector<QToolButton*> buttons = w.Buttons();
  ASSERT_EQ(buttons.size(), 4u);
  for (size_t j = 0; j < buttons.size(); ++j) {
    EXPECT_EQ(buttons[j]->x(), m->btnFirst->x() + (m->btnFirst->width() + 1) * static_cast<int>(j)) << j;
    EXPECT_EQ(buttons[j]->width(), m->btnFirst->width());
    EXPECT_FALSE(buttons[j]->icon().isNull());
  }
  EXPECT_EQ(buttons[0], m->btnFirst);
  EXPECT_EQ(buttons[3]->toolTip().toStdString().rfind("Slider", 0), 0u);
  // drag mode is the default: its cancel button shows and is down
  EXPECT_EQ(m->FComponentAddMode, 1);
  EXPECT_TRUE(m->PanelForDragCancel->isVisible());
  EXPECT_TRUE(m->btnCancelDrag->isChecked());

  // a whole model (the slider's rail and block with their guide) goes in at once even in drag mode
  const int32_t joints = w.wizard->CadObject->JointList.Count();
  QTest::mouseClick(w.ButtonOf("Slider"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(w.shown.empty()) << w.shown[0].Msg;
  EXPECT_EQ(w.BodyNamed("Rail"), 1);
  EXPECT_EQ(w.BodyNamed("Block"), 1);
  EXPECT_EQ(w.wizard->CadObject->JointList.Count(), joints + 1);
  EXPECT_EQ(ComponentDrag(), nullptr);
  EXPECT_EQ(m->ComponentDragInfoForm, nullptr);
  // one undo step takes it back
  m->tbtnUnDoClick(1);
  EXPECT_EQ(w.BodyNamed("Block"), 0);
  EXPECT_EQ(w.wizard->CadObject->JointList.Count(), joints);

  // a spring is dragged: the information window and the cancel button say so
  QTest::mouseClick(w.ButtonOf("Spring-damper"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_NE(ComponentDrag(), nullptr);
  ASSERT_NE(m->ComponentDragInfoForm, nullptr);
  EXPECT_TRUE(m->ComponentDragInfoForm->isVisible());
  EXPECT_EQ(m->ComponentDragInfoForm->windowTitle().toStdString(), GetResText(1598));
  EXPECT_FALSE(m->btnCancelDrag->isChecked());
  // the cancel button ends it
  QTest::mouseClick(m->btnCancelDrag, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(m->ComponentDragInfoForm, nullptr);
  EXPECT_TRUE(m->btnCancelDrag->isChecked());
  // a new add ends what is left of the last drag; the drag's end closes its window
  QTest::mouseClick(w.ButtonOf("Spring-damper"), Qt::LeftButton);
  ASSERT_NE(m->ComponentDragInfoForm, nullptr);
  EndComponentDrag();
  QApplication::processEvents();
  EXPECT_EQ(m->ComponentDragInfoForm, nullptr);
  EXPECT_TRUE(m->btnCancelDrag->isChecked());

  // direct mode from the palette's menu: the link goes in at once, without a window
  w.ToggleDragMode();
  EXPECT_EQ(m->FComponentAddMode, 0);
  EXPECT_FALSE(m->miVisualComponentAdd->isChecked());
  EXPECT_FALSE(m->PanelForDragCancel->isVisible());
  const int32_t bodies = w.wizard->CadObject->BodyList.Count();
  QTest::mouseClick(w.ButtonOf("Pendulum link"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(w.wizard->CadObject->BodyList.Count(), bodies + 1);
  EXPECT_EQ(w.BodyNamed("Link"), 1);
  EXPECT_EQ(ComponentDrag(), nullptr);
  EXPECT_EQ(m->ComponentDragInfoForm, nullptr);
  w.ToggleDragMode();
  EXPECT_EQ(m->FComponentAddMode, 1);
}

TEST(ComponentPalette, ComponentsWithoutTheirFilesAreLeftOutAndTabsReuseTheirButtons) {
  PaletteWindow w;
  TMainForm* m = w.Main();
  TempDir dir("qwpalette");
  const fs::path own = fs::path(dir.path) / "own";
  fs::create_directories(own);
  for (const char* name : {"A", "B", "C", "D", "E"})
    std::ofstream(own / (std::string(name) + ".qwd"), std::ios::binary) << "with body1; name=\"" << name << "\";\r\n";
  const fs::path lib = fs::path(dir.path) / "own.qwc";
  {
    std::ofstream out(lib, std::ios::binary);
    out << "with clist; name=\"Five\";\r\n";
    for (const char* name : {"A", "B", "C", "D", "E"})
      out << "  with qwcomponent; name=\"" << name << "\";\r\n    path=\"" << (own / (std::string(name) + ".qwd")).string()
          << "\";\r\n    hint=\"" << name << "\";\r\n";
    out << "  with qwcomponent; name=\"Gone\";\r\n    path=\"" << (own / "Gone.qwd").string() << "\";\r\n    hint=\"\";\r\n";
    out << "with clist; name=\"Two\";\r\n";
    for (const char* name : {"A", "B"})
      out << "  with qwcomponent; name=\"" << name << "\";\r\n    path=\"" << (own / (std::string(name) + ".qwd")).string()
          << "\";\r\n    hint=\"" << name << "\";\r\n";
  }
  const auto kept = ComponentLibraryLists[0];
  ComponentLibraryLists[0] = {kept.empty() ? std::string() : kept[0], lib.string()};
  w.shown.clear();
  m->ReadLibraries(0);
  m->SetVCControl(0);
  // the missing component is said and left out
  ASSERT_EQ(w.shown.size(), 1u) << w.shown[0].Msg;
  EXPECT_NE(w.shown[0].Msg.find("Gone"), std::string::npos) << w.shown[0].Msg;
  ASSERT_EQ(m->QWComponents->count(), 3);
  EXPECT_EQ(m->QWComponents->tabText(1), "Five");
  EXPECT_EQ(w.Buttons().size(), 4u);
  // five components: the missing button is made once, the others kept
  const size_t made = m->cButtons.size();
  QTest::mouseClick(m->QWComponents, Qt::LeftButton, {}, m->QWComponents->tabRect(1).center());
  QApplication::processEvents();
  ASSERT_EQ(w.Buttons().size(), 5u);
  EXPECT_EQ(m->cButtons.size(), std::max<size_t>(made, 5));
  EXPECT_EQ(w.Buttons()[4]->x(), m->btnFirst->x() + (m->btnFirst->width() + 1) * 4);
  EXPECT_EQ(w.Buttons()[2]->toolTip(), "C");
  // two: the rest hide
  QTest::mouseClick(m->QWComponents, Qt::LeftButton, {}, m->QWComponents->tabRect(2).center());
  QApplication::processEvents();
  EXPECT_EQ(w.Buttons().size(), 2u);
  EXPECT_EQ(m->cButtons.size(), std::max<size_t>(made, 5));
  // the same set again does not rebuild the tabs
  m->QWComponents->setTabText(0, "kept");
  m->SelectObjectKindPalette(0);
  EXPECT_EQ(m->QWComponents->tabText(0), "kept");
  // a set without libraries hides the palette
  ComponentLibraryLists[0] = {};
  m->ReadLibraries(0);
  m->SetVCControl(0);
  EXPECT_FALSE(m->ToolBarComponents->isVisible());
  ComponentLibraryLists[0] = kept;
  m->ReadLibraries(0);
  m->SetVCControl(0);
  EXPECT_TRUE(m->ToolBarComponents->isVisible());
}

// a click into a field as often as it takes the field to get the focus, then the text and Enter
void PtType(QWidget* field, const std::string& text) {
  ASSERT_NE(field, nullptr);
  for (int click = 0; click < 3 && !field->hasFocus(); ++click) {
    if (QApplication::activeWindow() != field->window()) {
      field->window()->activateWindow();
      (void)QTest::qWaitForWindowActive(field->window(), 500);
    }
    QTest::mouseClick(field, Qt::LeftButton);
    for (int i = 0; i < 30 && !field->hasFocus(); ++i) QTest::qWait(10);
  }
  ASSERT_EQ(QApplication::focusWidget(), field) << field->objectName().toStdString();
  if (auto* l = qobject_cast<QLineEdit*>(field)) l->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, QString::fromStdString(text));
  QTest::keyClick(field, Qt::Key_Return);
  QApplication::processEvents();
}

// A four-bar put together from the palette: three pendulum links and four
// revolute pairs, each pair given its bodies and points in the joint editor;
// the coordinates tab then assembles it: typed angles, a step held on its
// button, close loops, all to zero, each change one undo step
TEST(ComponentPalette, AFourBarOfThePalettesComponentsIsClosedByTheAssemblyTool) {
  PaletteWindow w;
  TMainForm* m = w.Main();
  QTest::mouseClick(w.wizard->findChild<QToolButton*>("tbtnNewSimple"), Qt::LeftButton);
  QApplication::processEvents();
  TQWCADObject* model = w.wizard->CadObject;
  ASSERT_NE(model, nullptr);
  w.ToggleDragMode();
  ASSERT_EQ(m->FComponentAddMode, 0);
  for (int i = 0; i < 3; ++i) QTest::mouseClick(w.ButtonOf("Pendulum link"), Qt::LeftButton);
  for (int i = 0; i < 4; ++i) QTest::mouseClick(w.ButtonOf("Revolute pair"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(w.shown.empty()) << w.shown[0].Msg;
  ASSERT_EQ(model->BodyList.Count(), 4);  // the ground and three links
  ASSERT_EQ(model->JointList.Count(), 4);
  ASSERT_EQ(model->GOList.Count(), 3);
  TBody* ground = model->BodyList[0];
  TBody *crank = model->BodyList[1], *coupler = model->BodyList[2], *rocker = model->BodyList[3];
  // each link has its box, the bodies and pairs have names of their own
  EXPECT_NE(crank->GetName(), coupler->GetName());
  for (TBody* b : {crank, coupler, rocker}) EXPECT_GE(b->fGoIndex, 0);

  // the pairs: ground-crank at the origin, crank-coupler and coupler-rocker
  // at the links' ends, ground-rocker 0.7 along x
  struct Pair {
    TBody *b1, *b2;
    const char* p[6];
  };
  const Pair pairs[4] = {
      {ground, crank, {"0", "0", "0", "0", "0", "0"}},
      {crank, coupler, {"0.5", "0", "0", "0", "0", "0"}},
      {ground, rocker, {"0.7", "0", "0", "0", "0", "0"}},
      {coupler, rocker, {"0.5", "0", "0", "0.5", "0", "0"}},
  };
  auto* tree = w.wizard->findChild<QTreeWidget*>("ObjectView");
  ASSERT_NE(tree, nullptr);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    QTreeWidgetItem* node = tree->topLevelItem(0)->child(4)->child(k);
    ASSERT_NE(node, nullptr);
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    QApplication::processEvents();
    auto* f = dynamic_cast<TJointForm*>(w.wizard->ActiveForm());
    ASSERT_NE(f, nullptr);
    for (int end = 0; end < 2; ++end) {
      f->ceBody1ButtonClick(end);
      ASSERT_NE(f->BodyList, nullptr);
      TBasicElement* body = end ? pairs[k].b2 : pairs[k].b1;
      f->BodyList->SelectElement(body);
      ASSERT_EQ(f->BodyList->SelectedElement(), body);
      QTreeWidget* bodies = f->BodyList->TreeView1;
      QTreeWidgetItem* pick = bodies->currentItem();
      bodies->scrollToItem(pick);
      QTest::mouseClick(bodies->viewport(), Qt::LeftButton, {}, bodies->visualItemRect(pick).center());
      QApplication::processEvents();
      EXPECT_EQ(f->BodyList, nullptr);
    }
    f = dynamic_cast<TJointForm*>(w.wizard->ActiveForm());
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->PointsForm, nullptr);
    for (int i = 0; i < 6; ++i) PtType(f->PointsForm->Edits[static_cast<size_t>(i)], pairs[k].p[i]);
  }
  auto* knee = dynamic_cast<TJoint*>(model->JointList[3]);
  ASSERT_NE(knee, nullptr);
  EXPECT_EQ(knee->GetBody1(), coupler);
  EXPECT_EQ(knee->ActualBody2(), rocker);
  // one joint of the loop is cut
  int cut = -1;
  for (int k = 0; k < 4; ++k)
    if (static_cast<TJoint*>(model->JointList[k])->fCutJoint) cut = k;
  ASSERT_GE(cut, 0);
  // the gap of the cut joint: its two points where the bodies stand
  auto gap = [&] {
    const Pair& p = pairs[cut];
    TVector3 a, b, pa, pb;
    for (int i = 1; i <= 3; ++i) {
      pa(i) = std::stod(p.p[i - 1]);
      pb(i) = std::stod(p.p[i + 2]);
    }
    BodyPointToGlobal(p.b1, pa, a);
    BodyPointToGlobal(p.b2, pb, b);
    return std::hypot(a(1) - b(1), a(2) - b(2), a(3) - b(3));
  };
  auto angle = [&](int k) { return static_cast<TJoint*>(model->JointList[k])->GeneralData()->GetCoordValue(0); };

  // the coordinates tab: a row per coordinate of the tree's joints
  QTreeWidgetItem* coords = tree->topLevelItem(0)->child(w.wizard->TabIndexOfKind(17));
  ASSERT_NE(coords, nullptr);
  tree->scrollToItem(coords);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(coords).center());
  QApplication::processEvents();
  auto* grid = w.wizard->findChild<QTableWidget*>("StringGrid1");
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(grid->isVisible());
  auto* form = w.wizard->findChild<TInpAutoCoordForm*>();
  ASSERT_NE(form, nullptr);
  auto typeCell = [&](int row, const std::string& text) {
    grid->scrollToItem(grid->item(row, 3));
    const QRect r = grid->visualItemRect(grid->item(row, 3));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    if (auto* l = qobject_cast<QLineEdit*>(editor)) l->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  };
  // a row per joint's angle, the cut one's marked
  auto rowOf = [&](int k) {
    const std::string name = model->JointList[k]->GetName() + " 1a";
    for (int r = 1; r < grid->rowCount(); ++r)
      if (grid->item(r, 4)->text().toStdString().rfind(name, 0) == 0) return r;
    return -1;
  };
  ASSERT_EQ(grid->rowCount() - 1, 4);
  for (int k = 0; k < 4; ++k) ASSERT_GT(rowOf(k), 0) << k;
  EXPECT_NE(grid->item(rowOf(cut), 4)->text().indexOf("(cut)"), -1);
  const int crankRow = rowOf(0);
  // the chain left open, the crank and the rocker typed apart: the loop gapes
  auto* close = w.wizard->findChild<QToolButton*>("tbtnCloseChains");
  ASSERT_NE(close, nullptr);
  if (close->isChecked()) QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_FALSE(close->isChecked());
  const int32_t undoBefore = model->UndoList.Count();
  typeCell(crankRow, "1.2");
  EXPECT_EQ(model->UndoList.Count(), undoBefore + 1);
  EXPECT_NEAR(angle(0), 1.2, 1e-12);
  EXPECT_GT(gap(), 1e-3);
  // a step held on the plus button with the crank's row marked: the crank turns on
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(crankRow, 2)).center());
  const TMatrix3 before = crank->Orientation;
  QTest::mousePress(form->ToolButton1, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return angle(0) >= 1.3 - 1e-9; }, 5000));
  QTest::mouseRelease(form->ToolButton1, Qt::LeftButton);
  QApplication::processEvents();
  const double stepped = angle(0);
  EXPECT_NEAR(std::remainder(stepped - 1.2, 0.1), 0.0, 1e-9);
  EXPECT_NE(crank->Orientation.m[0], before.m[0]);
  EXPECT_NEAR(crank->Orientation.m[0], std::cos(stepped), 1e-9);
  // the held press is one undo step
  EXPECT_EQ(model->UndoList.Count(), undoBefore + 2);
  // close loops: the crank fixed, the cut joint's gap closes
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(crankRow, 1)).center());
  EXPECT_EQ(model->iFixArray[static_cast<size_t>(grid->item(crankRow, 0)->text().toInt() - 1)], 1);
  QTest::mouseClick(close, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(close->isChecked());
  EXPECT_TRUE(w.shown.empty()) << w.shown[0].Msg;
  EXPECT_LT(gap(), 1e-9);
  EXPECT_NEAR(angle(0), stepped, 1e-12);
  EXPECT_EQ(model->UndoList.Count(), undoBefore + 3);
  const double closedPin = angle(1);
  // all to zero: asked, and every coordinate is zero (the loop cannot close there)
  w.shown.clear();
  QTest::mouseClick(close, Qt::LeftButton);
  ASSERT_FALSE(close->isChecked());
  QTest::mouseClick(form->ToolButton5, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_FALSE(w.shown.empty());
  EXPECT_EQ(w.shown[0].Msg, GetResText(409));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(angle(k), 0.0) << k;
  EXPECT_EQ(model->UndoList.Count(), undoBefore + 4);
  EXPECT_TRUE(model->fModified);
  // undo takes each change back: the zeroes, then the closed loop
  m->tbtnUnDoClick(1);
  EXPECT_NEAR(angle(0), stepped, 1e-12);
  EXPECT_NEAR(angle(1), closedPin, 1e-12);
  EXPECT_LT(gap(), 1e-9);
  m->tbtnUnDoClick(1);
  EXPECT_NEAR(angle(0), stepped, 1e-12);
  EXPECT_GT(gap(), 1e-3);
  m->tbtnUnDoClick(1);
  EXPECT_NEAR(angle(0), 1.2, 1e-12);
  m->tbtnUnDoClick(1);
  EXPECT_NEAR(angle(0), 0.0, 1e-12);
  model->SetModified(false);
}

}  // namespace QW_UNIT
}  // namespace qw::test
