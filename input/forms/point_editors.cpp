#include "input/forms/point_editors.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/body_editor.h"
#include "input/forms/form_util.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kPeMsgPoint = 48040, kPeMsgFrame = 48041, kPeMsgVector = 48042, kPeMsgUser = 48043,
                  kPeMsgPointExists = 30021;
constexpr double kPeDeg = 180.0 / std::numbers::pi;

std::string PeGeneral(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- TBodyPointListForm

TBodyPointListForm::TBodyPointListForm(TWizardForm* Wizard, TDataForm* Owner) : TDataListForm(Wizard, Owner) {
  SetTabsVisible(false);
  PanelForComments->hide();
  gbComments->setEnabled(false);
  auto* outer = new QVBoxLayout(PanelForData);
  outer->setContentsMargins(2, 2, 2, 2);
  GroupBox1 = new QGroupBox(ResQ(kPeMsgPoint), PanelForData);
  GroupBox1->setObjectName("GroupBox1");
  auto* grid = new QGridLayout(GroupBox1);
  const char* axes[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 3; ++i) {
    auto* e = new TQwEdit(GroupBox1);
    e->setProperty("Tag", i + 1);
    e->SetExpressionType(etAdvancedConst);
    auto* l = new QLabel(axes[i], GroupBox1);
    l->setBuddy(e);
    grid->addWidget(l, 0, 2 * i);
    grid->addWidget(e, 0, 2 * i + 1);
    PointEdits[static_cast<size_t>(i)] = e;
    BindExpressionEdit(e, [this, i](const std::string& text) {
      if (TQW3DPoint* p = Point()) p->SetCoordExpression(i + 1, text);
    });
  }
  outer->addWidget(GroupBox1);
}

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
  const forms::TFlagGuard filling(NewDataInit);
  if (!p->GetParent())
    if (TBody* b = OwnerBody()) p->SetParent(b);
  for (int i = 0; i < 3; ++i) {
    PointEdits[static_cast<size_t>(i)]->setText(QStr(p->GetCoordExpression(i + 1)));
    SetCExprHint(PointEdits[static_cast<size_t>(i)]);
  }
}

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
  auto* p = Point();
  if (!p) return nullptr;
  p->SetParent(b);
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
}

void TOrientedPointsForm::SetCurrentData(TBasicElement* E) {
  TBodyPointListForm::SetCurrentData(E);
  auto* p = dynamic_cast<TQW3dOrientedPoint*>(fData);
  gbRotation->setVisible(p != nullptr);
  if (!p) return;
  const forms::TFlagGuard filling(NewDataInit);
  for (int k = 0; k < 3; ++k) {
    cbRot[static_cast<size_t>(k)]->setCurrentIndex(p->GetAxis(k + 1) - 1);
    seAngle[static_cast<size_t>(k)]->setValue(p->GetAngle(k + 1));
  }
}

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
  if (!s || k < 1 || k > 3 || s->value() == p->GetAngle(k)) return;
  p->SetAngle(k, s->value());
  SetDataModification(true);
}

void TOrientedPointsForm::OnGetSC(const TVector3& Position, const TMatrix3& Orientation) {
  auto* p = dynamic_cast<TQW3dOrientedPoint*>(AddAt(Position));
  if (!p) return;
  // Cardan x, y, z; near its singular pose (|sin a2| > 0.866) Euler x, y, x
  const bool euler = std::fabs(Orientation(1, 3)) > 0.866;
  double a[3] = {0, 0, 0};
  Mat3ToAngles(Orientation, euler ? 7 : 1, a[0], a[1], a[2]);
  const int axes[3] = {1, 2, euler ? 1 : 3};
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
  if (text != OldTextData && TryStrToFloat(Trim(text), value) && value != v->Vector(k)) {
    v->Vector(k) = value;
    OldTextData = text;
    SetDataModification(true);
  }
  if (Enter) {
    const double len = std::sqrt(v->Vector.x * v->Vector.x + v->Vector.y * v->Vector.y + v->Vector.z * v->Vector.z);
    if (len > 0 && std::fabs(len - 1.0) > 1e-10) {
      Vec3Normalize(v->Vector);
      ReplaceCurrentData(v);
      SetDataModification(true);
    }
    OldTextData = Edit->text().toStdString();
  }
}

void TVectorsForm::cbVector1Change() {
  auto* v = dynamic_cast<TQW3DVector*>(fData);
  const int i = cbVector1->currentIndex();
  if (!v || NewDataInit || i < 1 || i > 3) return;
  v->Vector = {i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0, i == 3 ? 1.0 : 0.0};
  ReplaceCurrentData(v);
  SetModifiedControl(cbVector1);
  SetDataModification(true);
}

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
