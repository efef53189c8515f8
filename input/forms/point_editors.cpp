/*
 * Builds the two point list editors of a body and links them to picking in the 3D view. A click on
 * a picking button goes through TPickButtons, which ends the running pick, has the form install
 * its receiver and starts the view's operation. The receiver ends the pick first, then passes the
 * picked frame or direction to OnGetSC or OnGetNormal, which add an element through AddAt and fill
 * it in. Typed edits go straight into the current element. SetCurrentData fills the controls under
 * NewDataInit, and the change handlers return while that flag is set.
 */
#include "input/forms/point_editors.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/body_editor.h"
#include "foundation/rotations.h"
#include "graphics/graphic_object.h"
#include "graphics/views/animation_window.h"
#include "input/forms/form_util.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/wizard_form.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kPeMsgPoint = 48040, kPeMsgFrame = 48041, kPeMsgVector = 48042, kPeMsgUser = 48043,
                  kPeMsgPointExists = 30021;
// the hints of the picking buttons
constexpr int32_t kPeHintNormalAndPoint = 1180, kPeHintReverseNormal = 48029, kPeHint3PointFrame = 1181,
                  kPeHint4PointFrame = 1183, kPeHintNormal = 1185, kPeHint2PointVector = 1186,
                  kPeHint3PointVector = 48034, kPeHint4PointVector = 48035, kPeHintCircleVector = 1189;
// Mat3ToCardanAngles yields radians while the element's angles are stored in degrees, so pi/2
// becomes 90.
constexpr double kPeDeg = 180.0 / std::numbers::pi;

// Fifteen significant digits keep the text short: 0.1 + 0.2 gives 0.3, not 0.30000000000000004.
// The price is that the text may not read back as exactly the same double. The longest result,
// with sign and exponent, fits easily in the buffer.
std::string PeGeneral(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- TPickButtons

void TPickButtons::Click(TInpAnimationWindow* View, int32_t Tag, const std::function<void(TInpAnimationWindow&)>& Install) {
  if (Tag < 0 || Tag >= static_cast<int32_t>(Buttons.size())) return;
  // Buttons and Operations are parallel vectors indexed by Tag, so the range check on one covers
  // both.
  const TMouseOperation op = Operations[static_cast<size_t>(Tag)];
  // a second click on the button of the running pick ends it
  const bool down = !(this->Tag == Tag && View && View->fMouseOperation == op);
  // This must come after down is computed, because it resets Tag to -1. It also clears this
  // editor's own receivers before the view is set to moNone below, so the cancel there can only
  // reach a receiver installed by someone else.
  End(View);
  // whatever the view was doing ends; a receiver still waiting hears of the cancel
  if (View) View->SetMouseOperation(moNone);
  // A click that stops the running pick leaves here with every button up. So does a click without
  // a view, or with a view that cannot pick at the moment.
  if (!down || !View || !View->CanDoOperation(moGetSC)) return;
  // The receiver and Tag are in place before the operation starts, so a result or cancel raised
  // while it starts would already find both.
  Install(*View);
  this->Tag = Tag;
  View->SetMouseOperation(op);
  {
    // Qt checked the button on the click, but End has raised all of them since, so the running one
    // is pressed again. Blocking its signals keeps this from looking like a user's toggle.
    const QSignalBlocker block(Buttons[static_cast<size_t>(Tag)]);
    Buttons[static_cast<size_t>(Tag)]->setChecked(true);
  }
  // the element alone: its own points, vertices and faces are picked
  if (View->fDrawFull) View->btnFull_SingleClick();
  View->FormPaint();
}

// Works at any time, also with no pick running or no view; then only the buttons are raised. The
// receivers are left alone in that case, since they may belong to another editor.
void TPickButtons::End(TInpAnimationWindow* View) {
  const int32_t running = Tag;
  // Tag is cleared before the view is touched, so a nested call made while the operation ends
  // finds nothing running and stops early.
  Tag = -1;
  for (QToolButton* b : Buttons) {
    const QSignalBlocker block(b);
    b->setChecked(false);
  }
  if (running < 0 || !View) return;
  // The receivers go before the operation ends; otherwise setting moNone could report a cancel to
  // the editor that is ending the pick itself.
  View->fOnGetSC = nullptr;
  View->FOnGetNormal = nullptr;
  // If the view has meanwhile moved on to a different operation, that one keeps running.
  if (View->fMouseOperation == Operations[static_cast<size_t>(running)]) View->SetMouseOperation(moNone);
}

// A null pick or a null body counts as not on the body. SinglePoint() is one shared object that
// carries no body of its own, so it is accepted for whichever body is asked about.
bool TPickButtons::OnBody(TBasicElement* Picked, TBody* Body) {
  if (!Picked || !Body) return false;
  if (Picked == Body || Picked == &SinglePoint()) return true;
  auto* p = dynamic_cast<TQW3DPoint*>(Picked);
  return p && p->ParentBody() == Body;
}

// ---------------------------------------------------------------- TBodyPointListForm

TBodyPointListForm::TBodyPointListForm(TWizardForm* Wizard, TDataForm* Owner) : TDataListForm(Wizard, Owner) {
  SetTabsVisible(false);
  PanelForComments->hide();
  gbComments->setEnabled(false);
  auto* outer = new QVBoxLayout(PanelForData);
  outer->setContentsMargins(2, 2, 2, 2);
  PanelForPick = new QWidget(PanelForData);
  PanelForPick->setObjectName("PanelForPick");
  auto* row = new QHBoxLayout(PanelForPick);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  outer->addWidget(PanelForPick);
  GroupBox1 = new QGroupBox(ResQ(kPeMsgPoint), PanelForData);
  GroupBox1->setObjectName("GroupBox1");
  auto* grid = new QGridLayout(GroupBox1);
  const char* axes[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    auto* e = new TQwEdit(GroupBox1);
    // The Tag is the coordinate number 1 to 3, matching the index SetCoordExpression takes, while
    // the array index runs from 0 to 2.
    e->setProperty("Tag", i + 1);
    e->SetExpressionType(etAdvancedConst);
    auto* l = new QLabel(axes[i], GroupBox1);
    l->setBuddy(e);
    grid->addWidget(l, 0, 2 * i);
    grid->addWidget(e, 0, 2 * i + 1);
    PointEdits[static_cast<size_t>(i)] = e;
    // Point() is looked up at each edit rather than captured, so the same three fields serve
    // whichever element is current.
    BindExpressionEdit(e, [this, i](const std::string& text) {
      if (TQW3DPoint* p = Point()) p->SetCoordExpression(i + 1, text);
    });
  }
  outer->addWidget(GroupBox1);
}

TBodyPointListForm::~TBodyPointListForm() {
  // a pick that runs must not reach this form any more
  if (Picks.Tag >= 0) Picks.End(InputView());
}

TInpAnimationWindow* TBodyPointListForm::InputView() const {
  return fWizardForm ? fWizardForm->InputWindow() : nullptr;
}

// Tags are handed out in call order, starting at 0. InstallReceiver tells the picks apart by these
// numbers, so changing the order of the calls in a constructor means changing the tests there as
// well.
QToolButton* TBodyPointListForm::AddPickButton(const char* Name, const char* Glyph, int32_t Hint,
                                               TMouseOperation Operation) {
  auto* b = new QToolButton(PanelForPick);
  b->setObjectName(Name);
  b->setText(Glyph);
  b->setToolTip(ResQ(Hint));
  b->setCheckable(true);
  b->setAutoRaise(true);
  const auto tag = static_cast<int32_t>(Picks.Buttons.size());
  b->setProperty("Tag", tag);
  auto* row = static_cast<QHBoxLayout*>(PanelForPick->layout());
  // The last item of the row is the stretch from the constructor, and buttons go in front of it.
  // The first is inserted at 0 when the count is 1, the second at 1 when it is 2, so they stay
  // left aligned in call order.
  row->insertWidget(row->count() - 1, b);
  Picks.Buttons.push_back(b);
  Picks.Operations.push_back(Operation);
  connect(b, &QToolButton::clicked, this, [this, tag] { PickButtonClick(tag); });
  return b;
}

void TBodyPointListForm::PickButtonClick(int32_t Tag) {
  Picks.Click(InputView(), Tag, [this, Tag](TInpAnimationWindow& View) { InstallReceiver(View, Tag); });
}

void TBodyPointListForm::EndPick() { Picks.End(InputView()); }

TBody* TBodyPointListForm::OwnerBody() const {
  return OwnerForm ? dynamic_cast<TBody*>(OwnerForm->fData) : nullptr;
}

TQW3DPoint* TBodyPointListForm::Point() const { return dynamic_cast<TQW3DPoint*>(fData); }

void TBodyPointListForm::SetCurrentData(TBasicElement* E) {
  TDataListForm::SetCurrentData(E);
  PanelForComments->hide();
  TQW3DPoint* p = Point();
  GroupBox1->setVisible(p != nullptr);
  if (!p) return;
  // Setting the texts below must not be taken for typing, so NewDataInit stays set until the
  // function returns.
  const forms::TFlagGuard filling(NewDataInit);
  // An element without a parent is attached to the owner form's body the first time it is shown.
  if (!p->GetParent())
    if (TBody* b = OwnerBody()) p->SetParent(b);
  for (int i = 0; i < 3; ++i) {
    PointEdits[static_cast<size_t>(i)]->setText(QStr(p->GetCoordExpression(i + 1)));
    SetCExprHint(PointEdits[static_cast<size_t>(i)]);
  }
}

// When a point already lies at P, Yes removes the coinciding points before adding, No adds another
// one beside them, and Cancel adds nothing. Callers must be ready for null, which also comes back
// when there is no owner body or no element could be added.
TQW3DPoint* TBodyPointListForm::AddAt(const TVector3& P) {
  TBody* b = OwnerBody();
  if (!b) return nullptr;
  if (b->PointExists(P)) {
    const int32_t r = AppMessageDlg(GetResText(kPeMsgPointExists), mtConfirmation, mbYes | mbNo | mbCancel);
    if (r == mrCancel) return nullptr;
    if (r == mrYes) {
      b->RemoveEqualPoints(P);
      if (auto* bf = dynamic_cast<TBodyForm*>(OwnerForm)) bf->RefreshPointSets();
    }
  }
  btnAddClick();
  // The new element is read back as the current one, so btnAddClick has to run first.
  auto* p = Point();
  if (!p) return nullptr;
  p->SetParent(b);
  // The coordinates are stored as expression text, the same form a typed coordinate has, and
  // therefore carry 15 significant digits.
  for (int i = 1; i <= 3; ++i) p->SetCoordExpression(i, PeGeneral(P(i)));
  return p;
}

// ---------------------------------------------------------------- TOrientedPointsForm

TOrientedPointsForm::TOrientedPointsForm(TWizardForm* Wizard, TDataForm* Owner) : TBodyPointListForm(Wizard, Owner) {
  setObjectName("OrientedPointsForm");
  DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> {
    return std::make_unique<TQW3dOrientedPoint>(m);
  };
  StdName = "OPoint";
  const char* pnames[3] = {"edPX1", "edPY1", "edPZ1"};
  for (int i = 0; i < 3; ++i) PointEdits[static_cast<size_t>(i)]->setObjectName(pnames[i]);
  gbRotation = new QGroupBox(ResQ(kPeMsgFrame), PanelForData);
  gbRotation->setObjectName("gbRotation");
  auto* grid = new QGridLayout(gbRotation);
  for (int k = 0; k < 3; ++k) {
    auto* c = new QComboBox(gbRotation);
    c->setObjectName(QString("cbRot%1").arg(k + 1));
    c->setProperty("Tag", k);
    c->addItems({"X", "Y", "Z"});
    connect(c, &QComboBox::activated, this, [this, k](int) { cbRotChange(k); });
    auto* s = new QDoubleSpinBox(gbRotation);
    s->setObjectName(QString("seAngle%1").arg(k + 1));
    s->setProperty("Tag", k + 1);
    s->setDecimals(8);
    s->setSingleStep(10);
    s->setRange(-1e6, 1e6);
    BindSpinEdit(s, true);
    grid->addWidget(c, k, 0);
    grid->addWidget(s, k, 1);
    cbRot[static_cast<size_t>(k)] = c;
    seAngle[static_cast<size_t>(k)] = s;
  }
  PanelForData->layout()->addWidget(gbRotation);
  btnNormalAndPoint = AddPickButton("btnNormalAndPoint", "n", kPeHintNormalAndPoint, moSCByNormalAndPoint);
  btnReverseNormalAndPoint =
      AddPickButton("btnReverseNormalAndPoint", "-n", kPeHintReverseNormal, moSCByNormalAndPoint);
  btn3Point = AddPickButton("btn3Point", "3", kPeHint3PointFrame, moSCBy3Point);
  btn4Point = AddPickButton("btn4Point", "4", kPeHint4PointFrame, moSCBy4Point);
}

void TOrientedPointsForm::InstallReceiver(TInpAnimationWindow& View, int32_t Tag) {
  // Both normal buttons start the same operation and differ only in this flag. It is assigned for
  // every Tag, so a reversed pick does not affect the next one.
  View.ReverseNormal = Tag == 1;
  // A null frame means that nothing was picked: the buttons are still raised, but no point is
  // added.
  View.fOnGetSC = [this](TGrid* Frame) {
    // the frame is the view's: copied before the pick ends
    const bool picked = Frame != nullptr;
    TVector3 position{0, 0, 0};
    TMatrix3 orientation;
    if (picked) {
      position = Frame->Point;
      orientation = Frame->Orientation;
    }
    EndPick();
    if (picked) OnGetSC(position, orientation);
  };
}

void TOrientedPointsForm::SetCurrentData(TBasicElement* E) {
  TBodyPointListForm::SetCurrentData(E);
  auto* p = dynamic_cast<TQW3dOrientedPoint*>(fData);
  gbRotation->setVisible(p != nullptr);
  if (!p) return;
  const forms::TFlagGuard filling(NewDataInit);
  for (int k = 0; k < 3; ++k) {
    // Axes are numbered 1 to 3 in the element and 0 to 2 in the combo box, so axis 2 selects item
    // 1, which is Y.
    cbRot[static_cast<size_t>(k)]->setCurrentIndex(p->GetAxis(k + 1) - 1);
    seAngle[static_cast<size_t>(k)]->setValue(p->GetAngle(k + 1));
  }
}

// Tag counts from 0 here, unlike the spin boxes, whose Tag starts at 1. Choosing Y in the first
// box gives Tag 0 and item 1, which is stored as SetAxis(1, 2). Choosing the same axis again does
// not mark the data as modified.
void TOrientedPointsForm::cbRotChange(int32_t Tag) {
  auto* p = dynamic_cast<TQW3dOrientedPoint*>(fData);
  if (!p || NewDataInit || Tag < 0 || Tag > 2) return;
  const int axis = cbRot[static_cast<size_t>(Tag)]->currentIndex() + 1;
  if (axis == p->GetAxis(Tag + 1)) return;
  p->SetAxis(Tag + 1, axis);
  SetDataModification(true);
}

void TOrientedPointsForm::SpinEditChanged(QAbstractSpinBox* Spin) {
  auto* p = dynamic_cast<TQW3dOrientedPoint*>(fData);
  if (!p || NewDataInit) return;
  const int k = Spin->property("Tag").toInt();
  auto* s = qobject_cast<QDoubleSpinBox*>(Spin);
  // An unchanged angle is dropped here, so a notice without a real change does not mark the data
  // as modified.
  if (!s || k < 1 || k > 3 || s->value() == p->GetAngle(k)) return;
  p->SetAngle(k, s->value());
  SetDataModification(true);
}

void TOrientedPointsForm::OnGetSC(const TVector3& Position, const TMatrix3& Orientation) {
  auto* p = dynamic_cast<TQW3dOrientedPoint*>(AddAt(Position));
  if (!p) return;
  // Cardan x, y, z; near its singular pose (|m13| >= 0.866) x, y, x
  double a[3] = {0, 0, 0};
  // The return value tells which sequence the three angles belong to, so the third axis must be
  // chosen from it: 1, 2, 3 normally and 1, 2, 1 near the singular pose. Storing the angles with
  // the other sequence would give a different orientation.
  const bool second = Mat3ToCardanAngles(Orientation, a[0], a[1], a[2]);
  const int axes[3] = {1, 2, second ? 1 : 3};
  for (int k = 1; k <= 3; ++k) {
    p->SetAxis(k, axes[k - 1]);
    p->SetAngle(k, a[k - 1] * kPeDeg);
  }
  ReplaceCurrentData(p);
  SetDataModification(true);
}

// ---------------------------------------------------------------- TVectorsForm

TVectorsForm::TVectorsForm(TWizardForm* Wizard, TDataForm* Owner) : TBodyPointListForm(Wizard, Owner) {
  setObjectName("VectorsForm");
  DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> { return std::make_unique<TQW3DVector>(m); };
  StdName = "Vector";
  const char* pnames[3] = {"edX1", "edY1", "edZ1"};
  for (int i = 0; i < 3; ++i) PointEdits[static_cast<size_t>(i)]->setObjectName(pnames[i]);
  GroupBox3 = new QGroupBox(ResQ(kPeMsgVector), PanelForData);
  GroupBox3->setObjectName("GroupBox3");
  auto* grid = new QGridLayout(GroupBox3);
  cbVector1 = new QComboBox(GroupBox3);
  cbVector1->setObjectName("cbVector1");
  // The item order matters: index 0 is the user's own vector, and 1 to 3 equal the axis number
  // that SetCurrentData and cbVector1Change work with.
  cbVector1->addItems({ResQ(kPeMsgUser), "X (1,0,0)", "Y (0,1,0)", "Z (0,0,1)"});
  connect(cbVector1, &QComboBox::activated, this, [this](int) { cbVector1Change(); });
  grid->addWidget(cbVector1, 0, 0, 1, 3);
  const char* names[3] = {"edEX1", "edEY1", "edEZ1"};
  for (int i = 0; i < 3; ++i) {
    auto* e = new TQwEdit(GroupBox3);
    e->setObjectName(names[i]);
    e->setProperty("Tag", i + 1);
    e->SetExpressionType(etNumeric);
    e->OnEnter = [this](TQwEdit* s) { edExprEnter(s); };
    // Leaving a field stores the component as typed, while Enter also scales the vector to unit
    // length. This lets the user fill in all three components before anything is normalised.
    e->OnExit = [this](TQwEdit* s) { ComponentExit(s, false); };
    e->OnKeyDown = [this](TQwEdit* s, int& Key, Qt::KeyboardModifiers) {
      if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        ComponentExit(s, true);
        Key = 0;
      }
    };
    grid->addWidget(e, 1, i);
    VectorEdits[static_cast<size_t>(i)] = e;
  }
  PanelForData->layout()->addWidget(GroupBox3);
  btnNormal = AddPickButton("btnNormal", "n", kPeHintNormal, moVectorByNormal);
  btn2Point = AddPickButton("btn2Point", "2", kPeHint2PointVector, moVectorBy2Points);
  btn3Point = AddPickButton("btn3Point", "3", kPeHint3PointVector, moSCBy3Point);
  btn4Point = AddPickButton("btn4Point", "4", kPeHint4PointVector, moSCBy4Point);
  btnCircleCenter = AddPickButton("btnCircleCenter", "o", kPeHintCircleVector, moVectorByCircleCenter);
}

// The three and four point picks deliver a whole frame, the other buttons a direction with a
// point. Both receivers end in OnGetNormal, with a success flag that is false when nothing usable
// was picked.
void TVectorsForm::InstallReceiver(TInpAnimationWindow& View, int32_t Tag) {
  if (Tag == 2 || Tag == 3) {
    // the z axis of the frame through the points, at the frame's origin
    View.fOnGetSC = [this](TGrid* Frame) {
      const bool picked = Frame != nullptr;
      TVector3 direction{0, 0, 0}, point{0, 0, 0};
      if (picked) {
        // The third column of the orientation matrix is the frame's z axis. It is copied, together
        // with the origin, before EndPick, because the frame belongs to the view.
        direction = {Frame->Orientation(1, 3), Frame->Orientation(2, 3), Frame->Orientation(3, 3)};
        point = Frame->Point;
      }
      EndPick();
      OnGetNormal(direction, point, picked);
    };
    return;
  }
  View.SetOnGetNormal([this](const TVector3& Normal, const TVector3& At, TBasicElement* Sender) {
    EndPick();
    // a pick on another body would be in that body's frame
    OnGetNormal(Normal, At, Sender != nullptr && TPickButtons::OnBody(Sender, OwnerBody()));
  });
}

void TVectorsForm::SetCurrentData(TBasicElement* E) {
  TBodyPointListForm::SetCurrentData(E);
  auto* v = dynamic_cast<TQW3DVector*>(fData);
  GroupBox3->setVisible(v != nullptr);
  if (!v) return;
  const forms::TFlagGuard filling(NewDataInit);
  for (int i = 0; i < 3; ++i) VectorEdits[static_cast<size_t>(i)]->setText(QStr(PeGeneral(v->Vector(i + 1))));
  const int32_t axis = Vec3AxisIndex(v->Vector);
  // the axis items are the unit vectors themselves
  const bool unit = axis >= 1 && axis <= 3 && v->Vector(axis) == 1.0;
  cbVector1->setCurrentIndex(unit ? axis : 0);
}

void TVectorsForm::ComponentExit(TQwEdit* Edit, bool Enter) {
  auto* v = dynamic_cast<TQW3DVector*>(fData);
  if (!v || NewDataInit) return;
  ExprExit(Edit, etNumeric, true);
  if (InputError) return;
  const std::string text = Edit->text().toStdString();
  const int k = Edit->property("Tag").toInt();
  double value = 0;
  // Text equal to OldTextData is not parsed back. A component of 1/3 is shown as
  // 0.333333333333333, and merely passing through the field would otherwise replace it with that
  // rounded value.
  if (text != OldTextData && TryStrToFloat(Trim(text), value) && value != v->Vector(k)) {
    v->Vector(k) = value;
    OldTextData = text;
    SetDataModification(true);
  }
  if (Enter) {
    const double len = std::sqrt(v->Vector.x * v->Vector.x + v->Vector.y * v->Vector.y + v->Vector.z * v->Vector.z);
    // Typing 3, 4, 0 and pressing Enter gives length 5 and the vector (0.6, 0.8, 0). A zero vector
    // has no direction and stays as it is, and the tolerance keeps an already unit vector from
    // being marked as modified.
    if (len > 0 && std::fabs(len - 1.0) > 1e-10) {
      Vec3Normalize(v->Vector);
      ReplaceCurrentData(v);
      SetDataModification(true);
    }
    // The text now in the field becomes the reference, so leaving the field after Enter does not
    // count as another change.
    OldTextData = Edit->text().toStdString();
  }
}

void TVectorsForm::cbVector1Change() {
  auto* v = dynamic_cast<TQW3DVector*>(fData);
  const int i = cbVector1->currentIndex();
  // The user item at index 0 changes nothing: the vector keeps its components, ready to be edited
  // in the fields.
  if (!v || NewDataInit || i < 1 || i > 3) return;
  v->Vector = {i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0, i == 3 ? 1.0 : 0.0};
  ReplaceCurrentData(v);
  SetModifiedControl(cbVector1);
  SetDataModification(true);
}

// The receivers have already ended the pick, so a failed one needs nothing more here. The point
// goes through AddAt first, and cancelling its question also drops the direction.
void TVectorsForm::OnGetNormal(const TVector3& Direction, const TVector3& Point, bool Success) {
  if (!Success) return;
  auto* v = dynamic_cast<TQW3DVector*>(AddAt(Point));
  if (!v) return;
  // the direction as passed, not normalised
  v->Vector = Direction;
  ReplaceCurrentData(v);
  SetDataModification(true);
}

}  // namespace qw
