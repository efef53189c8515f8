// The position editor on the position of a box image's element: shifts and
// angle texts reach the position (its numbers against an independent
// rotation), an unchanged axis is no change, the embedding form is told of
// changes instead of the modification protocol, and a picked oriented point
// gives the first shift and the rotations.
#include <QComboBox>
#include <QLayout>
#include <QToolButton>

#include <cmath>
#include <numbers>

#include "foundation/forms/qw_edit.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "input/forms/body_editor.h"
#include "input/forms/position_editor.h"
#include "input/forms/rigid_body_data_editor.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/symbolic_position.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

struct PositionWizard : OpenWizard {
  GuiLogCapture log;
  TPositionForm* form = nullptr;
  TSymbolicPosition* pos = nullptr;
  int refreshed = 0;
  PositionWizard() : OpenWizard("FourBar") {
    Click(Node(3, "Crank"));
    auto* rf = wizard->findChild<TRigidBodyForm*>("RigidBodyForm");
    rf->AddGo(ge::BAR);
    TBody* crank = model->BodyList[0];
    auto* go = dynamic_cast<TGraphicObject*>(model->GOList[crank->fGoIndex]);
    pos = go->GEList[0]->ElementPosition.get();
    // embedded as the image editors embed it: its panel on a page of theirs
    auto* body = dynamic_cast<TBodyForm*>(wizard->ActiveForm());
    form = new TPositionForm(wizard.get(), body);
    body->TabSheet1->layout()->addWidget(form->PanelData);
    form->FONRefresh = [this] { ++refreshed; };
    form->SetPosition(pos);
    QApplication::processEvents();
  }
};

TEST(PositionEditor, ShiftsAndAnglesReachThePosition) {
  PositionWizard w;
  ASSERT_NE(w.pos, nullptr);
  struct Case {
    const char* name;
    TQwEdit* TPositionForm::*edit;
    const char* typed;
    std::string (*get)(TSymbolicPosition&);
  } cases[] = {
      {"edTranslX", &TPositionForm::edTranslX, "0.1", [](TSymbolicPosition& p) { return p.ro1(1); }},
      {"edTranslY", &TPositionForm::edTranslY, "lc", [](TSymbolicPosition& p) { return p.ro1(2); }},
      {"edTranslZ", &TPositionForm::edTranslZ, "-0.3", [](TSymbolicPosition& p) { return p.ro1(3); }},
      {"edTranslX2", &TPositionForm::edTranslX2, "0.5", [](TSymbolicPosition& p) { return p.ro2(1); }},
      {"edTranslY2", &TPositionForm::edTranslY2, "2*lc", [](TSymbolicPosition& p) { return p.ro2(2); }},
      {"edTranslZ2", &TPositionForm::edTranslZ2, "0", [](TSymbolicPosition& p) { return p.ro2(3); }},
      {"edAngle1", &TPositionForm::edAngle1, "90", [](TSymbolicPosition& p) { return p.Angles(1); }},
  };
  int calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQwEdit* edit = w.form->*c.edit;
    // the panel shows the form's own edit under its name
    EXPECT_EQ(edit->objectName().toStdString(), c.name);
    OpenWizard::TypeInto(edit, c.typed);
    EXPECT_EQ(c.get(*w.pos), c.typed);
    EXPECT_EQ(w.refreshed, ++calls);
  }
  // a refused text is kept out and not reported
  OpenWizard::TypeInto(w.form->edAngle2, "30*+");
  EXPECT_EQ(w.pos->Angles(2), "");
  EXPECT_EQ(w.refreshed, calls);
}

TEST(PositionEditor, TheNumbersFollowTheTextsAndTheSameAxisIsNoChange) {
  PositionWizard w;
  w.form->FONRefresh = nullptr;
  const int records = w.model->UndoList.Count();
  OpenWizard::TypeInto(w.form->edTranslX, "0.2");
  // without the embedding form's event the change is a step of its own
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  w.form->FONRefresh = [&w] { ++w.refreshed; };
  // about z by 90 degrees: x turns into y
  w.form->cbRot[0]->setCurrentIndex(2);
  w.form->cbRotChange(0);
  EXPECT_EQ(w.refreshed, 1);
  OpenWizard::TypeInto(w.form->edAngle1, "90");
  const double want[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(w.pos->GetOrientation()(r, c), want[r - 1][c - 1], 1e-12);
  EXPECT_NEAR(w.pos->GetPosition()(1), 0.2, 1e-12);
  const int before = w.refreshed;
  w.form->cbRotChange(0);
  EXPECT_EQ(w.refreshed, before);
}

TEST(PositionEditor, APickedOrientedPointGivesTheShiftAndTheFrame) {
  PositionWizard w;
  OpenWizard::TypeInto(w.form->edTranslX2, "0.7");
  TQW3dOrientedPoint p(w.model.get());
  p.SetParent(w.model->BodyList[0]);
  p.SetCoordExpression(1, "lc");
  p.SetCoordExpression(2, "0.1");
  p.SetCoordExpression(3, "0");
  p.SetAxis(1, 1);
  p.SetAxis(2, 2);
  p.SetAxis(3, 3);
  p.SetAngle(1, 30);
  TBasicElement* told = nullptr;
  w.form->fOnSelectionEx = [&](TBasicElement* e) { told = e; };
  w.form->SetImageMode(true);
  EXPECT_TRUE(w.form->btnFromImage->isChecked());
  w.form->PointSelected(&p);
  EXPECT_EQ(told, &p);
  EXPECT_FALSE(w.form->fImageMode);
  EXPECT_EQ(w.pos->ro1(1), "lc");
  EXPECT_EQ(w.form->edTranslX->text().toStdString(), "lc");
  EXPECT_EQ(w.pos->ro2(1), "0.7");
  // the frame: 30 degrees about x
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  const double want[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
  for (int r = 1; r <= 3; ++r)
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(w.pos->GetOrientation()(r, k), want[r - 1][k - 1], 1e-9) << r << k;
  // a picked object that is no point is ignored
  const int before = w.refreshed;
  w.form->PointSelected(w.model->BodyList[0]);
  EXPECT_EQ(w.refreshed, before);
}

}  // namespace
}  // namespace qw::test
