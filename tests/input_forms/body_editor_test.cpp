// The body editor and its embedded rigid-body data form on the four-bar
// model: each field typed reaches the body (its getters and the saved model
// text) as one undo step, refused expressions keep the old text with the
// model check's message, a body added with its own joint is placed by the
// position and angle fields, its point grid, and the inertia computed from
// a box and a cylinder image against their closed forms, also when the
// image's mesh was never made.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/forms/qw_edit.h"
#include "foundation/text_utils.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/bar.h"
#include "graphics/kinds/cylinder.h"
#include "input/forms/body_editor.h"
#include "input/forms/rigid_body_data_editor.h"
#include "input/forms/simple_edit_form.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/bodies/rigid_body_data.h"
#include "model/expression_checks.h"
#include "modeltext/error_code_messages.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

constexpr int kBodies = 3;

struct BodyWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  int answer = mrNo;
  BodyWizard() : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return answer;
    };
    Click(Node(kBodies, "Crank"));
  }
  ~BodyWizard() { foundation::Services().MessageBox = nullptr; }
  TBodyForm* Form() const { return dynamic_cast<TBodyForm*>(wizard->ActiveForm()); }
  TRigidBodyForm* Rigid() const { return wizard->findChild<TRigidBodyForm*>("RigidBodyForm"); }
  TBody* Current() const { return dynamic_cast<TBody*>(Form()->fData); }
  // a new body with its own joint, as the header's button makes it
  TBody* AddBodyWithJoint() {
    QTest::mouseClick(Find<QToolButton>("btnAddBodyAndJoint"), Qt::LeftButton);
    QApplication::processEvents();
    return Current();
  }
  // the model check's own message for a refused text
  std::string CheckMessage(const std::string& text, TExpressionType kind = etConstant) {
    asked.clear();
    int32_t pos = 0;
    EXPECT_FALSE(VerifyExpression(text, kind, model.get(), true, pos)) << text;
    InputError = false;
    std::string m = asked.empty() ? std::string() : asked.back();
    asked.clear();
    return m;
  }
};

// the saved text holds "key=value;"
bool Holds(const std::string& text, const std::string& key, const std::string& value) {
  const std::string s = key + "=" + value + ";";
  for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 1))
    if (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\n') return true;
  return false;
}

TEST(BodyEditor, EachInertiaFieldReachesTheBodyAndUndoBringsTheOldTextBack) {
  struct Case {
    const char* edit;
    const char* key;
    const char* typed;
    std::string (TBody::*get)() const;
  } cases[] = {
      {"edMass", "m", "3.5", &TBody::GetMassBody},     {"edIx", "ixx", "0.25", &TBody::GetIXBody},
      {"edIxy", "ixy", "0.01", &TBody::GetIXYBody},    {"edIxz", "ixz", "-0.02", &TBody::GetIXZBody},
      {"edIy", "iyy", "mc*lc^2", &TBody::GetIYBody},   {"edIyz", "iyz", "0.03", &TBody::GetIYZBody},
      {"edIz", "izz", "2*lc", &TBody::GetIZBody},      {"edXC", "rcx", "0.15", &TBody::GetCXBody},
      {"edYC", "rcy", "lc", &TBody::GetCYBody},        {"edZC", "rcz", "-0.05", &TBody::GetCZBody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    BodyWizard w;
    ASSERT_NE(w.Form(), nullptr);
    ASSERT_NE(w.Rigid(), nullptr);
    TBody* crank = w.model->BodyList[0];
    auto* edit = w.Find<TQwEdit>(c.edit);
    ASSERT_NE(edit, nullptr);
    const std::string old = (crank->*c.get)();
    EXPECT_EQ(edit->text().toStdString(), old);
    const int records = w.model->UndoList.Count();
    OpenWizard::TypeInto(edit, c.typed);
    EXPECT_EQ((crank->*c.get)(), c.typed);
    EXPECT_TRUE(Holds(w.Text(), c.key, c.typed)) << w.Text();
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    EXPECT_TRUE(w.model->fModified);
    // Enter again with the same text is no new step
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    // the text reads back with the value typed
    TQWCADObject back;
    ASSERT_TRUE(back.ReadFromString(w.Text()));
    EXPECT_EQ((back.BodyList[0]->*c.get)(), c.typed);
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ((crank->*c.get)(), old);
  }
  // the centre's value follows its text
  BodyWizard w;
  OpenWizard::TypeInto(w.Find<TQwEdit>("edXC"), "lc");
  EXPECT_DOUBLE_EQ(w.model->BodyList[0]->GetInertiaParameter(7), 0.2);
}

TEST(BodyEditor, ARefusedExpressionKeepsTheOldTextAndSaysWhatTheCheckSays) {
  BodyWizard w;
  TBody* crank = w.model->BodyList[0];
  for (const char* field : {"edMass", "edIy", "edZC"}) {
    for (const char* bad : {"mc*+2", "(lc", "2*)"}) {
      SCOPED_TRACE(std::string(field) + " " + bad);
      const std::string before = w.Text();
      const std::string expected = w.CheckMessage(bad);
      ASSERT_FALSE(expected.empty());
      const int records = w.model->UndoList.Count();
      OpenWizard::TypeInto(w.Find<TQwEdit>(field), bad);
      ASSERT_FALSE(w.asked.empty());
      EXPECT_EQ(w.asked.front(), expected);
      w.asked.clear();
      EXPECT_EQ(w.Text(), before);
      EXPECT_EQ(w.model->UndoList.Count(), records);
      // the form shows the body again: the old text comes back
      w.Click(w.Node(kBodies, "Coupler"));
      w.Click(w.Node(kBodies, "Crank"));
      EXPECT_EQ(w.Find<TQwEdit>("edMass")->text().toStdString(), crank->GetMassBody());
    }
  }
}

TEST(BodyEditor, ABodyWithItsOwnJointIsPlacedByThePositionAndAngleFields) {
  BodyWizard w;
  TBody* b = w.AddBodyWithJoint();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->BodyJoint, nullptr);
  EXPECT_EQ(w.model->BodyList.Count(), 4);
  TBodyForm* f = w.Form();
  EXPECT_FALSE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsPosition)) == false);
  struct Case {
    const char* edit;
    int axis;
    const char* typed;
  } cases[] = {{"edTranslX", 1, "0.5"}, {"edTranslY", 2, "-1.25"}, {"edTranslZ", 3, "2"}};
  auto coordinate = [](TBody* body, int k) {
    auto* j = dynamic_cast<TJoint*>(body->BodyJoint.get());
    return j && j->GeneralData() ? j->GeneralData()->GetVariableET(k - 1)->Coord0() : -999.0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    const int records = w.model->UndoList.Count();
    OpenWizard::TypeInto(w.Find<TQwEdit>(c.edit), c.typed);
    EXPECT_DOUBLE_EQ(b->Position(c.axis), std::stod(c.typed));
    EXPECT_DOUBLE_EQ(coordinate(b, c.axis), std::stod(c.typed));
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    // the saved text places the body there again
    TQWCADObject back;
    ASSERT_TRUE(back.ReadFromString(w.Text()));
    ASSERT_EQ(back.BodyList.Count(), 4);
    EXPECT_DOUBLE_EQ(coordinate(back.BodyList[3], c.axis), std::stod(c.typed));
    // the same value in another spelling is no change
    OpenWizard::TypeInto(w.Find<TQwEdit>(c.edit), std::string(c.typed) + "e0");
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  }
  w.wizard->MakeUnDo(1, true);
  EXPECT_DOUBLE_EQ(coordinate(w.model->BodyList[3], 3), 0.0);

  // Cardan angles (1,2,3): 90 degrees about z turns x into y
  b = w.model->BodyList[3];
  w.Click(w.Node(kBodies, b->GetName()));
  f = w.Form();
  f->cbAngleTypes->setCurrentIndex(1);
  f->cbAngleTypesChange();
  QDoubleSpinBox* a3 = f->seAngle3;
  QTest::mouseClick(a3, Qt::LeftButton);
  a3->selectAll();
  QTest::keyClicks(a3, "90");
  QTest::keyClick(a3, Qt::Key_Return);
  QApplication::processEvents();
  const double want[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(b->Orientation(r, c), want[r - 1][c - 1], 1e-12) << r << c;
  // the next body editor shows the same sequence
  w.Click(w.Node(kBodies, "Crank"));
  w.Click(w.Node(kBodies, b->GetName()));
  EXPECT_EQ(w.Form()->cbAngleTypes->currentIndex(), 1);
  EXPECT_NEAR(w.Form()->seAngle3->value(), 90, 1e-9);
}

TEST(BodyEditor, TheInnerJointSwitchFixesOrFreesTheOwnJoint) {
  BodyWizard w;
  TBody* b = w.AddBodyWithJoint();
  ASSERT_NE(b, nullptr);
  auto* j = dynamic_cast<TJoint*>(b->BodyJoint.get());
  ASSERT_NE(j, nullptr);
  TGeneralizedJoint* g = j->GeneralData();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ETEnabledVariableCount(), 6);
  const int records = w.model->UndoList.Count();
  QTest::mouseClick(w.Find<QRadioButton>("rbDOF0"), Qt::LeftButton);
  EXPECT_EQ(g->ETEnabledVariableCount(), 0);
  EXPECT_EQ(j->UserWeight, 0.0);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  QTest::mouseClick(w.Find<QRadioButton>("rbDOF6"), Qt::LeftButton);
  EXPECT_EQ(g->ETEnabledVariableCount(), 6);
  EXPECT_EQ(j->UserWeight, 10000.0);
}

TEST(BodyEditor, ThePointGridAddsRenamesAndChecksPoints) {
  BodyWizard w;
  TBodyForm* f = w.Form();
  TBody* crank = w.model->BodyList[0];
  EXPECT_EQ(crank->Points.Count(), 0);
  QTest::mouseClick(f->btnAddPoint, Qt::LeftButton);
  ASSERT_EQ(crank->Points.Count(), 1);
  EXPECT_EQ(f->StringGrid->rowCount(), 2);
  // a cell typed as a person does: the coordinate and the name reach the point
  auto type = [&](int row, int col, const std::string& text) {
    f->StringGrid->setCurrentCell(row, col);
    f->StringGrid->editItem(f->StringGrid->item(row, col));
    QWidget* editor = f->StringGrid->viewport()->focusWidget();
    ASSERT_NE(editor, nullptr);
    if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  };
  type(1, 1, "lc");
  EXPECT_EQ(crank->Points[0]->GetCoordExpression(1), "lc");
  EXPECT_NEAR(crank->Points[0]->Value()(1), 0.2, 1e-15);
  type(1, 0, "Tip");
  EXPECT_EQ(crank->Points[0]->GetName(), "Tip");
  EXPECT_NE(w.Text().find("Tip"), std::string::npos);
  // a refused coordinate keeps the point as it was, with the check's message
  const std::string expected = w.CheckMessage("lc*+1", etAdvancedConst);
  type(1, 2, "lc*+1");
  EXPECT_EQ(crank->Points[0]->GetCoordExpression(2), "0");
  ASSERT_FALSE(w.asked.empty());
  EXPECT_EQ(w.asked.front(), expected);
  w.asked.clear();
  // the refused cell keeps the focus until it holds a valid text
  type(1, 2, "0.05");
  EXPECT_EQ(crank->Points[0]->GetCoordExpression(2), "0.05");
  // delete without a point row: nothing changes
  f->StringGrid->setCurrentCell(-1, -1);
  EXPECT_EQ(f->StringGrid->currentRow(), -1);
  QTest::mouseClick(f->btnDeletePoint, Qt::LeftButton);
  EXPECT_EQ(crank->Points.Count(), 1);
  f->StringGrid->setCurrentCell(1, 0);
  QTest::mouseClick(f->btnDeletePoint, Qt::LeftButton);
  EXPECT_EQ(crank->Points.Count(), 0);
  EXPECT_TRUE(f->NoDataPanel->isVisibleTo(f->tsPoints));
}

TEST(BodyEditor, UndoRightAfterAGridEditPutsTheOldCoordinateBack) {
  BodyWizard w;
  TBodyForm* f = w.Form();
  TBody* crank = w.model->BodyList[0];
  QTest::mouseClick(f->btnAddPoint, Qt::LeftButton);
  ASSERT_EQ(crank->Points.Count(), 1);
  const std::string before = w.Text();
  f->StringGrid->setCurrentCell(1, 1);
  f->StringGrid->editItem(f->StringGrid->item(1, 1));
  QWidget* editor = f->StringGrid->viewport()->focusWidget();
  ASSERT_NE(editor, nullptr);
  if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
  QTest::keyClicks(editor, "lc");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(crank->Points[0]->GetCoordExpression(1), "lc");
  // undo while the grid still has the focus and still shows the typed text
  ASSERT_TRUE(f->StringGrid->hasFocus() || f->StringGrid->isAncestorOf(QApplication::focusWidget()));
  w.wizard->MakeUnDo(1, true);
  QApplication::processEvents();
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(w.model->BodyList[0]->Points[0]->GetCoordExpression(1), "0");
}

TEST(BodyEditor, APointPickedOnTheBodyBecomesANewPointAndACoincidingOneAsks) {
  BodyWizard w;
  TBodyForm* f = w.Form();
  TBody* crank = w.model->BodyList[0];
  f->AddPickedPoint({0.1, 0.02, 0});
  ASSERT_EQ(crank->Points.Count(), 1);
  EXPECT_NEAR(crank->Points[0]->Value()(1), 0.1, 1e-12);
  EXPECT_NEAR(crank->Points[0]->Value()(2), 0.02, 1e-12);
  EXPECT_TRUE(w.asked.empty());
  // 1e-10 away: asked; Cancel keeps the body as it was
  w.answer = mrCancel;
  f->AddPickedPoint({0.1 + 1e-10, 0.02, 0});
  EXPECT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(crank->Points.Count(), 1);
  // 1e-8 away: no question
  f->AddPickedPoint({0.1 + 1e-8, 0.02, 0});
  EXPECT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(crank->Points.Count(), 2);
}

// ---- inertia from the image ----

struct Solid {
  double m;
  std::array<double, 3> c, J;  // centre, principal moments about the centre
};

TEST(BodyEditor, InertiaComputedFromABoxOrCylinderImageMatchesTheClosedForms) {
  const double pi = std::numbers::pi;
  const double rho = 1000, a = 0.2, bw = 0.3, h = 0.5, r = 0.1, hc = 0.4;
  const double mb = rho * a * bw * h, mc = rho * pi * r * r * hc;
  struct Case {
    const char* what;
    int kind;
    Solid want;
    double tol;  // relative: the cylinder is an inscribed polygon
  } cases[] = {
      {"box", ge::BAR,
       {mb, {0, 0, h / 2}, {mb * (bw * bw + h * h) / 12, mb * (a * a + h * h) / 12, mb * (a * a + bw * bw) / 12}},
       1e-6},
      {"cylinder", ge::CYLINDER,
       {mc, {0, 0, hc / 2}, {mc * (3 * r * r + hc * hc) / 12, mc * (3 * r * r + hc * hc) / 12, mc * r * r / 2}},
       2e-3},
  };
  for (const Case& c : cases)
  for (bool meshMade : {true, false}) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(meshMade ? "mesh made by the editor" : "mesh never made");
    BodyWizard w;
    TBody* b = w.AddBodyWithJoint();
    ASSERT_NE(b, nullptr);
    // switching on without an image asks, and No leaves the box unchecked
    auto* autoBox = w.Find<QCheckBox>("cbAutoCalcInertia");
    QTest::mouseClick(autoBox, Qt::LeftButton);
    EXPECT_EQ(w.asked.size(), 1u);
    EXPECT_FALSE(autoBox->isChecked());
    EXPECT_FALSE(b->BodyData->FAutoInertia);
    // the image menu makes an image of the kind
    TRigidBodyForm* rf = w.Rigid();
    for (QAction* act : rf->puGO->actions())
      if (act->data().toInt() == c.kind) act->trigger();
    ASSERT_GE(b->fGoIndex, 0);
    auto* go = dynamic_cast<TGraphicObject*>(w.model->GOList[b->fGoIndex]);
    ASSERT_NE(go, nullptr);
    TGraphicElement* ge = go->GEList[0];
    ge->Density = rho;
    if (auto* bar = ge->Inp<IBarRec>()) {
      bar->box(1) = "0.2";
      bar->box(2) = "0.3";
      bar->box(3) = "0.5";
    }
    if (auto* cyl = ge->Inp<ICylRec>()) {
      cyl->h = "0.4";
      cyl->r1 = cyl->r2 = "0.1";
      cyl->npc = 400;
    }
    if (meshMade) {
      // the mesh is made again, as the image's editor does after a change
      go->SetForcedModified();
      ge->GetDataGraphElem(true);
    } else {
      // an image whose mesh does not exist yet is weighed all the same
      ge->FreeGrDataElem();
      ASSERT_EQ(ge->datelem, nullptr);
    }
    QTest::mouseClick(autoBox, Qt::LeftButton);
    ASSERT_TRUE(b->BodyData->FAutoInertia);
    EXPECT_TRUE(w.Find<TQwEdit>("edMass")->isReadOnly());
    const double tol = std::max(c.tol, 5e-4);  // the mass is kept to 4 digits
    auto num = [](const std::string& t) { return Trim(t).empty() ? 0.0 : std::stod(t); };
    EXPECT_NEAR(num(b->GetMassBody()), c.want.m, tol * c.want.m) << b->GetMassBody();
    const std::string moments[3] = {b->GetIXBody(), b->GetIYBody(), b->GetIZBody()};
    const std::string products[3] = {b->GetIXYBody(), b->GetIXZBody(), b->GetIYZBody()};
    const std::string centre[3] = {b->GetCXBody(), b->GetCYBody(), b->GetCZBody()};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(num(moments[i]), c.want.J[i], c.tol * c.want.J[i]) << i << " " << moments[i];
      EXPECT_NEAR(num(products[i]), 0, 1e-9) << i;
      EXPECT_NEAR(num(centre[i]), c.want.c[i], 1e-3 * h) << i;
    }
    // the edits show what the data holds, and the text keeps the switch
    EXPECT_EQ(w.Find<TQwEdit>("edMass")->text().toStdString(), b->GetMassBody());
    EXPECT_NE(w.Text().find("AutoCalcInertia"), std::string::npos);
  }
}

TEST(BodyEditor, AddedMassEntriesAreStoredOnOkAndDroppedOnCancel) {
  BodyWizard w;
  TRigidBodyForm* rf = w.Rigid();
  TBody* crank = w.model->BodyList[0];
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    OnNextModal([ok](QWidget* dialog) {
      auto* e12 = dialog->findChild<TQwEdit*>("QwEdit1");
      auto* e66 = dialog->findChild<TQwEdit*>("QwEdit21");
      ASSERT_NE(e12, nullptr);
      ASSERT_NE(e66, nullptr);
      OpenWizard::TypeInto(e12, "0.5");
      OpenWizard::TypeInto(e66, "2*mc");
      QTest::mouseClick(dialog->findChild<QToolButton*>(ok ? "btnOK" : "btnCancel"), Qt::LeftButton);
    });
    rf->ceAddedMassButtonClick();
    EXPECT_EQ(crank->BodyData->GetAddedMass(1, 2), ok ? "0.5" : "");
    EXPECT_EQ(crank->BodyData->GetAddedMass(6, 6), ok ? "2*mc" : "");
    EXPECT_EQ(rf->ceAddedMass->text().toStdString(), GetResText(ok ? 725 : 722));
  }
  EXPECT_TRUE(Holds(w.Text(), "am12", "0.5")) << w.Text();
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

TEST(BodyEditor, TheGoToMenuListsTheAttachedElementsDecoratedAndGoesToThem) {
  BodyWizard w;
  TBodyForm* f = w.Form();
  w.model->CalcSystemPosition(false);
  w.Click(w.Node(kBodies, "Coupler"));
  w.Click(w.Node(kBodies, "Crank"));
  f = w.Form();
  TBody* crank = w.model->BodyList[0];
  std::vector<std::string> joints;
  for (QAction* a : f->miJoints->actions()) joints.push_back(a->text().toStdString());
  std::vector<std::string> want;
  for (const char* name : {"Drive", "Pin"}) {
    TBasicElement* j = nullptr;
    for (TBasicElement* e : w.model->JointList)
      if (e->GetName() == name) j = e;
    want.push_back(std::string(name) + (j == crank->AdjustedJoint ? " (<-" + GetResText(938) + ")"
                                                                   : " (" + GetResText(938) + "->)"));
  }
  EXPECT_EQ(joints, want);
  // kinds without attached elements are hidden
  EXPECT_FALSE(f->miBFrc->menuAction()->isVisible());
  // an entry goes to its element in the joints tab
  f->miJoints->actions()[1]->trigger();
  QApplication::processEvents();
  ASSERT_NE(w.Tree()->currentItem(), nullptr);
  EXPECT_EQ(w.Tree()->currentItem()->text(0).toStdString(), "Pin");
}

TEST(BodyEditor, CreateJointLinksTheBodyToTheBaseAsOneStep) {
  BodyWizard w;
  TBodyForm* f = w.Form();
  f->btnAddClick();  // a body without its own joint
  TBody* b = w.Current();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->BodyJoint, nullptr);
  const int joints = w.model->JointList.Count();
  const int records = w.model->UndoList.Count();
  f->miCreateJoint->trigger();
  ASSERT_EQ(w.model->JointList.Count(), joints + 1);
  auto* j = dynamic_cast<TJoint*>(w.model->JointList[joints]);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->GetName(), "j" + b->GetName());
  EXPECT_EQ(j->GetBody2(), b);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_NE(w.Node(4, j->GetName()), nullptr);
  EXPECT_NE(w.Text().find("name=\"j" + b->GetName() + "\""), std::string::npos);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.model->JointList.Count(), joints);
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

TEST(BodyEditor, VisibilityAndTheImageComboChangeTheBodyAsOneStepEach) {
  BodyWizard w;
  TRigidBodyForm* rf = w.Rigid();
  TBody* crank = w.model->BodyList[0];
  rf->AddGo(ge::BAR);
  ASSERT_EQ(crank->fGoIndex, 0);
  EXPECT_EQ(rf->comboGO->currentIndex(), 0);
  EXPECT_NE(w.Text().find("igrobj=1;"), std::string::npos) << w.Text();
  int records = w.model->UndoList.Count();
  QTest::mouseClick(rf->chkVisible, Qt::LeftButton);
  EXPECT_FALSE(crank->BodyVisible);
  EXPECT_NE(w.Text().find("name=\"Crank\"; visible=false;"), std::string::npos);
  EXPECT_EQ(w.model->UndoList.Count(), ++records);
  // Delete in the closed combo box takes the image away
  rf->comboGO->setFocus();
  QTest::keyClick(rf->comboGO, Qt::Key_Delete);
  EXPECT_EQ(crank->fGoIndex, -1);
  EXPECT_EQ(rf->comboGO->currentIndex(), -1);
  EXPECT_EQ(rf->comboGO->placeholderText().toStdString(), GetResText(722));
  EXPECT_EQ(w.Text().find("igrobj="), std::string::npos);
  EXPECT_EQ(w.model->UndoList.Count(), ++records);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(crank->fGoIndex, 0);
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

TEST(BodyEditor, ABodyWithoutItsOwnJointShowsItsPositionReadOnly) {
  BodyWizard w;
  TBodyForm* f = w.Form();
  TBody* crank = w.model->BodyList[0];
  ASSERT_EQ(crank->BodyJoint, nullptr);
  EXPECT_TRUE(f->PageControl->isTabVisible(f->PageControl->indexOf(f->tsPosition)));
  EXPECT_TRUE(f->edTranslX->isReadOnly());
  EXPECT_TRUE(f->seAngle1->isReadOnly());
  EXPECT_FALSE(f->rgInternalDOF->isVisibleTo(f->TabSheet1));
  // typing into the read-only edit changes nothing
  const std::string before = w.Text();
  OpenWizard::TypeInto(f->edTranslX, "5");
  EXPECT_EQ(w.Text(), before);
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

TEST(BodyEditor, CaptionsAndQuestionsOfTheEditorsAreMessageTexts) {
  for (int32_t id : {261, 684, 685, 711, 712, 722, 725, 870, 938, 1135, 1599, 30021, 48001, 48002, 48003, 48004, 48005,
                     48006, 48007, 48010, 48011, 48012, 48013, 48014, 48015, 48016, 48017, 48020, 48021, 48022, 48023,
                     48024, 48025, 48026, 48027, 48028, 48030, 48031, 48032, 48033, 48040, 48041, 48042, 48043, 48044,
                     48045, 48046, 48047, 48048, 48049, 48050, 48051, 48052, 48053, 48054, 48055, 48056})
    EXPECT_FALSE(GetResText(id).empty()) << id;
  // the questions name the body they ask about
  for (int32_t id : {684, 685}) EXPECT_NE(FormatOneString(GetResText(id), "Crank").find("Crank"), std::string::npos) << id;
}

TEST(BodyEditor, SwitchingOnTheAutomaticInertiaWithoutADensityAsks) {
  BodyWizard w;
  TRigidBodyForm* rf = w.Rigid();
  TBody* crank = w.model->BodyList[0];
  rf->AddGo(ge::BAR);
  auto* go = dynamic_cast<TGraphicObject*>(w.model->GOList[crank->fGoIndex]);
  ASSERT_NE(go, nullptr);
  go->GEList[0]->Density = 0;
  const std::string before = crank->GetMassBody();
  QTest::mouseClick(rf->cbAutoCalcInertia, Qt::LeftButton);
  ASSERT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(w.asked[0], FormatOneString(GetResText(685), "Crank"));
  EXPECT_FALSE(rf->cbAutoCalcInertia->isChecked());
  EXPECT_FALSE(crank->BodyData->FAutoInertia);
  EXPECT_EQ(crank->GetMassBody(), before);
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

// the places of the inertia fields and the added mass on the parameters page
std::vector<QPoint> BeFieldPlaces(BodyWizard& w) {
  QWidget* page = w.Form()->TabSheet1;
  std::vector<QPoint> r;
  for (const char* name : {"edMass", "edIx", "edIz", "edXC", "edYC", "edZC", "ceAddedMass"}) {
    auto* e = w.Find<TQwEdit>(name);
    EXPECT_NE(e, nullptr) << name;
    if (e) r.push_back(e->mapTo(page, QPoint(0, 0)));
  }
  return r;
}

// the expression editor that opens next: its text, then it is closed with Cancel
struct BeEditorWatch {
  QTimer timer;
  int opened = 0;
  std::string text;
  BeEditorWatch() {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TSimpleEditForm*>(top); d && d->isVisible()) {
          ++opened;
          text = d->RichEdit->toPlainText().toStdString();
          d->reject();
        }
    });
    timer.start();
  }
};

TEST(BodyEditor, TheFieldsKeepTheirPlacesWhenTheBodyHasItsOwnJoint) {
  BodyWizard w;
  ASSERT_EQ(w.Current()->BodyJoint, nullptr);
  const std::vector<QPoint> without = BeFieldPlaces(w);
  TBody* b = w.AddBodyWithJoint();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->BodyJoint, nullptr);
  ASSERT_TRUE(w.Form()->rgInternalDOF->isVisible());
  const std::vector<QPoint> with = BeFieldPlaces(w);
  ASSERT_EQ(with.size(), without.size());
  for (size_t i = 0; i < with.size(); ++i) EXPECT_EQ(with[i], without[i]) << i;
  // no field lies over another one
  auto* xc = w.Find<TQwEdit>("edXC");
  auto* iz = w.Find<TQwEdit>("edIz");
  auto* added = w.Find<TQwEdit>("ceAddedMass");
  const QRect rXc(xc->mapTo(w.wizard.get(), QPoint(0, 0)), xc->size());
  const QRect rIz(iz->mapTo(w.wizard.get(), QPoint(0, 0)), iz->size());
  const QRect rAdded(added->mapTo(w.wizard.get(), QPoint(0, 0)), added->size());
  EXPECT_GE(rXc.top(), rIz.bottom());
  EXPECT_GE(rAdded.top(), rXc.bottom());
  // and back on a body without its own joint
  w.Click(w.Node(kBodies, "Crank"));
  EXPECT_EQ(BeFieldPlaces(w), without);
}

TEST(BodyEditor, ClicksSelectTheTextAndTheExpressionEditorOpensByItsButtonOrKey) {
  BodyWizard w;
  TBody* b = w.AddBodyWithJoint();
  ASSERT_NE(b, nullptr);
  auto* xc = w.Find<TQwEdit>("edXC");
  ASSERT_NE(xc, nullptr);
  OpenWizard::TypeInto(xc, "0.25");
  BeEditorWatch watch;
  // a triple click selects the whole text and the typing replaces it
  const QPoint at(xc->width() / 3, xc->height() / 2);
  QTest::mouseClick(xc, Qt::LeftButton, {}, at);
  QTest::mouseDClick(xc, Qt::LeftButton, {}, at);
  QTest::mouseClick(xc, Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_EQ(watch.opened, 0);
  EXPECT_EQ(QApplication::focusWidget(), xc);
  EXPECT_EQ(xc->selectedText().toStdString(), "0.25");
  QTest::keyClicks(QApplication::focusWidget(), "0.75");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(xc->text().toStdString(), "0.75");
  EXPECT_EQ(b->BodyData->GetCenterExpression(1), "0.75");
  // the edit's button opens the editor on the field's text
  QWidget* button = nullptr;
  for (QAbstractButton* c : xc->findChildren<QAbstractButton*>()) button = c;
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
  QApplication::processEvents();
  EXPECT_EQ(watch.opened, 1);
  EXPECT_EQ(watch.text, "0.75");
  // and so does Alt+Down in the field; Cancel leaves the text
  auto* yc = w.Find<TQwEdit>("edYC");
  ASSERT_TRUE(ShowActive(*w.wizard));
  QTest::mouseClick(yc, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), yc);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_EQ(watch.opened, 2);
  EXPECT_EQ(watch.text, b->BodyData->GetCenterExpression(2));
  EXPECT_EQ(xc->text().toStdString(), "0.75");
}

}  // namespace
}  // namespace qw::test
