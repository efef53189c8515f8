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
#include <QTimer>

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
#include "input/forms/component_drag.h"
#include "input/forms/component_library.h"
#include "input/forms/wizard_panels.h"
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

}  // namespace QW_UNIT
}  // namespace qw::test
