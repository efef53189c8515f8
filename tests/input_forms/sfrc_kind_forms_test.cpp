// The combined friction, bushing and cam forms of the special forces tab:
// typed values reach the element and the saved model text, refused texts
// keep the old value, the option layout of the friction element, the
// bushing's kinds with their parameter rows, the cam follower by the pick.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <functional>

#include "foundation/contours/contour.h"
#include "foundation/forms/qw_edit.h"
#include "input/forms/force_editors.h"
#include "foundation/contours/curve_segment.h"
#include "results/forms/curve_editor.h"
#include "input/forms/position_editor.h"
#include "input/forms/sfrc_editors.h"
#include "input/forms/sfrc_kind_forms.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/symbolic_position.h"
#include "modeltext/error_code_messages.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace QW_UNIT {

constexpr int kKindTab = 10;
constexpr int kComboKind = 2, kCamKind = 3, kBushingKind = 6;

// a new special force of one kind on the FourBar model
struct KindWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  explicit KindWizard(int kind) : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return mrYes;
    };
    Click(Category(kKindTab));
    QTest::mouseClick(List()->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
    List()->SetElementTypeByIndex(kind);
  }
  ~KindWizard() { foundation::Services().MessageBox = nullptr; }
  TsFrcForm* List() const { return dynamic_cast<TsFrcForm*>(wizard->ActiveForm()); }
  TSpecialFrc* Force() const { return dynamic_cast<TSpecialFrc*>(model->SFrcList[0]); }
  template <class T>
  T* Data() const {
    return dynamic_cast<T*>(Force()->SFrcData.get());
  }
  template <class T>
  T* Sub() const {
    return dynamic_cast<T*>(List()->CurrentForm);
  }
  int Steps() const { return model->UndoList.Count(); }
  TBody* Body(int i) const { return dynamic_cast<TBody*>(model->BodyList[i]); }
  // the special force read back from the saved model text
  template <class T>
  T* ReadBack(TQWCADObject& back) const {
    EXPECT_TRUE(back.ReadFromString(Text()));
    auto* s = back.SFrcList.Count() > 0 ? dynamic_cast<TSpecialFrc*>(back.SFrcList[0]) : nullptr;
    return s ? dynamic_cast<T*>(s->SFrcData.get()) : nullptr;
  }
  void Pick(int tag, TBody* body) {
    TsFrcForm* f = List();
    PickBody(f, tag, body);
  }
};

void Choose(QComboBox* combo, int item) {
  combo->setCurrentIndex(item);
  emit combo->activated(item);
  QApplication::processEvents();
}

// ---------------------------------------------------------------- combined friction

TEST(ComboFrictionForm, TypedValuesReachTheElementAndTheModelText) {
  KindWizard w(kComboKind);
  auto* form = w.Sub<TComboFrictionForm>();
  ASSERT_NE(form, nullptr);
  TComboFriction* c = w.Data<TComboFriction>();
  ASSERT_NE(c, nullptr);
  // flat, with a fictitious body and clearance: every page and group is open
  form->PageControl->setCurrentWidget(form->tsOptions);
  form->chk3D->click();
  form->chkFictBody->click();
  form->chkClearance->click();
  form->chkUnilateral->click();
  form->rgClearanceItems[1]->click();
  ASSERT_TRUE(c->Flat && c->FictitiousBody && c->ClearancePresented && c->Unilateral);
  struct Value {
    const char* edit;
    QWidget* page;
    const char* typed;
    std::string TComboFriction::*field;
  } values[] = {{"edF", form->TabSheet4, "0.15", &TComboFriction::f},
                {"edF0", form->TabSheet4, "0.2", &TComboFriction::F0},
                {"edC", form->TabSheet4, "3e5", &TComboFriction::cStiffness},
                {"edD", form->TabSheet4, "40", &TComboFriction::cDamping},
                {"edLateralStiff", form->TabSheet4, "7e5", &TComboFriction::ClearanceStiff},
                {"edLateralDiss", form->TabSheet4, "70", &TComboFriction::ClearanceDiss},
                {"edClearMinX", form->tsClearance, "-0.002", &TComboFriction::ClearanceXMin},
                {"edClearMaxX", form->tsClearance, "0.003", &TComboFriction::ClearanceXMax},
                {"edLMax", form->tsOptions, "0.75", &TComboFriction::fLMax}};
  for (const Value& v : values) {
    SCOPED_TRACE(v.edit);
    form->PageControl->setCurrentWidget(v.page);
    auto* edit = form->PanelData->findChild<TQwEdit*>(v.edit);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    const int steps = w.Steps();
    OpenWizard::TypeInto(edit, v.typed);
    EXPECT_EQ(c->*v.field, v.typed);
    EXPECT_EQ(w.Steps(), steps + 1);
    // the same text again writes nothing
    OpenWizard::TypeInto(edit, v.typed);
    EXPECT_EQ(w.Steps(), steps + 1);
  }
  EXPECT_DOUBLE_EQ(c->nLMax, 0.75);
  TQWCADObject back;
  TComboFriction* read = w.ReadBack<TComboFriction>(back);
  ASSERT_NE(read, nullptr);
  for (const Value& v : values) EXPECT_EQ(read->*v.field, v.typed) << v.edit;
  EXPECT_TRUE(read->Flat);
  EXPECT_TRUE(read->ClearancePresented);
  // a refused expression keeps the old value, with the check's message
  form->PageControl->setCurrentWidget(form->TabSheet4);
  w.asked.clear();
  OpenWizard::TypeInto(form->edF, "1+*");
  EXPECT_FALSE(w.asked.empty());
  EXPECT_EQ(c->f, "0.15");
  // the element axis by its combo and by a component
  form->PageControl->setCurrentWidget(form->tsOptions);
  Choose(form->cbVector[0], 2);
  EXPECT_EQ(c->Normal[0].y, 1.0);
  EXPECT_EQ(c->Normal[0].z, 0.0);
  OpenWizard::TypeInto(form->AxisEdits[2], "0.5");
  EXPECT_EQ(c->Normal[0].z, 0.5);
  EXPECT_EQ(form->cbVector[0]->currentIndex(), 0);
}

TEST(ComboFrictionForm, TheOptionLayoutFollowsTheSwitches) {
  KindWizard w(kComboKind);
  auto* form = w.Sub<TComboFrictionForm>();
  ASSERT_NE(form, nullptr);
  TComboFriction* c = w.Data<TComboFriction>();
  struct Case {
    bool flat, fict, forFict, clearance, unilateral;
    bool clearancePage, lateral, stick, clearY, frictionAxis, canClear, ticked, lmax;
  } cases[] = {
      // 3D, nothing else
      {false, false, false, false, false, false, false, true, true, false, false, false, false},
      // flat with a fictitious body, clearance on body 2's side: no stick springs
      {true, true, false, true, false, true, true, false, false, true, true, true, false},
      // the same with the clearance on body 1's side: the stick springs come back
      {true, true, true, true, true, true, true, true, false, true, true, true, true},
      // flat without a fictitious body: the clearance cannot be had
      {true, false, false, false, true, false, false, true, false, true, false, false, true},
      // 3D with a fictitious body
      {false, true, true, false, false, false, true, true, true, false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.flat << k.fict << k.forFict << k.clearance << k.unilateral);
    c->Flat = k.flat;
    c->FictitiousBody = k.fict;
    c->ClearanceForFictBody = k.forFict;
    c->ClearancePresented = k.clearance;
    c->Unilateral = k.unilateral;
    form->ReplaceCurrentData(c);
    EXPECT_EQ(form->PageControl->isTabVisible(form->PageControl->indexOf(form->tsClearance)), k.clearancePage);
    EXPECT_EQ(!form->gbLateralSpring->isHidden(), k.lateral);
    EXPECT_EQ(!form->edC->isHidden(), k.stick);
    EXPECT_EQ(!form->edD->isHidden(), k.stick);
    EXPECT_EQ(!form->lbC->isHidden(), k.stick);
    EXPECT_EQ(!form->gbClearanceY->isHidden(), k.clearY);
    EXPECT_EQ(!form->gbFrictionAxis->isHidden(), k.frictionAxis);
    EXPECT_EQ(form->chkClearance->isEnabled(), k.canClear);
    EXPECT_EQ(form->chkClearance->isChecked(), k.ticked);
    EXPECT_EQ(!form->PanelForLMax->isHidden(), k.lmax);
    EXPECT_EQ(form->chk3D->isChecked(), !k.flat);
  }
  // a clearance flag the element cannot have is dropped when it is shown
  c->Flat = false;
  c->FictitiousBody = true;
  c->ClearancePresented = true;
  form->ReplaceCurrentData(c);
  EXPECT_FALSE(c->ClearancePresented);
  EXPECT_FALSE(form->chkClearance->isChecked());
  // the axial page on the list's focus
  form->SetLocalListFocus();
  EXPECT_EQ(form->PageControl->currentWidget(), form->tsAxialForce);
  EXPECT_TRUE(form->Panel1->isHidden());
  EXPECT_EQ(form->ScalarForceForm->fForce, c->ScalarForce.get());
}

TEST(ComboFrictionForm, ClickedOptionsAreStepsThatUndoTakesBack) {
  KindWizard w(kComboKind);
  auto* form = w.Sub<TComboFrictionForm>();
  ASSERT_NE(form, nullptr);
  TComboFriction* c = w.Data<TComboFriction>();
  // flat with a fictitious body and clearance, then 3D: the friction axis goes,
  // the lateral clearance comes, the clearance page goes and the flag is cleared
  form->chk3D->click();
  form->chkFictBody->click();
  form->chkClearance->click();
  ASSERT_TRUE(c->ClearancePresented);
  ASSERT_TRUE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->tsClearance)));
  const int steps = w.Steps();
  form->chk3D->click();
  EXPECT_FALSE(c->Flat);
  EXPECT_FALSE(c->ClearancePresented);
  EXPECT_TRUE(form->gbFrictionAxis->isHidden());
  EXPECT_FALSE(form->gbClearanceY->isHidden());
  EXPECT_FALSE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->tsClearance)));
  EXPECT_EQ(w.Steps(), steps + 1);
  // the clearance type: item 1 shows the stick springs again
  form->rgClearanceItems[0]->click();
  EXPECT_TRUE(form->edC->isHidden());
  form->rgClearanceItems[1]->click();
  EXPECT_TRUE(c->ClearanceForFictBody);
  EXPECT_FALSE(form->edC->isHidden());
  form->chkContactPointSecondBody->click();
  EXPECT_FALSE(c->ContactPointSecondBody);
  EXPECT_EQ(w.Steps(), steps + 3);
  // undo, step by step
  w.wizard->MakeUnDo(1, true);
  EXPECT_TRUE(dynamic_cast<TComboFriction*>(w.Force()->SFrcData.get())->ContactPointSecondBody);
  w.wizard->MakeUnDo(1, true);
  EXPECT_FALSE(dynamic_cast<TComboFriction*>(w.Force()->SFrcData.get())->ClearanceForFictBody);
  w.wizard->MakeUnDo(1, true);
  auto* back = dynamic_cast<TComboFriction*>(w.Force()->SFrcData.get());
  EXPECT_TRUE(back->Flat);
  EXPECT_TRUE(back->ClearancePresented);
}

TEST(ComboFrictionForm, TheLengthAlongTheNormalAndTheMaximumFromIt) {
  KindWizard w(kComboKind);
  auto* form = w.Sub<TComboFrictionForm>();
  ASSERT_NE(form, nullptr);
  // a body missing: no length
  EXPECT_EQ(form->lbLength->text().toStdString(), GetResText(728));
  w.Pick(0, w.Body(0));
  form->ShowLength();
  EXPECT_EQ(form->lbLength->text().toStdString(), GetResText(728));
  w.Pick(1, w.Body(2));
  TComboFriction* c = w.Data<TComboFriction>();
  ASSERT_NE(c, nullptr);
  form = w.Sub<TComboFrictionForm>();
  struct Case {
    double z2;
    const char* shown;
    const char* lmax;
  } cases[] = {{1.5, "1.5", "1.5"}, {-0.7, "-0.7", "0.7"}, {0.0, "0", "0"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.z2);
    // both bodies unturned: the length is the z distance of the two points
    for (TBody* b : {w.Body(0), w.Body(2)}) b->Orientation = {{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};
    w.Body(0)->Position = {0.2, 0.1, 0.0};
    w.Body(2)->Position = {0.5, -0.3, k.z2};
    c->Normal[0] = {0.0, 0.0, 1.0};
    c->Unilateral = false;
    c->SetLMax("");
    form->ReplaceCurrentData(c);
    form->ShowLength();
    EXPECT_EQ(form->lbLength->text().toStdString(), k.shown);
    // ticking the unilateral box with no maximum length fills it in the same step
    const int steps = w.Steps();
    form->chkUnilateral->click();
    EXPECT_TRUE(c->Unilateral);
    EXPECT_EQ(c->fLMax, k.lmax);
    EXPECT_EQ(form->edLMax->text().toStdString(), k.lmax);
    EXPECT_EQ(w.Steps(), steps + 1);
    form->chkUnilateral->click();
  }
}

// ---------------------------------------------------------------- bushing

const char* const kLinearNames[24] = {"CX", "CY", "CZ", "CAX", "CAY", "CAZ", "DX",  "DY",   "DZ",   "DAX",  "DAY",  "DAZ",
                                      "FX", "FY", "FZ", "MX",  "MY",  "MZ",  "d_x", "d_y",  "d_z",  "d_ax", "d_ay", "d_az"};

// a cell typed as a person does: the cell's editor, the text, Enter
void TypeCell(QTableWidget* grid, int row, const std::string& text) {
  grid->setFocus();
  grid->setCurrentCell(row, 1);
  grid->editItem(grid->item(row, 1));
  QApplication::processEvents();
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  QTest::keyClicks(editor, QString::fromStdString(text));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
}

TEST(BushingForm, TheKindDecidesTheRowsAndPanelsAndUndoTakesItBack) {
  KindWizard w(kBushingKind);
  auto* form = w.Sub<TBushingForm>();
  ASSERT_NE(form, nullptr);
  TBushingForce* b = w.Data<TBushingForce>();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(w.List()->PanelForPoints->isHidden());
  form->PageControl1->setCurrentWidget(form->tsData);
  struct Case {
    int item;
    int rows, first;
    bool grid, curves, general;
  } cases[] = {{0, 24, 0, true, false, false}, {1, 18, 6, true, true, false}, {2, 1, -1, false, false, true},
               {0, 24, 0, true, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.item);
    Choose(form->cbBushingType, k.item);
    EXPECT_EQ(w.Data<TBushingForce>()->fBushingType, k.item);
    ASSERT_EQ(form->StringGrid->rowCount(), k.rows);
    if (k.first >= 0) {
      for (int r = 0; r < k.rows; ++r)
        EXPECT_EQ(form->StringGrid->item(r, 0)->text().toStdString(), kLinearNames[k.first + r]) << r;
    }
    EXPECT_EQ(!form->PanelForOldBushing->isHidden(), k.grid);
    EXPECT_EQ(!form->PanelForCurves->isHidden(), k.curves);
    EXPECT_EQ(!form->PanelForGeneralBushing->isHidden(), k.general);
  }
  // the kind is saved; undo brings the general kind back
  EXPECT_NE(w.Text().find("bushing_type=linear"), std::string::npos);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Data<TBushingForce>()->fBushingType, btGeneral);
  // choosing the kind shown asks and records nothing
  form = w.Sub<TBushingForm>();
  const int steps = w.Steps();
  Choose(form->cbBushingType, 2);
  EXPECT_EQ(w.Steps(), steps);
}

TEST(BushingForm, GridCellsAreStoredWhenTheirTextChanges) {
  KindWizard w(kBushingKind);
  auto* form = w.Sub<TBushingForm>();
  ASSERT_NE(form, nullptr);
  TBushingForce* b = w.Data<TBushingForce>();
  form->PageControl1->setCurrentWidget(form->tsData);
  QTableWidget* grid = form->StringGrid;
  struct Cell {
    int row;
    const char* typed;
  } cells[] = {{0, "2e7"}, {5, "3e4"}, {12, "15"}, {23, "0.01"}};
  for (const Cell& k : cells) {
    SCOPED_TRACE(k.row);
    const int steps = w.Steps();
    TypeCell(grid, k.row, k.typed);
    EXPECT_EQ(b->GetParameterExpression(k.row), k.typed);
    EXPECT_EQ(w.Steps(), steps + 1);
  }
  TQWCADObject back;
  TBushingForce* read = w.ReadBack<TBushingForce>(back);
  ASSERT_NE(read, nullptr);
  for (const Cell& k : cells) EXPECT_EQ(read->GetParameterExpression(k.row), k.typed) << k.row;
  // blanks around the same text: nothing stored
  int steps = w.Steps();
  TypeCell(grid, 0, "  2e7 ");
  EXPECT_EQ(b->GetParameterExpression(0), "2e7");
  EXPECT_EQ(w.Steps(), steps);
  // a refused text: the message, the old expression
  w.asked.clear();
  steps = w.Steps();
  TypeCell(grid, 1, "1+*");
  EXPECT_FALSE(w.asked.empty());
  EXPECT_EQ(b->GetParameterExpression(1), "1.0e7");
  // column 0 is never selected
  grid->setCurrentCell(3, 0);
  EXPECT_EQ(grid->currentColumn(), 1);
  const QRect r = grid->visualItemRect(grid->item(4, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_NE(grid->currentColumn(), 0);
  EXPECT_FALSE(grid->item(4, 0)->isSelected());
}

// the points double-clicked into the next curve editor, which is accepted;
// check looks at the editor first
void DrawInNextEditor(std::vector<std::pair<double, double>> Points, std::function<void(TPlotWindow&)> Check) {
  OnNextModal([Points, Check](QWidget* d) {
    auto* plot = qobject_cast<TPlotWindow*>(d);
    ASSERT_NE(plot, nullptr);
    if (Check) Check(*plot);
    ASSERT_TRUE(ShowActive(*plot));
    plot->SetRange(-1, 1, -1, 1, true);
    for (auto [x, y] : Points) {
      plot->Repaint();
      plot->ComputePlotArea();
      int32_t px = 0, py = 0;
      plot->CoordFromRealToClient(x, y, px, py);
      QTest::mouseDClick(plot->PaintBox, Qt::LeftButton, {}, QPoint(px, py));
      QApplication::processEvents();
    }
    QTest::mouseClick(plot->btnAccept, Qt::LeftButton);
  });
}

TEST(BushingForm, CurvesPositionsAndGeneralLaws) {
  KindWizard w(kBushingKind);
  auto* form = w.Sub<TBushingForm>();
  ASSERT_NE(form, nullptr);
  TBushingForce* b = w.Data<TBushingForce>();
  // each curve shows its points; an empty one text 722
  b->StiffnessCurves[2]->Clear();
  form->ReplaceCurrentData(b);
  for (int i = 0; i < 6; ++i) {
    const int n = b->StiffnessCurves[static_cast<size_t>(i)]->Count();
    const std::string expected =
        n > 0 ? FormatOneString(GetResText(667), std::to_string(n)) : GetResText(722);
    EXPECT_EQ(form->CurveEdits[static_cast<size_t>(i)]->text().toStdString(), expected) << i;
  }
  EXPECT_EQ(form->CurveEdits[2]->text().toStdString(), GetResText(722));
  // the curve editor edits the curve of its edit, a function of x drawn with
  // lines or first-order splines; a point added and accepted is a step
  form->PageControl1->setCurrentWidget(form->tsData);
  Choose(form->cbBushingType, btPoints);
  int steps = w.Steps();
  DrawInNextEditor({{0.5, 0.5}}, [](TPlotWindow& p) {
    EXPECT_EQ(p.CurveTypeComboBox->count(), 2);
    EXPECT_TRUE(p.FunctionOnly());
    EXPECT_FALSE(p.sbFunctionOnly->isEnabled());
    EXPECT_FALSE(p.EqualScales());
  });
  QTest::mouseClick(form->CurveEdits[2]->Button(), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(b->StiffnessCurves[2]->Count(), 1);
  EXPECT_EQ(w.Steps(), steps + 1);
  EXPECT_EQ(form->CurveEdits[2]->text().toStdString(), FormatOneString(GetResText(667), "1"));
  {
    TQWCADObject back;
    TBushingForce* read = w.ReadBack<TBushingForce>(back);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->StiffnessCurves[2]->Count(), 1);
    EXPECT_EQ(read->fBushingType, btPoints);
  }
  // the frames: a shift typed on each tab reaches its position
  form->PageControl1->setCurrentWidget(form->tsPosition);
  OpenWizard::TypeInto(form->PositionForm->edTranslX, "0.25");
  EXPECT_EQ(b->sPosition[0]->ro1(1), "0.25");
  form->tcPosition->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(form->PositionForm->fPosition, b->sPosition[1].get());
  OpenWizard::TypeInto(form->PositionForm->edTranslY, "-0.5");
  EXPECT_EQ(b->sPosition[1]->ro1(2), "-0.5");
  EXPECT_NE(b->sPosition[0]->ro1(2), "-0.5");
  // a point picked for the body-2 frame makes its body body 2
  TQW3DPoint point(w.model.get());
  point.SetParent(w.Body(1));
  form->PositionForm->PointSelected(&point);
  EXPECT_EQ(w.Force()->GetBody2(), w.Body(1));
  EXPECT_NE(w.List()->ceBody2->text().toStdString().find("Coupler"), std::string::npos);
  // general: the tab shows the law of its component
  form->PageControl1->setCurrentWidget(form->tsData);
  b->GeneralForces[3]->SetForceType(sftLinear);
  Choose(form->cbBushingType, 2);
  form->tsForces->setCurrentIndex(3);
  QApplication::processEvents();
  EXPECT_EQ(form->ScalarForceForm->fForce, b->GeneralForces[3].get());
  EXPECT_NE(form->ScalarForceForm->CurrentForm, nullptr);
  EXPECT_EQ(form->tsForcesGetImageIndex(3), form->ScalarForceForm->RealIndex(sftLinear));
  EXPECT_EQ(form->tsForcesGetImageIndex(0), 0);
}

// a law of the bushing's law box picked by its text from the open list
void PickLaw(QComboBox* combo, const std::string& text) {
  const int k = combo->findText(QString::fromStdString(text), Qt::MatchExactly);
  ASSERT_GE(k, 0) << text;
  combo->showPopup();
  QApplication::processEvents();
  QAbstractItemView* view = combo->view();
  view->scrollTo(view->model()->index(k, 0));
  const QRect r = view->visualRect(view->model()->index(k, 0));
  ASSERT_FALSE(r.isEmpty());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
}

TEST(BushingForm, EachGeneralComponentTakesTheLawChosenForIt) {
  KindWizard w(kBushingKind);
  auto* form = w.Sub<TBushingForm>();
  ASSERT_NE(form, nullptr);
  TBushingForce* b = w.Data<TBushingForce>();
  form->PageControl1->setCurrentWidget(form->tsData);
  Choose(form->cbBushingType, btGeneral);
  ASSERT_TRUE(form->cbGeneralForceType->isVisible());
  // one item per law kind, a component without law first
  EXPECT_EQ(form->cbGeneralForceType->count(), TScalarForceForm::kKinds);
  EXPECT_EQ(form->cbGeneralForceType->itemText(0).toStdString(), GetResText(722));
  auto clickTab = [&](int tab) {
    QTest::mouseClick(form->tsForces, Qt::LeftButton, {}, form->tsForces->tabRect(tab).center());
    QApplication::processEvents();
  };
  // component tab, law text, kind, saved keyword
  const struct {
    int tab;
    const char* law;
    TScalarForceType kind;
    const char* saved;
  } cases[] = {{1, "Linear", sftLinear, "type=linear;"},
               {2, "Elastic-plastic", sftEPlast, "type=eplast;"},
               {3, "Expression", sftExpression, "type=expression;"},
               {5, "Friction", sftFriction, "type=frict;"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.law);
    clickTab(c.tab);
    EXPECT_EQ(form->cbGeneralForceType->currentIndex(), 0);
    const int steps = w.Steps();
    w.asked.clear();
    PickLaw(form->cbGeneralForceType, c.law);
    // a component without law takes one without a question
    EXPECT_TRUE(w.asked.empty());
    EXPECT_EQ(b->GeneralForces[static_cast<size_t>(c.tab)]->GetForceType(), c.kind);
    EXPECT_EQ(form->ScalarForceForm->fForce, b->GeneralForces[static_cast<size_t>(c.tab)].get());
    EXPECT_NE(form->ScalarForceForm->CurrentForm, nullptr);
    EXPECT_EQ(form->tsForcesGetImageIndex(c.tab), form->ScalarForceForm->RealIndex(c.kind));
    EXPECT_EQ(w.Steps(), steps + 1);
    EXPECT_NE(w.Text().find(c.saved), std::string::npos);
    TQWCADObject back;
    TBushingForce* read = w.ReadBack<TBushingForce>(back);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GeneralForces[static_cast<size_t>(c.tab)]->GetForceType(), c.kind);
  }
  // each tab shows its own law in the box
  for (const auto& c : cases) {
    clickTab(c.tab);
    EXPECT_EQ(form->cbGeneralForceType->currentText().toStdString(), c.law);
  }
  clickTab(0);
  EXPECT_EQ(b->GeneralForces[0]->GetForceType(), sftNone);
  EXPECT_EQ(form->cbGeneralForceType->currentIndex(), 0);

  // replacing a law asks; Cancel keeps it and the box
  clickTab(1);
  const std::string before = w.Text();
  foundation::Services().MessageBox = [&w](const TMessageRequest& r, bool&) {
    w.asked.push_back(r.Msg);
    return mrCancel;
  };
  PickLaw(form->cbGeneralForceType, "Expression");
  ASSERT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(w.asked[0], GetResText(720));
  EXPECT_EQ(b->GeneralForces[1]->GetForceType(), sftLinear);
  EXPECT_EQ(form->cbGeneralForceType->currentText().toStdString(), "Linear");
  EXPECT_EQ(w.Text(), before);
  // Yes replaces it; undo takes the new law back
  foundation::Services().MessageBox = [&w](const TMessageRequest& r, bool&) {
    w.asked.push_back(r.Msg);
    return mrYes;
  };
  PickLaw(form->cbGeneralForceType, "Expression");
  EXPECT_EQ(b->GeneralForces[1]->GetForceType(), sftExpression);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
}

// ---------------------------------------------------------------- cam

TEST(CamForm, TypedValuesTheFollowerKindAndTheAngle) {
  KindWizard w(kCamKind);
  auto* form = w.Sub<TCamForm>();
  ASSERT_NE(form, nullptr);
  TCamForce* c = w.Data<TCamForce>();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(form->rgCamProfileType->isHidden());
  EXPECT_TRUE(form->rgContactType->isHidden());
  form->PageControl1->setCurrentWidget(form->tsPiston);
  // the roller: radius, no friction coefficients
  Choose(form->cbElementType, pistonRoller);
  EXPECT_EQ(c->fPistonType, pistonRoller);
  EXPECT_FALSE(form->edF->isEnabled());
  EXPECT_FALSE(form->edF0->isEnabled());
  EXPECT_FALSE(form->PanelForRoller->isHidden());
  EXPECT_TRUE(form->PanelForNormal->isHidden());
  OpenWizard::TypeInto(form->edRRoller, "0.02*2");
  EXPECT_EQ(c->fRadius, "0.02*2");
  EXPECT_DOUBLE_EQ(c->nRadius, 0.04);
  // the plane: its normal, the coefficients
  const int steps = w.Steps();
  Choose(form->cbElementType, pistonPlane);
  EXPECT_EQ(w.Steps(), steps + 1);
  EXPECT_FALSE(form->PanelForNormal->isHidden());
  EXPECT_TRUE(form->PanelForRoller->isHidden());
  struct Value {
    TQwEdit* edit;
    const char* typed;
    std::string TCamForce::*field;
  } values[] = {{form->edF, "0.1", &TCamForce::f},
                {form->edF0, "0.12", &TCamForce::F0},
                {form->edC, "5e6", &TCamForce::cStiffness},
                {form->edD, "500", &TCamForce::cDamping}};
  for (const Value& v : values) {
    OpenWizard::TypeInto(v.edit, v.typed);
    EXPECT_EQ(c->*v.field, v.typed);
  }
  w.asked.clear();
  OpenWizard::TypeInto(form->edC, "x+*");
  EXPECT_FALSE(w.asked.empty());
  EXPECT_EQ(c->cStiffness, "5e6");
  TQWCADObject back;
  TCamForce* read = w.ReadBack<TCamForce>(back);
  ASSERT_NE(read, nullptr);
  for (const Value& v : values) EXPECT_EQ(read->*v.field, v.typed);
  EXPECT_EQ(read->fRadius, "0.02*2");
  EXPECT_EQ(read->fPistonType, pistonPlane);
  // undo takes the follower kind back
  w.wizard->MakeUnDo(5, true);
  EXPECT_EQ(w.Data<TCamForce>()->fPistonType, pistonRoller);
  // the angle about the profile normal x turns the cam frame about x
  form = w.Sub<TCamForm>();
  c = w.Data<TCamForce>();
  form->PageControl1->setCurrentWidget(form->TabSheet1);
  ASSERT_EQ(c->Normal[0].x, 1.0);
  QTest::mouseClick(form->seAngle, Qt::LeftButton);
  form->seAngle->selectAll();
  QTest::keyClicks(form->seAngle, "30");
  QTest::keyClick(form->seAngle, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(c->fCamAngle, 30.0);
  EXPECT_NEAR(c->A01Cam(1, 1), 1.0, 1e-12);
  EXPECT_NEAR(c->A01Cam(2, 2), std::cos(M_PI / 6), 1e-12);
  EXPECT_NEAR(std::fabs(c->A01Cam(2, 3)), 0.5, 1e-12);
}

TEST(CamForm, PicksChooseTheFollowerAndTheSurfaceGivesPlaneAndPoint) {
  KindWizard w(kCamKind);
  auto* form = w.Sub<TCamForm>();
  ASSERT_NE(form, nullptr);
  TCamForce* c = w.Data<TCamForce>();
  // an oriented point turned by a degrees about x has z = (0, -sin a, cos a)
  struct Pick {
    const char* what;
    int kind;  // 0 plain point, 1 oriented point, 2 vector
    double angle;
    TVector3 vector;
    TPistonType expected;
  } picks[] = {{"plain point", 0, 0, {}, pistonPoint},
               {"z along the normal", 1, 90.0, {}, pistonRoller},
               {"z across the normal", 1, 0.0, {}, pistonPlane},
               {"long vector almost across", 2, 0, {10.0, 0.5, 0.0}, pistonPlane},
               {"vector along", 2, 0, {0.0, -2.0, 0.1}, pistonRoller}};
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.what);
    c->Normal[0] = {0.0, 1.0, 0.0};
    c->SetPistonType(pistonRoller);
    if (p.kind == 0) c->SetPistonType(pistonPlane);
    if (p.kind == 0) {
      TQW3DPoint pt(w.model.get());
      form->PickPiston(&pt, 2);
    } else if (p.kind == 1) {
      TQW3dOrientedPoint op(w.model.get());
      op.SetAxis(1, 1);
      op.SetAngle(1, p.angle);
      op.CalcOrientation();
      form->PickPiston(&op, 2);
    } else {
      TQW3DVector v(w.model.get());
      v.Vector = p.vector;
      form->PickPiston(&v, 2);
    }
    EXPECT_EQ(c->fPistonType, p.expected);
    EXPECT_EQ(form->cbElementType->currentIndex(), p.expected);
  }
  // slot 1 with a vector sets the profile normal only
  TQW3DVector v(w.model.get());
  v.Vector = {0.0, 0.0, 3.0};
  c->SetPistonType(pistonPoint);
  form->PickPiston(&v, 1);
  EXPECT_EQ(c->Normal[0].z, 3.0);
  EXPECT_EQ(c->fPistonType, pistonPoint);
  // a surface pick: a short normal changes nothing
  const int steps = w.Steps();
  form->SurfacePicked({0.3, 0.4, 0.0}, {1.0, 2.0, 3.0}, w.Body(1));
  EXPECT_EQ(w.Force()->GetBody2(), nullptr);
  EXPECT_EQ(w.Steps(), steps);
  // a face of the coupler: body 2, the follower normal and point 2
  form->SurfacePicked({0.0, 0.6, 0.8}, {0.125, -2.5, 1.0 / 3.0}, w.Body(1));
  EXPECT_EQ(w.Force()->GetBody2(), w.Body(1));
  EXPECT_EQ(c->Normal[1].y, 0.6);
  EXPECT_EQ(c->Normal[1].z, 0.8);
  EXPECT_EQ(w.Force()->GetPointExpression(2, 1), "0.125");
  EXPECT_EQ(w.Force()->GetPointExpression(2, 2), "-2.5");
  EXPECT_EQ(w.Force()->GetPointExpression(2, 3), "0.333333333333");
  EXPECT_EQ(w.Steps(), steps + 1);
  EXPECT_EQ(w.List()->edX2->text(), "0.125");
}

TEST(CamForm, AProfileFromAnImageWithoutCandidatesWarnsAndIsCleared) {
  KindWizard w(kCamKind);
  auto* form = w.Sub<TCamForm>();
  ASSERT_NE(form, nullptr);
  TCamForce* c = w.Data<TCamForce>();
  // no body 1: text 722, no warning
  c->CamProfileFromBodyGo = true;
  w.asked.clear();
  form->SetCam();
  EXPECT_TRUE(w.asked.empty());
  EXPECT_EQ(form->cbCamProfile->placeholderText().toStdString(), GetResText(722));
  // the crank has no image: the warning names it, the reference goes
  w.Pick(0, w.Body(0));
  form = w.Sub<TCamForm>();
  c = w.Data<TCamForce>();
  c->CamProfileFromBodyGo = true;
  c->SetProfileIndex(2);
  w.asked.clear();
  form->SetCam();
  ASSERT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(w.asked[0], FormatOneString(GetResText(733), "Crank"));
  EXPECT_EQ(c->ProfileIndex, -1);
  EXPECT_EQ(form->cbCamProfile->count(), 0);
  // a separate profile keeps no image reference
  c->CamProfileFromBodyGo = false;
  c->SetProfileIndex(1);
  form->SetCam();
  EXPECT_EQ(c->ProfileIndex, -1);
  // the profile curve's summary; a profile drawn in the curve editor, of any
  // segment kind and on equal scales, is a step
  form->ReplaceCurrentData(c);
  const int n = c->CamProfile->Count();
  EXPECT_EQ(form->ComboEdit1->text().toStdString(),
            n > 0 ? FormatOneString(GetResText(667), std::to_string(n)) : GetResText(722));
  c->CamProfile->Clear();
  const int steps = w.Steps();
  DrawInNextEditor({{0.0, 0.0}, {0.5, 0.5}, {0.0, 0.9}}, [](TPlotWindow& p) {
    EXPECT_EQ(p.CurveTypeComboBox->count(), 5);
    EXPECT_FALSE(p.FunctionOnly());
    EXPECT_FALSE(p.sbFunctionOnly->isEnabled());
    EXPECT_TRUE(p.EqualScales());
  });
  QTest::mouseClick(form->ComboEdit1->Button(), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(c->CamProfile->Count(), 3);
  EXPECT_NEAR(c->CamProfile->GetCurve(2)->Y(), 0.9, 0.02);
  EXPECT_EQ(w.Steps(), steps + 1);
  EXPECT_EQ(form->ComboEdit1->text().toStdString(), FormatOneString(GetResText(667), "3"));
}

}  // namespace QW_UNIT
}  // namespace qw::test
