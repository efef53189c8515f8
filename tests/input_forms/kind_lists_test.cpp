// The kind lists of the editors, chosen by their visible texts as a person
// chooses them: the image element's kind box, the explorer's "Add to" menu of
// the images, a body's "Create an image" menu, the kind boxes of contacts,
// special forces and linear forces, and the joints' kind list. Every text
// must build the kind it names: the element's kind, the kind's own fields
// and the "type=" keyword of the saved model text.
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QToolButton>

#include <string>
#include <vector>

#include "foundation/forms/qw_controls.h"
#include "foundation/services.h"
#include "graphics/graphic_object.h"
#include "input/forms/body_editor.h"
#include "input/forms/contact_editors.h"
#include "input/forms/graphic_editors.h"
#include "input/forms/joint_editor.h"
#include "input/forms/linear_force_editor.h"
#include "input/forms/sfrc_editors.h"
#include "input/forms/wizard_panels.h"
#include "model/bodies/body.h"
#include "model/contacts/contact.h"
#include "model/forces/linear_force.h"
#include "model/forces/sfrc_element.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace QW_UNIT {

constexpr int kImagesTab = 2, kBodiesTab = 3, kJointsTab = 4, kLinearTab = 7, kContactsTab = 8, kSpecialTab = 10;

// the texts of a combo box's items
std::vector<std::string> Items(const QComboBox* combo) {
  std::vector<std::string> r;
  for (int i = 0; i < combo->count(); ++i) r.push_back(combo->itemText(i).toStdString());
  return r;
}

// the item of a combo box with this text picked from its open list, as a
// person picks it; false when the list has no such text
bool PickText(QComboBox* combo, const std::string& text) {
  const int k = combo->findText(QString::fromStdString(text), Qt::MatchExactly);
  if (k < 0) return false;
  combo->showPopup();
  QApplication::processEvents();
  QAbstractItemView* view = combo->view();
  view->scrollTo(view->model()->index(k, 0));
  const QRect r = view->visualRect(view->model()->index(k, 0));
  if (r.isEmpty()) return false;
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
  return true;
}

// the item of an open menu with this text, or null
QAction* ItemWithText(QMenu* menu, const std::string& text) {
  for (QAction* a : menu->actions())
    if (a->isVisible() && a->text().toStdString() == text) return a;
  return nullptr;
}

// a click on an item of an open menu; a sub-menu's item opens the sub-menu
void Choose(QMenu* menu, QAction* item) {
  ASSERT_TRUE(menu->isVisible());
  ASSERT_NE(item, nullptr);
  const QRect r = menu->actionGeometry(item);
  ASSERT_FALSE(r.isEmpty()) << item->text().toStdString();
  QTest::mouseClick(menu, Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
}

// a click on the item of an open menu that opens its sub-menu
bool OpenSubMenu(QMenu* menu, QAction* item) {
  Choose(menu, item);
  QMenu* sub = item->menu();
  for (int i = 0; i < 100 && sub && !sub->isVisible(); ++i) QTest::qWait(10);
  return sub && sub->isVisible();
}

// the head of the saved block of the element named Name: the line with
// "name="Name";" and the line after it
std::string LineOf(const std::string& text, const std::string& name) {
  const size_t at = text.find("name=\"" + name + "\";");
  if (at == std::string::npos) return {};
  const size_t line = text.rfind('\n', at);
  const size_t from = line == std::string::npos ? 0 : line + 1;
  size_t to = text.find('\n', at);
  if (to != std::string::npos) to = text.find('\n', to + 1);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// the kind words of the saved image elements, in their order
std::vector<std::string> ElementWords(const std::string& text) {
  std::vector<std::string> r;
  const std::string key = "with ge; type= ";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const size_t from = at + key.size();
    r.push_back(text.substr(from, text.find(';', from) - from));
  }
  return r;
}

struct KindWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  KindWizard() : OpenWizard("FourBar") {
    // a change of kind is confirmed
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return mrYes;
    };
  }
  ~KindWizard() { foundation::Services().MessageBox = nullptr; }
  TQWMBSObject* Mbs() const { return dynamic_cast<TQWMBSObject*>(model.get()); }
  // a right press on a category of the tree opens its add menu
  QMenu* AddMenu(int tab) const {
    Tree()->scrollToItem(Category(tab));
    const QPoint p = Tree()->visualItemRect(Category(tab)).center();
    QTest::mousePress(Tree()->viewport(), Qt::RightButton, {}, p);
    QTest::mouseRelease(Tree()->viewport(), Qt::RightButton, {}, p);
    QApplication::processEvents();
    return wizard->ExplorerForm->PopupMenuCreate;
  }
};

// the image element kinds: text, kind, saved word, the kind form
struct ImageKind {
  const char* text;
  int kind;
  const char* word;
  const char* form;
};
const ImageKind kImageKinds[] = {
    {"Polygon", ge::POLYGON, "POLYGON", "PolyForm"},
    {"Ellipse", ge::ELLIPSE, "ELLIPSE", "EllForm"},
    {"Box", ge::BAR, "BAR", "BoxForm"},
    {"Helix", ge::SPRING, "SPRING", "SprForm"},
    {"Ellipsoid", ge::ELLIPSOID, "ELLIPSOID", "EldForm"},
    {"Cylinder", ge::CYLINDER, "CYLINDER", "CylForm"},
    {"Parametric surface", ge::PARAMETRICAL, "PARAMETRICAL", "ParGEForm"},
    {"Profiled body", ge::PROFILED, "PROFILED", "ProfileForm"},
    {"Function surface", ge::ZPARAMETRICAL, "ZPARAMETRICAL", "ZGoParForm"},
    {"Spring", ge::SPRING3D, "SPRING3D", "SpringGEForm"},
    {"Link", ge::LINK, "LINK", "GeLinkForm"},
    {"Plate", ge::PLATE, "PLATE", "GEPlateForm"},
    {"Included image", ge::GO, "GO", "GeGoForm"},
};

std::vector<std::string> ImageTexts() {
  std::vector<std::string> r;
  for (const ImageKind& c : kImageKinds) r.push_back(c.text);
  return r;
}

TEST(KindLists, TheImageElementKindBoxBuildsTheKindItNames) {
  KindWizard w;
  w.Click(w.Category(kImagesTab));
  auto* go = dynamic_cast<TGOForm*>(w.wizard->ActiveForm());
  ASSERT_NE(go, nullptr);
  QTest::mouseClick(go->btnAdd, Qt::LeftButton);
  TGrEForm* list = go->GrEForm;
  ASSERT_NE(list, nullptr);
  QTest::mouseClick(list->btnAdd, Qt::LeftButton);
  auto* image = dynamic_cast<TGraphicObject*>(w.Mbs()->GOList[0]);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GEList.Count(), 1);
  TGraphicElement* e = image->GEList[0];
  EXPECT_EQ(Items(list->cbGETypeEx), ImageTexts());
  for (const ImageKind& c : kImageKinds) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(PickText(list->cbGETypeEx, c.text));
    EXPECT_EQ(e->GetGrElementType(), c.kind);
    ASSERT_NE(list->CurrentForm, nullptr);
    EXPECT_EQ(list->CurrentForm->objectName().toStdString(), c.form);
    EXPECT_EQ(ElementWords(w.Text()), std::vector<std::string>{c.word});
    // the element bears the name of its kind, in the tree too
    EXPECT_EQ(e->GetName(), c.text);
    QTreeWidgetItem* node = w.Node(kImagesTab, image->GetName());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Children(node), std::vector<std::string>{c.text});
  }
}

TEST(KindLists, TheExplorersAddMenuOfImagesBuildsTheKindItNames) {
  for (const ImageKind& c : kImageKinds) {
    SCOPED_TRACE(c.text);
    KindWizard w;
    QMenu* menu = w.AddMenu(kImagesTab);
    ASSERT_TRUE(menu->isVisible());
    QAction* add = w.wizard->ExplorerForm->miAddElement;
    ASSERT_NE(add->menu(), nullptr);
    std::vector<std::string> texts;
    for (QAction* a : add->menu()->actions()) texts.push_back(a->text().toStdString());
    EXPECT_EQ(texts, ImageTexts());
    ASSERT_TRUE(OpenSubMenu(menu, add));
    Choose(add->menu(), ItemWithText(add->menu(), c.text));
    ASSERT_EQ(w.Mbs()->GOList.Count(), 1);
    auto* image = dynamic_cast<TGraphicObject*>(w.Mbs()->GOList[0]);
    ASSERT_EQ(image->GEList.Count(), 1);
    EXPECT_EQ(image->GEList[0]->GetGrElementType(), c.kind);
    EXPECT_EQ(image->GEList[0]->GetName(), c.text);
    EXPECT_EQ(ElementWords(w.Text()), std::vector<std::string>{c.word});
    // the new image's node lists its element under the kind's name
    QTreeWidgetItem* node = w.Node(kImagesTab, image->GetName());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Children(node), std::vector<std::string>{c.text});
  }
}

TEST(KindLists, ABodysCreateAnImageMenuBuildsTheKindItNames) {
  for (const ImageKind& c : kImageKinds) {
    SCOPED_TRACE(c.text);
    KindWizard w;
    w.Click(w.Node(kBodiesTab, "Coupler"));
    auto* f = dynamic_cast<TBodyForm*>(w.wizard->ActiveForm());
    ASSERT_NE(f, nullptr);
    TBody* coupler = w.model->BodyList[1];
    ASSERT_LT(coupler->fGoIndex, 0) << "the fixture's coupler has no image";
    QTest::mouseClick(f->btnAdjustedJoint, Qt::LeftButton);
    QApplication::processEvents();
    QMenu* menu = f->AdjestedJointPopUp;
    ASSERT_TRUE(menu->isVisible());
    std::vector<std::string> texts;
    for (QAction* a : f->miCreateGO->actions()) texts.push_back(a->text().toStdString());
    EXPECT_EQ(texts, ImageTexts());
    ASSERT_TRUE(OpenSubMenu(menu, f->miCreateGO->menuAction()));
    Choose(f->miCreateGO, ItemWithText(f->miCreateGO, c.text));
    ASSERT_EQ(w.Mbs()->GOList.Count(), 1);
    EXPECT_EQ(coupler->fGoIndex, 0);
    auto* image = dynamic_cast<TGraphicObject*>(w.Mbs()->GOList[0]);
    ASSERT_EQ(image->GEList.Count(), 1);
    EXPECT_EQ(image->GEList[0]->GetGrElementType(), c.kind);
    EXPECT_EQ(ElementWords(w.Text()), std::vector<std::string>{c.word});
    // the image's element shows the kind's own form under its kind's name
    w.Click(w.Node(kImagesTab, image->GetName()));
    auto* go = dynamic_cast<TGOForm*>(w.wizard->ActiveForm());
    ASSERT_NE(go, nullptr);
    ASSERT_NE(go->GrEForm->CurrentForm, nullptr);
    EXPECT_EQ(go->GrEForm->CurrentForm->objectName().toStdString(), c.form);
    EXPECT_EQ(go->GrEForm->cbGETypeEx->currentText().toStdString(), c.text);
    EXPECT_EQ(image->GEList[0]->GetName(), c.text);
    EXPECT_EQ(Children(w.Node(kImagesTab, image->GetName())), std::vector<std::string>{c.text});
  }
}

// a kind of a two-body element: text, kind, saved word, the kind's sub-form
struct TwoBodyKind {
  const char* text;
  int kind;
  const char* word;
  const char* form;
};

TEST(KindLists, TheContactKindBoxBuildsTheKindItNames) {
  const TwoBodyKind cases[] = {
      {"Point-to-plane contact", ckPlanePoint, "plane_point", "cPlanePointForm"},
      {"Sphere-to-plane contact", ckPlaneSphere, "plane_sphere", "cPlaneSphereForm"},
      {"Circle-to-plane contact", ckPlaneCircle, "plane_circle", "cPlaneCircleForm"},
      {"Sphere-to-sphere contact", ckSphereSphere, "sphere_sphere", "ContSphereSphereForm"},
      {"Point-to-surface contact", ckZPoints, "z_points", "cZPointForm"},
      {"Sphere-to-surface contact", ckZSphere, "z_sphere", "ZContactSphereForm"},
      {"Circle-to-surface contact", ckZCircle, "z_circle", "ZContactCircleForm"},
      {"Point-to-curve contact", ckPointCurve, "point_curve", "CFrcPointCurveForm"},
      {"Circle-in-cylinder contact", ckCylinderCircle, "cylinder_circle", "cCylinderCircleForm"},
  };
  KindWizard w;
  w.Click(w.Category(kContactsTab));
  std::vector<std::string> texts;
  for (const TwoBodyKind& c : cases) texts.push_back(c.text);
  for (const TwoBodyKind& c : cases) {
    SCOPED_TRACE(c.text);
    auto* f = dynamic_cast<TCFrcForm*>(w.wizard->ActiveForm());
    ASSERT_NE(f, nullptr);
    QTest::mouseClick(f->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
    auto* contact = dynamic_cast<TContFrc*>(f->fData);
    ASSERT_NE(contact, nullptr);
    ASSERT_TRUE(f->cbElementTypeEx->isVisible());
    EXPECT_EQ(Items(f->cbElementTypeEx), texts);
    ASSERT_TRUE(PickText(f->cbElementTypeEx, c.text));
    EXPECT_EQ(contact->GetElementType(), c.kind);
    ASSERT_NE(f->SubForm, nullptr);
    EXPECT_EQ(f->SubForm->objectName().toStdString(), c.form);
    EXPECT_NE(LineOf(w.Text(), contact->GetName()).find(std::string("type=") + c.word + ";"), std::string::npos)
        << LineOf(w.Text(), contact->GetName());
  }
}

TEST(KindLists, TheSpecialForceKindBoxBuildsTheKindItNames) {
  const TwoBodyKind cases[] = {
      {"Gear pair", sfrcGearing, "gear", "GearForm"},
      {"Chain gear", sfrcChainGear, "chaingear", "ChainGearForm"},
      {"Combined friction", sfrcComboFriction, "combofriction", "ComboFrictionForm"},
      {"Cam", sfrcCam, "cam", "CamForm"},
      {"Spring", sfrcSpring, "spring", "SpringForm"},
      {"Rack and pinion", sfrcRack, "rack", "sfrcRackForm"},
      {"Bushing", sfrcBushing, "bushing", "BushingForm"},
  };
  KindWizard w;
  w.Click(w.Category(kSpecialTab));
  std::vector<std::string> texts;
  for (const TwoBodyKind& c : cases) texts.push_back(c.text);
  for (const TwoBodyKind& c : cases) {
    SCOPED_TRACE(c.text);
    auto* f = dynamic_cast<TsFrcForm*>(w.wizard->ActiveForm());
    ASSERT_NE(f, nullptr);
    QTest::mouseClick(f->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
    auto* force = dynamic_cast<TSpecialFrc*>(f->fData);
    ASSERT_NE(force, nullptr);
    ASSERT_TRUE(f->cbElementTypeEx->isVisible());
    EXPECT_EQ(Items(f->cbElementTypeEx), texts);
    ASSERT_TRUE(PickText(f->cbElementTypeEx, c.text));
    EXPECT_EQ(force->SFrcType, c.kind);
    ASSERT_NE(f->CurrentForm, nullptr);
    EXPECT_EQ(f->CurrentForm->objectName().toStdString(), c.form);
    EXPECT_NE(LineOf(w.Text(), force->GetName()).find(std::string("type=") + c.word + ";"), std::string::npos)
        << LineOf(w.Text(), force->GetName());
  }
}

TEST(KindLists, TheLinearForceKindBoxBuildsTheKindItNames) {
  // the stationary force belongs to the elastic kind only
  const struct {
    const char* text;
    int kind;
    const char* word;
    bool stationaryForce;
  } cases[] = {{"Elastic", 0, "elast", true}, {"Dissipative", 1, "diss", false}};
  KindWizard w;
  w.Click(w.Category(kLinearTab));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto* f = dynamic_cast<TLFrcForm*>(w.wizard->ActiveForm());
    ASSERT_NE(f, nullptr);
    QTest::mouseClick(f->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
    auto* force = dynamic_cast<TLFrc*>(f->fData);
    ASSERT_NE(force, nullptr);
    ASSERT_TRUE(f->cbElementTypeEx->isVisible());
    EXPECT_EQ(Items(f->cbElementTypeEx), (std::vector<std::string>{"Elastic", "Dissipative"}));
    // the other kind first, so that the pick is a change
    f->SetElementTypeByIndex(1 - c.kind);
    ASSERT_TRUE(PickText(f->cbElementTypeEx, c.text));
    EXPECT_EQ(force->GetElementType(), c.kind);
    EXPECT_EQ(!f->gbStatFrc->isHidden(), c.stationaryForce);
    EXPECT_NE(LineOf(w.Text(), force->GetName()).find(std::string("type=") + c.word + ";"), std::string::npos)
        << LineOf(w.Text(), force->GetName());
  }
}

TEST(KindLists, TheJointKindListNamesTheKindItsEntryBuilds) {
  // the joint editor keeps its kind box hidden: the wizard chooses an entry
  // of the list by its position, as its menus do
  const struct {
    const char* text;
    int kind;
    const char* word;
  } cases[] = {
      {"Revolute", jkRotat, "comm"},  {"Prismatic", jkTransl, "comm"},       {"Six degrees of freedom", jk6Dof, "comm"},
      {"Generalized", jkComm, "comm"}, {"Free", jkFict, "fict"},             {"Rod", jkRod, "rod"},
      {"CAD mate", jkMate, "matejoint"}, {"Constant velocity", jkConVel, "convel"},
  };
  KindWizard w;
  w.Click(w.Node(kJointsTab, "Pin"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto* f = dynamic_cast<TJointForm*>(w.wizard->ActiveForm());
    ASSERT_NE(f, nullptr);
    f->btnAddClick();
    QApplication::processEvents();
    auto* joint = dynamic_cast<TJoint*>(f->fData);
    ASSERT_NE(joint, nullptr);
    const int entry = f->cbElementTypeEx->findText(c.text, Qt::MatchExactly);
    ASSERT_GE(entry, 0) << ::testing::PrintToString(Items(f->cbElementTypeEx));
    f->SetElementTypeByIndex(entry);
    EXPECT_EQ(joint->GetElementType(), c.kind);
    const std::string line = LineOf(w.Text(), joint->GetName());
    EXPECT_NE(line.find(std::string("type=") + c.word + ";"), std::string::npos) << line;
  }
  // the six-degrees-of-freedom and the revolute kinds differ in their coordinates
  EXPECT_EQ(dynamic_cast<TJoint*>(w.model->JointList[4])->GetCoordNumber(true), 1);
  EXPECT_EQ(dynamic_cast<TJoint*>(w.model->JointList[6])->GetCoordNumber(true), 6);
}

}  // namespace QW_UNIT
}  // namespace qw::test
