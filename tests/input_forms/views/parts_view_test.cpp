// The CAD parts page of the body editor with the 3D view: the page makes the
// view draw the body's ticked parts, a click on a drawn part selects it in
// the list; in the whole model a click on another body ticks its parts into
// this body (group checking) and hides it until the change is accepted, which
// the editor asks before it shows another body.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "foundation/forms/qw_controls.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "input/forms/body_editor.h"
#include "input/forms/input_animation_window.h"
#include "model/bodies/body.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/input_forms/views/view_wizard.h"

namespace qw::test {
namespace {

// a part whose image is a cube of edge 0.3 centred at (0, y, 0.15)
std::string CubePart(const std::string& name, double y) {
  const double a = y - 0.15, b = y + 0.15;
  auto n = [](double v) { return std::to_string(v); };
  std::string vertices;
  for (int k = 0; k < 8; ++k)
    vertices += "  " + n(k & 1 ? 0.15 : -0.15) + "," + n(k & 2 ? b : a) + "," + n(k & 4 ? 0.3 : 0.0) + ";\r\n";
  // the twelve triangles of the six faces (vertex numbers from 1)
  const int faces[12][3] = {{1, 3, 2}, {2, 3, 4}, {5, 6, 7}, {6, 8, 7}, {1, 2, 5}, {2, 6, 5},
                            {3, 7, 4}, {4, 7, 8}, {1, 5, 3}, {3, 5, 7}, {2, 4, 6}, {4, 8, 6}};
  std::string f;
  for (const auto& t : faces) f += "  " + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]) + ";\r\n";
  return "with part; name=\"" + name + "\";\r\n  filename=\"" + name + ".stl\";\r\n" +
         "  position=0,0,0,1,0,0,0,1,0,0,0,1;\r\n  inertia=0," + n(y) + ",0.15,1,1,1,1,0,0,0;\r\n  points=0," +
         n(y) + ",0,;\r\n  Vertices = {\r\n" + vertices + "  };\r\n  Faces = {\r\n" + f + "  };\r\n";
}

struct PartsView {
  GuiLogCapture log;
  std::vector<std::string> asked;
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  TInpAnimationWindow* view = nullptr;
  TBodyForm* form = nullptr;

  PartsView() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return mrYes;
    };
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadQWCadFile(
        CubePart("Wheel", -0.6) + CubePart("Hub", 0.0) + CubePart("Arm", 0.6) + "with end;\r\n", true, false));
    EXPECT_EQ(model->BodyList.Count(), 3);
    // each part's image in a colour of its own
    const TColor colours[3] = {kRed, kBlue, kGreen};
    for (int i = 0; i < 3; ++i) {
      const int32_t go = model->GOIndexByFileName(model->PartList[i]->FileName);
      auto* g = dynamic_cast<TGraphicObject*>(model->GOList.GetItem(go));
      EXPECT_NE(g, nullptr);
      if (!g) continue;
      for (TGraphicElement* e : g->GEList) {
        ColorToGLColor(e->Material.Diffuse, colours[i]);
        ColorToGLColor(e->Material.Emission, colours[i]);
        ColorToGLColor(e->Material.Specular, 0);
        ColorToGLColor(e->Material.Ambient, 0);
      }
    }
    wizard = ShownInputWizard(model.get(), view);
    PlainFullView(*view);
    view->FormResize();
  }
  ~PartsView() {
    wizard.reset();
    model.reset();
    foundation::Services().MessageBox = nullptr;
  }
  QImage Grab() {
    view->FormPaint();
    return view->PaintBox->grabFramebuffer();
  }
  QTreeWidget* Tree() const { return wizard->findChild<QTreeWidget*>("ObjectView"); }
  void Open(const std::string& body) {
    const QList<QTreeWidgetItem*> nodes = Tree()->findItems(QString::fromStdString(body), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(nodes.size(), 1);
    Tree()->scrollToItem(nodes[0]);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(nodes[0]).center());
    QApplication::processEvents();
    form = dynamic_cast<TBodyForm*>(wizard->ActiveForm());
    ASSERT_NE(form, nullptr);
  }
  void PartsPage() {
    QTabBar* bar = form->PageControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(form->PageControl->indexOf(form->tsParts)).center());
    QApplication::processEvents();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsParts);
  }
  // the view's whole/single button
  void WholeOrSingle(bool Whole) {
    if (view->fDrawFull == Whole) return;
    QAction* a = view->findChild<QAction*>("tbtnFullSingle");
    ASSERT_NE(a, nullptr);
    a->trigger();
    QApplication::processEvents();
    ASSERT_EQ(view->fDrawFull, Whole);
  }
  std::vector<std::string> Ticked() const {
    std::vector<std::string> t;
    for (int i = 0; i < form->clbPartList->count(); ++i)
      if (form->clbPartList->item(i)->checkState() == Qt::Checked) t.push_back(form->clbPartList->item(i)->text().toStdString());
    return t;
  }
};

TEST(PartsView, TheViewDrawsTheTickedPartsAndAPickOnAnotherBodyTicksItsPartsUntilAccepted) {
  PartsView p;
  p.Open("Wheel");
  p.PartsPage();
  ASSERT_EQ(p.view->fDrawObjectType, awtPartSet);
  // the body's ticked parts alone
  p.WholeOrSingle(false);
  QImage im = p.Grab();
  const Blob wheel = Find(im, kRed);
  EXPECT_GT(wheel.count, 100);
  EXPECT_EQ(Find(im, kBlue).count, 0);
  EXPECT_EQ(Find(im, kGreen).count, 0);
  // a click on a drawn part selects it in the list
  QTest::mouseClick(p.view->PaintBox, Qt::LeftButton, {}, wheel.centre);
  QApplication::processEvents();
  ASSERT_EQ(p.form->clbPartList->selectedItems().size(), 1);
  EXPECT_EQ(p.form->clbPartList->selectedItems()[0]->text().toStdString(), "Wheel");
  EXPECT_EQ(p.model->GetPartByName("Wheel")->Tag, 1);

  // the whole model: a click on the arm's body gives its part to the wheel's body
  p.WholeOrSingle(true);
  im = p.Grab();
  const Blob arm = Find(im, kGreen);
  ASSERT_GT(arm.count, 100);
  EXPECT_GT(Find(im, kBlue).count, 100);
  TBody* armBody = p.model->GetBodyForPart(p.model->GetPartByName("Arm"));
  ASSERT_NE(armBody, nullptr);
  QTest::mouseClick(p.view->PaintBox, Qt::LeftButton, {}, arm.centre);
  QApplication::processEvents();
  EXPECT_EQ(p.Ticked(), (std::vector<std::string>{"Wheel", "Arm"}));
  EXPECT_FALSE(armBody->BodyVisible);
  EXPECT_EQ(Find(p.Grab(), kGreen).count, 0);
  EXPECT_TRUE(p.form->btnAcceptParts->isEnabled());
  // nothing moved yet
  EXPECT_EQ(p.model->BodyList.Count(), 3);
  EXPECT_TRUE(p.asked.empty());

  // another body shown: the pending change is asked for, and accepted
  p.Open("Hub");
  ASSERT_EQ(p.asked.size(), 1u);
  EXPECT_EQ(p.asked[0], GetResText(1408));
  EXPECT_EQ(p.form->fData->GetName(), "Hub");
  ASSERT_NE(p.Tree()->currentItem(), nullptr);
  EXPECT_EQ(p.Tree()->currentItem()->text(0).toStdString(), "Hub");
  EXPECT_EQ(p.model->BodyList.Count(), 2);
  TBody* wheelBody = p.model->GetBodyForPart(p.model->GetPartByName("Wheel"));
  ASSERT_NE(wheelBody, nullptr);
  EXPECT_EQ(p.model->GetBodyForPart(p.model->GetPartByName("Arm")), wheelBody);
  // the whole model shows the wheel's body with both its parts: the arm's
  // image (made anew from the part) where the arm's cube stands
  p.WholeOrSingle(true);
  im = p.Grab();
  EXPECT_GT(Find(im, kRed).count, 100);
  int32_t x = 0, y = 0;
  p.view->PointToMouse(TVector3{0.0, 0.6, 0.15}, x, y);
  int drawn = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) drawn += !Near(im.pixel(x + dx, y + dy), 0xFFFFFF, 20);
  EXPECT_GT(drawn, 40);
}

// the body whose parts were ticked here is opened next: the change is
// accepted first, which takes that body away, and the editor stays on the
// body that took its parts
TEST(PartsView, OpeningTheBodyAPendingChangeTakesAwayShowsTheBodyThatTookItsParts) {
  PartsView p;
  p.Open("Wheel");
  p.PartsPage();
  p.WholeOrSingle(true);
  const Blob arm = Find(p.Grab(), kGreen);
  ASSERT_GT(arm.count, 100);
  QTest::mouseClick(p.view->PaintBox, Qt::LeftButton, {}, arm.centre);
  QApplication::processEvents();
  ASSERT_EQ(p.Ticked(), (std::vector<std::string>{"Wheel", "Arm"}));
  const QList<QTreeWidgetItem*> nodes = p.Tree()->findItems("Arm", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(nodes.size(), 1);
  QTest::mouseClick(p.Tree()->viewport(), Qt::LeftButton, {}, p.Tree()->visualItemRect(nodes[0]).center());
  QApplication::processEvents();
  ASSERT_EQ(p.asked.size(), 1u);
  EXPECT_EQ(p.model->BodyList.Count(), 2);
  auto* form = dynamic_cast<TBodyForm*>(p.wizard->ActiveForm());
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->fData, nullptr);
  EXPECT_EQ(form->fData->GetName(), "Wheel");
  ASSERT_NE(p.Tree()->currentItem(), nullptr);
  EXPECT_EQ(p.Tree()->currentItem()->text(0).toStdString(), "Wheel");
  EXPECT_TRUE(p.Tree()->findItems("Arm", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}

// without group checking a click on another body selects its parts in the
// list; Alt and a click give them to this body at once
TEST(PartsView, WithoutGroupCheckingAClickSelectsAndAltClickMovesTheParts) {
  PartsView p;
  p.Open("Wheel");
  p.PartsPage();
  QTest::mouseClick(p.form->btnGroupChecking, Qt::LeftButton);
  EXPECT_FALSE(p.form->fGroupChecking);
  EXPECT_FALSE(p.form->btnGroupChecking->isChecked());
  p.WholeOrSingle(true);
  const Blob hub = Find(p.Grab(), kBlue);
  ASSERT_GT(hub.count, 100);
  QTest::mouseClick(p.view->PaintBox, Qt::LeftButton, {}, hub.centre);
  QApplication::processEvents();
  EXPECT_EQ(p.Ticked(), (std::vector<std::string>{"Wheel"}));
  ASSERT_EQ(p.form->clbPartList->selectedItems().size(), 1);
  EXPECT_EQ(p.form->clbPartList->selectedItems()[0]->text().toStdString(), "Hub");
  EXPECT_FALSE(p.form->btnAcceptParts->isEnabled());
  // Alt: accepted at once, without a question
  QTest::mouseClick(p.view->PaintBox, Qt::LeftButton, Qt::AltModifier, hub.centre);
  QApplication::processEvents();
  EXPECT_TRUE(p.asked.empty());
  EXPECT_EQ(p.model->BodyList.Count(), 2);
  EXPECT_EQ(p.model->GetBodyForPart(p.model->GetPartByName("Hub")), p.form->fData);
  EXPECT_EQ(p.Ticked(), (std::vector<std::string>{"Wheel", "Hub"}));
  EXPECT_FALSE(p.form->btnAcceptParts->isEnabled());
}

}  // namespace
}  // namespace qw::test
