// The CAD parts page of the body editor on a model read from a CAD text of
// three parts, each a body of its own: the ticks of the part list, accepted
// or cancelled, move parts between the bodies (a body left without parts
// goes) as one undo step; sorting keeps the ticks.
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "foundation/forms/qw_controls.h"
#include "input/forms/body_editor.h"
#include "input/forms/qw_wizard_form.h"
#include "model/bodies/body.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

constexpr int kBodiesTab = 3;

// a part of mass 1 at (x, 0, 0) with one point and a one-triangle image
std::string CadPart(const std::string& name, double x) {
  const std::string X = std::to_string(x);
  return "with part; name=\"" + name + "\";\r\n  filename=\"" + name + ".stl\";\r\n" +
         "  position=0,0,0,1,0,0,0,1,0,0,0,1;\r\n  inertia=" + X + ",0,0,1,1,1,1,0,0,0;\r\n  points=" + X +
         ",0,0,;\r\n  Vertices = {\r\n  0,0,0;\r\n  1,0,0;\r\n  0,1,0;\r\n  };\r\n  Faces = {\r\n  1,2,3;\r\n  };\r\n";
}

struct PartsWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  int answer = mrYes;
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  TBodyForm* form = nullptr;

  PartsWizard() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return answer;
    };
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadQWCadFile(CadPart("Wheel", 0) + CadPart("Hub", 1) + CadPart("Arm", 2) + "with end;\r\n",
                                     true, false));
    EXPECT_EQ(model->BodyList.Count(), 3);
    wizard = std::make_unique<TQWWizardForm>();
    wizard->resize(1000, 700);
    wizard->SetWizardProject(model.get());
    EXPECT_TRUE(ShowActive(*wizard));
    Open("Wheel");
  }
  ~PartsWizard() {
    wizard.reset();
    model.reset();
    foundation::Services().MessageBox = nullptr;
  }
  QTreeWidget* Tree() const { return wizard->findChild<QTreeWidget*>("ObjectView"); }
  std::vector<std::string> Bodies() const {
    std::vector<std::string> names;
    QTreeWidgetItem* cat = Tree()->topLevelItem(0)->child(kBodiesTab);
    for (int i = 0; i < cat->childCount(); ++i) names.push_back(cat->child(i)->text(0).toStdString());
    return names;
  }
  void Open(const std::string& body) {
    QTreeWidgetItem* cat = Tree()->topLevelItem(0)->child(kBodiesTab);
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < cat->childCount(); ++i)
      if (cat->child(i)->text(0).toStdString() == body) node = cat->child(i);
    ASSERT_NE(node, nullptr) << body;
    Tree()->scrollToItem(node);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(node).center());
    QApplication::processEvents();
    form = dynamic_cast<TBodyForm*>(wizard->ActiveForm());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->fData->GetName(), body);
    // the parts page, by its tab
    QTabBar* bar = form->PageControl->tabBar();
    const int tab = form->PageControl->indexOf(form->tsParts);
    ASSERT_TRUE(form->PageControl->isTabVisible(tab));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    QApplication::processEvents();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsParts);
  }
  TBody* Body() const { return dynamic_cast<TBody*>(form->fData); }
  QListWidget* List() const { return form->clbPartList; }
  int Row(const std::string& name) const {
    for (int i = 0; i < List()->count(); ++i)
      if (List()->item(i)->text().toStdString() == name) return i;
    return -1;
  }
  std::vector<std::string> Ticked() const {
    std::vector<std::string> t;
    for (int i = 0; i < List()->count(); ++i)
      if (List()->item(i)->checkState() == Qt::Checked) t.push_back(List()->item(i)->text().toStdString());
    return t;
  }
  std::vector<std::string> Parts(TBody* b) const {
    std::vector<std::string> t;
    for (TBasicElement* p : b->Parts) t.push_back(p->GetName());
    return t;
  }
  // the part's item clicked, then Enter toggles its tick
  void Toggle(const std::string& name) {
    const int row = Row(name);
    ASSERT_GE(row, 0) << name;
    QListWidgetItem* item = List()->item(row);
    List()->scrollToItem(item);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(item).center());
    ASSERT_EQ(QApplication::focusWidget(), List());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
  }
  void Press(QToolButton* b) {
    ASSERT_TRUE(b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
};

TEST(BodyPartsPage, TicksAcceptedMoveThePartsIntoTheBodyAsOneUndoStepAndCancelPutsThemBack) {
  PartsWizard w;
  EXPECT_EQ(w.List()->count(), 3);
  EXPECT_EQ(w.Ticked(), (std::vector<std::string>{"Wheel"}));
  EXPECT_FALSE(w.form->btnAcceptParts->isEnabled());
  EXPECT_FALSE(w.form->btnSkipParts->isEnabled());
  // a tick is pending until accepted or cancelled
  w.Toggle("Arm");
  EXPECT_EQ(w.Ticked(), (std::vector<std::string>{"Wheel", "Arm"}));
  EXPECT_TRUE(w.form->btnAcceptParts->isEnabled());
  EXPECT_EQ(w.Parts(w.Body()), (std::vector<std::string>{"Wheel"}));
  w.Press(w.form->btnSkipParts);
  EXPECT_EQ(w.Ticked(), (std::vector<std::string>{"Wheel"}));
  EXPECT_FALSE(w.form->btnAcceptParts->isEnabled());
  // accepted: the arm joins the wheel's body, whose own body goes with its joint
  const int records = w.model->UndoList.Count();
  w.Toggle("Arm");
  w.Press(w.form->btnAcceptParts);
  TBody* wheel = w.Body();
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->GetName(), "Wheel");
  EXPECT_EQ(w.Parts(wheel), (std::vector<std::string>{"Wheel", "Arm"}));
  EXPECT_EQ(w.model->BodyList.Count(), 2);
  EXPECT_EQ(w.Bodies(), (std::vector<std::string>{"Wheel", "Hub"}));
  EXPECT_EQ(w.model->JointList.Count(), 2);
  EXPECT_EQ(w.Ticked(), (std::vector<std::string>{"Wheel", "Arm"}));
  EXPECT_FALSE(w.form->btnAcceptParts->isEnabled());
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // the two parts of mass 1 at x = 0 and x = 2
  EXPECT_NEAR(std::stod(wheel->GetMassBody()), 2, 1e-12);
  EXPECT_NEAR(std::stod(wheel->GetCXBody()), 1, 1e-12);
  // one undo brings the arm's body back
  w.wizard->MakeUnDo(1, true);
  QApplication::processEvents();
  EXPECT_EQ(w.model->BodyList.Count(), 3);
  EXPECT_EQ(w.Bodies(), (std::vector<std::string>{"Wheel", "Hub", "Arm"}));
  auto* back = w.model->BodyList[0];
  EXPECT_EQ(w.Parts(back), (std::vector<std::string>{"Wheel"}));
}

TEST(BodyPartsPage, ABodyWhosePartsAllLeaveIsDeletedAndSortingKeepsTheTicks) {
  PartsWizard w;
  w.Open("Hub");
  // sorted by name and back: the same parts ticked
  w.Toggle("Arm");
  ASSERT_EQ(w.Ticked(), (std::vector<std::string>{"Hub", "Arm"}));
  w.form->miSorted->trigger();
  EXPECT_EQ(w.List()->item(0)->text().toStdString(), "Arm");
  EXPECT_EQ(w.Ticked(), (std::vector<std::string>{"Arm", "Hub"}));
  w.form->miSorted->trigger();
  EXPECT_EQ(w.List()->item(0)->text().toStdString(), "Wheel");
  EXPECT_EQ(w.Ticked(), (std::vector<std::string>{"Hub", "Arm"}));
  // the parts of no body are the ones selected by their command
  w.Press(w.form->btnSkipParts);
  w.form->miSkipAllParts->trigger();
  EXPECT_TRUE(w.Ticked().empty());
  w.Press(w.form->btnAcceptParts);
  // the hub lost its only part: the body is gone, the editor shows another
  EXPECT_EQ(w.model->BodyList.Count(), 2);
  EXPECT_EQ(w.Bodies(), (std::vector<std::string>{"Wheel", "Arm"}));
  EXPECT_NE(w.form->fData, nullptr);
  TQWCADObject& m = *w.model;
  EXPECT_EQ(m.GetBodyForPart(m.GetPartByName("Hub")), nullptr);
  w.form->miLostParts->trigger();
  ASSERT_EQ(w.List()->selectedItems().size(), 1);
  EXPECT_EQ(w.List()->selectedItems()[0]->text().toStdString(), "Hub");
  // undo brings the hub back with its part
  w.wizard->MakeUnDo(1, true);
  QApplication::processEvents();
  EXPECT_EQ(w.model->BodyList.Count(), 3);
  ASSERT_NE(m.GetBodyForPart(m.GetPartByName("Hub")), nullptr);
  EXPECT_EQ(m.GetBodyForPart(m.GetPartByName("Hub"))->GetName(), "Hub");
}

// a model without parts has no parts page
TEST(BodyPartsPage, AModelWithoutPartsShowsNoPartsPage) {
  GuiLogCapture log;
  OpenWizard w("FourBar");
  w.Click(w.Node(kBodiesTab, "Crank"));
  auto* form = dynamic_cast<TBodyForm*>(w.wizard->ActiveForm());
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->tsParts)));
}

}  // namespace
}  // namespace qw::test
