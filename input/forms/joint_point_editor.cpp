/*
 * Edits the two attachment points of an element joining two bodies, and in the derived forms also
 * its direction vectors and its mate settings. Loading runs from base to derived: a SetCurrentData
 * calls its parent first, then fills its own controls while NewDataInit is set, and the edit
 * handlers do nothing as long as that flag is up. Editing runs the other way: a handler decodes
 * the control's Tag into an end and a coordinate, writes to the data object, and reports the
 * change through SetDataModification. Point edits go to the owner form's element as well when that
 * is a separate object. Picking in the animation window is governed by fFromImageMode, where -1 is
 * off and 0 or 1 is the end being picked.
 */
#include "input/forms/joint_point_editor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/wizard_form.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/expression_checks.h"
#include "model/joints/joint.h"
#include "model/forms/element_type_items.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/two_body_element.h"
#include "modeltext/error_code_messages.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kJpMsgNoType = 722, kJpMsgMateMismatch = 1282, kJpMsgDistance = 1283, kJpMsgAngle = 10158;
constexpr int32_t kJpMsgNoBody1 = 726, kJpMsgNoBody2 = 727, kJpMsgNotConstant = 870, kJpMsgPointHint = 1135,
                  kJpMsgPickHint = 48050;
constexpr int32_t kJpMsgAxisHint = 696, kJpMsgUserDefined = 48043, kJpMsgJointVectors = 48120;

// Fifteen significant digits keep the text readable: 0.1 gives "0.1", where seventeen digits would
// give 0.10000000000000001. The last bits of the double can be lost.
std::string JpGeneral(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// Tests a text without reporting an error. InputError is shared with the edit handlers, which give
// up when it is set, so it is cleared here whatever the result.
bool IsConstantExpression(const std::string& text, TQWCustomObject* model) {
  int32_t pos = 0;
  const bool ok = VerifyExpression(text, etConstant, model, false, pos);
  InputError = false;
  return ok;
}

}  // namespace

TJointSimpleForm::TJointSimpleForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("JointSimpleForm");
  fPanelGuard = PanelData;
  auto* grid = new QGridLayout(PanelData);
  grid->setContentsMargins(2, 2, 2, 2);
  lbBody1 = new QLabel(PanelData);
  lbBody1->setObjectName("lbBody1");
  lbBody2 = new QLabel(PanelData);
  lbBody2->setObjectName("lbBody2");
  btnFromImage1 = new QToolButton(PanelData);
  btnFromImage1->setObjectName("btnFromImage1");
  btnFromImage2 = new QToolButton(PanelData);
  btnFromImage2->setObjectName("btnFromImage2");
  int tag = 0;
  for (QToolButton* b : {btnFromImage1, btnFromImage2}) {
    b->setCheckable(true);
    b->setText("...");
    b->setToolTip(ResQ(kJpMsgPickHint));
    b->setProperty("Tag", tag);
    // The tag is captured by value, so each button keeps its own 0 or 1 although the variable goes
    // on counting.
    connect(b, &QToolButton::clicked, this, [this, tag] { btnFromImageClick(tag); });
    ++tag;
  }
  grid->addWidget(lbBody1, 0, 0, 1, 3);
  grid->addWidget(btnFromImage1, 0, 3);
  grid->addWidget(lbBody2, 2, 0, 1, 3);
  grid->addWidget(btnFromImage2, 2, 3);
  const char* names[6] = {"edX1", "edY1", "edZ1", "edX2", "edY2", "edZ2"};
  for (int i = 0; i < 6; ++i) {
    auto* e = new TQwEdit(PanelData);
    e->setObjectName(names[i]);
    // Tags 1..3 are x, y, z of the first point and 4..6 those of the second. edConstExprExit
    // relies on this numbering.
    e->setProperty("Tag", i + 1);
    e->SetExpressionType(etConstant);
    // The bound setter is empty because edConstExprExit does the writing itself, finding the end
    // and the coordinate from the Tag.
    BindExpressionEdit(e, [](const std::string&) {});
    grid->addWidget(e, i < 3 ? 1 : 3, i % 3);
    Edits[static_cast<size_t>(i)] = e;
  }
}

TJointSimpleForm::~TJointSimpleForm() {
  // A null guard means the panel is already destroyed; the pointer is cleared so that the base
  // destructor does not see a dangling one.
  if (!fPanelGuard) PanelData = nullptr;
  // The window's callback captures this form, so it must be removed if the form goes while picking
  // is still on.
  if (fFromImageMode >= 0 && fWizardForm)
    if (TInpAnimationWindow* w = fWizardForm->InputWindow()) w->OnSelectPoint = nullptr;
}

TBiLinkElement* TJointSimpleForm::Data() const { return dynamic_cast<TBiLinkElement*>(fData); }

// The element edited by the owner form. It may be null, the same object as Data(), or a different
// one, so writers compare the two before writing twice.
TBiLinkElement* TJointSimpleForm::Joint() const {
  return OwnerForm ? dynamic_cast<TBiLinkElement*>(OwnerForm->fData) : nullptr;
}

void TJointSimpleForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  TBiLinkElement* d = Data();
  if (!d) return;
  const forms::TFlagGuard filling(NewDataInit);
  const char* ends[6] = {" 1,x", " 1,y", " 1,z", " 2,x", " 2,y", " 2,z"};
  for (int i = 0; i < 6; ++i) {
    TQwEdit* e = Edits[static_cast<size_t>(i)];
    // Index to end and coordinate, both counted from 1: i = 4 gives end 4 / 3 + 1 = 2 and
    // coordinate 4 % 3 + 1 = 2, the y of the second point.
    e->setText(QStr(d->GetPointExpression(i / 3 + 1, i % 3 + 1)));
    SetCExprHint(e);
    // Must follow SetCExprHint, because the tooltip present at this moment is kept as the text
    // under the new first line.
    e->setToolTip(ResQ(kJpMsgPointHint) + ends[i] + "\n" + e->toolTip());
  }
  SetBodyNames();
  // A pick begun for the previous element must not land in the new one.
  SetFromImageMode(-1);
}

void TJointSimpleForm::SetBodyNames() {
  TBiLinkElement* d = Data();
  if (!d) return;
  auto* mbs = dynamic_cast<TQWMBSObject*>(d->fElOwner);
  TBody* b1 = d->GetBody1();
  TBody* b2 = d->ActualBody2();
  const QString n1 = !b1 ? ResQ(kJpMsgNoBody1) : b1 == BaseBody.get() ? QString("Base0") : QStr(b1->GetName());
  QString n2;
  if (!b2)
    n2 = ResQ(kJpMsgNoBody2);
  else if (b2 == BaseBody.get())
    n2 = "Base0";
  else
    n2 = QStr(mbs ? mbs->GetBodyName(b2) : b2->GetName());
  lbBody1->setText(n1);
  lbBody2->setText(n2);
  lbBody1->setToolTip(n1);
  lbBody2->setToolTip(n2);
}

void TJointSimpleForm::edConstExprExit(TQwEdit* Edit) {
  // The base check runs first, since the InputError test below depends on it; a rejected text
  // never reaches the data.
  TDataForm::edConstExprExit(Edit);
  TBiLinkElement* d = Data();
  if (!d || InputError || NewDataInit) return;
  const std::string text = Edit->text().toStdString();
  const int tag = Edit->property("Tag").toInt();
  if (text == OldTextData || tag < 1 || tag > 6) return;
  // Tag 6 gives end 5 / 3 + 1 = 2 and coordinate 5 % 3 + 1 = 3, the z of the second point.
  const int end = (tag - 1) / 3 + 1, coord = (tag - 1) % 3 + 1;
  d->SetPointExpression(end, coord, text);
  if (TBiLinkElement* j = Joint(); j && j != d) j->SetPointExpression(end, coord, text);
  if (auto* g = dynamic_cast<TGeneralizedJoint*>(d)) g->JointModification();
  // the bound exit records the step
}

// Pressing the active button again ends picking; pressing the other one moves straight to the
// other end.
void TJointSimpleForm::btnFromImageClick(int32_t Tag) { SetFromImageMode(fFromImageMode == Tag ? -1 : Tag); }

// The buttons follow the mode even when there is no input window. With a window, the full drawing
// is toggled only if it is not yet in the wanted state.
void TJointSimpleForm::SetFromImageMode(int32_t M) {
  const int32_t old = fFromImageMode;
  fFromImageMode = M;
  btnFromImage1->setChecked(M == 0);
  btnFromImage2->setChecked(M == 1);
  TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  if (!w) return;
  if (M >= 0) {
    w->OnSelectPoint = [this](TBasicElement* P) { SelectPoint(P); };
    if (!w->fDrawFull) w->btnFull_SingleClick();
  } else if (old >= 0) {
    // Done only if this form was picking: a plain reset to -1, as on loading data, must leave a
    // callback set by someone else in place.
    w->OnSelectPoint = nullptr;
    if (w->fDrawFull) w->btnFull_SingleClick();
  }
  // Repaints only when picking starts or stops: -1 to 0 does, 0 to 1 does not.
  if ((old == -1) != (M == -1)) w->update();
}

// Called by the animation window with the object clicked. Anything but a point is ignored and
// picking stays on. Without an active mode the end is 0: the external callback is still told, but
// no data is written.
void TJointSimpleForm::SelectPoint(TBasicElement* P) {
  auto* point = dynamic_cast<TQW3DPoint*>(P);
  if (!point) return;
  SelectedPoint = point;
  const int32_t end = fFromImageMode + 1;
  if (fonSelectPointEx) fonSelectPointEx(point, end);
  if (end >= 1) ApplyPoint(point, end);
  SetFromImageMode(-1);
}

void TJointSimpleForm::ApplyPoint(TQW3DPoint* P, int32_t End) {
  TBiLinkElement* d = Data();
  TBody* body = P->ParentBody();
  if (!d || !body) return;
  // the end's body becomes the point's body
  for (TBiLinkElement* e : {d, Joint()}) {
    // Joint() may be null or be d itself; in the second case the same body is simply set twice.
    if (!e) continue;
    if (End == 1)
      e->SetBody1(body);
    else
      e->SetBody2(body);
  }
  // constant edits take constants: other texts are offered as their values
  std::string failing;
  for (int k = 1; k <= 3; ++k)
    if (!IsConstantExpression(P->GetCoordExpression(k), d->fElOwner)) failing += " " + P->GetCoordExpression(k);
  bool numeric = false;
  if (!failing.empty()) {
    if (AppMessageDlg(FormatOneString(GetResText(kJpMsgNotConstant), failing), mtConfirmation, mbYes | mbCancel) !=
        mrYes) {
      // On refusal the coordinates stay as they were, but the end's body has already been changed,
      // so the form is refilled and the step is still reported.
      ReplaceCurrentData(d);
      SetDataModification(true);
      return;
    }
    // Applies to all three coordinates: if only y is not constant, x and z are written as numbers
    // too.
    numeric = true;
  }
  const TVector3 v = P->Value();
  for (int k = 1; k <= 3; ++k) {
    const std::string t = numeric ? JpGeneral(v(k)) : P->GetCoordExpression(k);
    d->SetPointExpression(End, k, t);
    if (TBiLinkElement* j = Joint(); j && j != d) j->SetPointExpression(End, k, t);
  }
  if (auto* g = dynamic_cast<TGeneralizedJoint*>(d)) g->JointModification();
  ReplaceCurrentData(d);
  SetDataModification(true);
}

// ---- joint vectors -----------------------------------------------------

TJoint2VectorsForm::TJoint2VectorsForm(TWizardForm* Wizard, TDataForm* Owner) : TJointSimpleForm(Wizard, Owner) {
  setObjectName("Joint2VectorsForm");
  // The base constructor has already laid out the panel; the vector box goes below its rows.
  auto* grid = qobject_cast<QGridLayout*>(PanelData->layout());
  gbVectors = new QGroupBox(ResQ(kJpMsgJointVectors), PanelData);
  gbVectors->setObjectName("gbVectors");
  auto* g = new QGridLayout(gbVectors);
  g->setContentsMargins(2, 2, 2, 2);
  lbBodyVect1 = new QLabel(gbVectors);
  lbBodyVect1->setObjectName("lbBodyVect1");
  lbBodyVect2 = new QLabel(gbVectors);
  lbBodyVect2->setObjectName("lbBodyVect2");
  const char* boxes[2] = {"cbVector1", "cbVector2"};
  for (int i = 0; i < 2; ++i) {
    auto* b = new QComboBox(gbVectors);
    b->setObjectName(boxes[i]);
    b->setProperty("Tag", i + 1);
    // Item numbers are the axis numbers 1..3, with 0 for a free direction. Both cbVector1Change
    // and the filling code depend on this order.
    b->addItems({ResQ(kJpMsgUserDefined), "x axis (1,0,0)", "y axis (0,1,0)", "z axis (0,0,1)"});
    b->setToolTip(ResQ(kJpMsgAxisHint) + QString(" %1").arg(i + 1));
    connect(b, &QComboBox::activated, this, [this, i](int) { cbVector1Change(i + 1); });
    cbVector[static_cast<size_t>(i)] = b;
  }
  const char* names[6] = {"edEX1", "edEY1", "edEZ1", "edEX2", "edEY2", "edEZ2"};
  for (int i = 0; i < 6; ++i) {
    auto* e = new TQwEdit(gbVectors);
    e->setObjectName(names[i]);
    e->setProperty("Tag", i + 1);
    e->SetExpressionType(etNumeric);
    e->OnEnter = [this](TQwEdit* x) { edExprEnter(x); };
    e->OnExit = [this](TQwEdit* x) { edNumericExprExit(x); };
    e->OnKeyDown = [this](TQwEdit* x, int& Key, Qt::KeyboardModifiers) {
      if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        edNumericExprExit(x);
        // Enter has just stored the value, so the text becomes the reference and leaving the edit
        // later does not store it again.
        OldTextData = x->text().toStdString();
        Key = 0;
      }
    };
    VectorEdits[static_cast<size_t>(i)] = e;
  }
  // per end: the body, its axis choice, then the three components
  for (int end = 0; end < 2; ++end) {
    g->addWidget(end == 0 ? lbBodyVect1 : lbBodyVect2, end * 2, 0);
    g->addWidget(cbVector[static_cast<size_t>(end)], end * 2, 1, 1, 2);
    for (int k = 0; k < 3; ++k) g->addWidget(VectorEdits[static_cast<size_t>(end * 3 + k)], end * 2 + 1, k);
  }
  if (grid) grid->addWidget(gbVectors, grid->rowCount(), 0, 1, 4);
  gbVectors->hide();
}

T2VectorJoint* TJoint2VectorsForm::VectorData() const { return dynamic_cast<T2VectorJoint*>(fData); }

// Ends are numbered from 1. On false, V is left untouched.
bool TJoint2VectorsForm::GetVector(int32_t i, TVector3& V) {
  T2VectorJoint* d = VectorData();
  if (!d || i < 1 || i > 2) return false;
  V = d->JointVectors[static_cast<size_t>(i - 1)];
  return true;
}

// Stores the components as given, without normalizing them. Refilling the form and reporting the
// change are left to the caller.
void TJoint2VectorsForm::SetVector(int32_t i, const TVector3& V) {
  T2VectorJoint* d = VectorData();
  if (!d || i < 1 || i > 2) return;
  d->JointVectors[static_cast<size_t>(i - 1)] = V;
  // the chain takes the new axes
  d->JointModification();
}

void TJoint2VectorsForm::SetCurrentData(TBasicElement* E) {
  TJointSimpleForm::SetCurrentData(E);
  const bool vectors = VectorData() != nullptr;
  gbVectors->setVisible(vectors);
  if (!vectors) return;
  const forms::TFlagGuard filling(NewDataInit);
  for (int32_t i = 1; i <= 2; ++i) {
    TVector3 v;
    GetVector(i, v);
    for (int32_t k = 1; k <= 3; ++k) {
      TQwEdit* e = VectorEdits[static_cast<size_t>((i - 1) * 3 + k - 1)];
      e->setText(QStr(FloatToStrShort(v(k))));
      SetCExprHint(e);
    }
    // the item of the axis the vector lies on, else user-defined
    const int32_t axis = Vec3AxisIndex(v);
    QComboBox* box = cbVector[static_cast<size_t>(i - 1)];
    const QSignalBlocker mute(box);
    box->setCurrentIndex(axis >= 1 && axis <= 3 ? axis : 0);
  }
}

void TJoint2VectorsForm::SetBodyNames() {
  TJointSimpleForm::SetBodyNames();
  // Copies the labels the base call has just set, so the order matters.
  lbBodyVect1->setText(lbBody1->text());
  lbBodyVect2->setText(lbBody2->text());
  lbBodyVect1->setToolTip(lbBody1->text());
  lbBodyVect2->setToolTip(lbBody2->text());
}

void TJoint2VectorsForm::edNumericExprExit(TQwEdit* Edit) {
  if (!VectorData() || NewDataInit) return;
  TJointSimpleForm::edNumericExprExit(Edit);
  if (InputError) return;
  const std::string text = Edit->text().toStdString();
  // Text is compared before the number, because the shown text may have fewer digits than the
  // stored component; an untouched edit must not overwrite it.
  if (text == OldTextData) return;
  const int tag = Edit->property("Tag").toInt();
  if (tag < 1 || tag > 6) return;
  const int32_t i = (tag - 1) / 3 + 1, k = (tag - 1) % 3 + 1;
  double value = 0.0;
  TVector3 v;
  // the numeric check passed: the text is a number with a point
  if (!TryStrToFloat(Trim(text), value) || !GetVector(i, v)) return;
  OldTextData = text;
  // Another spelling of the same number, such as "1.0" over "1", changes nothing and records no
  // step.
  if (value == v(k)) return;
  v(k) = value;
  SetVector(i, v);
  ReplaceCurrentData(fData);
  SetDataModification(true);
}

void TJoint2VectorsForm::cbVector1Change(int32_t Tag) {
  if (!VectorData() || NewDataInit || Tag < 1 || Tag > 2) return;
  QComboBox* box = cbVector[static_cast<size_t>(Tag - 1)];
  const int item = box->currentIndex();
  // Choosing the user-defined item keeps the present vector, which is then changed through the
  // component edits.
  if (item < 1 || item > 3) return;
  SetVector(Tag, TVector3{item == 1 ? 1.0 : 0.0, item == 2 ? 1.0 : 0.0, item == 3 ? 1.0 : 0.0});
  ReplaceCurrentData(fData);
  SetModifiedControl(box);
  SetDataModification(true);
}

void TJoint2VectorsForm::SelectPoint(TBasicElement* P) {
  // a vector gives its direction, a frame its z axis, to the end being picked
  const int32_t end = fFromImageMode == 0 ? 1 : 2;
  // Has to come before the base call, which resets the mode and with it the end. The mode is
  // tested because end would read as 2 when picking is off.
  if (VectorData() && fFromImageMode >= 0) {
    if (auto* vector = dynamic_cast<TQW3DVector*>(P))
      SetVector(end, vector->Vector);
    else if (auto* frame = dynamic_cast<TQW3dOrientedPoint*>(P))
      SetVector(end, frame->GetVectorEx());
  }
  TJointSimpleForm::SelectPoint(P);
}

// ---- mate joints -------------------------------------------------------

namespace {
// the mate type of each item of the mate type box
constexpr std::array<int32_t, 5> kMateItemTypes{mtCoincident, mtConcentric, mtParallel, mtDistance, mtAngle};
}  // namespace

TMateForm::TMateForm(TWizardForm* Wizard, TDataForm* Owner) : TJoint2VectorsForm(Wizard, Owner) {
  setObjectName("MateForm");
  auto* grid = qobject_cast<QGridLayout*>(PanelData->layout());
  cbMateType = new TQWComboBoxEx(PanelData);
  cbMateType->setObjectName("cbMateType");
  FillElementTypeItems(cbMateType, etMate);
  while (cbMateType->count() > 13) cbMateType->removeItem(cbMateType->count() - 1);
  connect(cbMateType, &QComboBox::activated, this, [this](int) { cbMateTypeChange(); });
  const char* names[2] = {"cbManifold1", "cbManifold2"};
  for (int i = 0; i < 2; ++i) {
    auto* b = new QComboBox(PanelData);
    b->setObjectName(names[i]);
    b->setProperty("Tag", i);
    b->addItems({"point", "line", "plane"});
    connect(b, &QComboBox::activated, this, [this, i](int) { cbManifoldChange(i); });
    cbManifold[static_cast<size_t>(i)] = b;
  }
  PanelMateParam = new QWidget(PanelData);
  PanelMateParam->setObjectName("PanelMateParam");
  auto* row = new QHBoxLayout(PanelMateParam);
  row->setContentsMargins(0, 0, 0, 0);
  lbMateParam = new QLabel(PanelMateParam);
  lbMateParam->setObjectName("lbMateParam");
  edMateParam = new TQwEdit(PanelMateParam);
  edMateParam->setObjectName("edMateParam");
  // Lies outside 1..6, so the point handler does not take this edit for a coordinate; the text
  // goes through the setter bound below.
  edMateParam->setProperty("Tag", 11);
  edMateParam->SetExpressionType(etConstant);
  BindExpressionEdit(edMateParam, [this](const std::string& text) {
    if (MateJoint) MateJoint->SetMateParam(text);
  });
  row->addWidget(lbMateParam);
  row->addWidget(edMateParam, 1);
  PanelMateParam->hide();
  if (grid) {
    const int row = grid->rowCount();
    grid->addWidget(cbMateType, row, 0, 1, 4);
    grid->addWidget(cbManifold[0], row + 1, 0, 1, 2);
    grid->addWidget(cbManifold[1], row + 1, 2, 1, 2);
    grid->addWidget(PanelMateParam, row + 2, 0, 1, 4);
  }
}

// Items beyond the table, and -1 for no selection, give mtUnknown, which cbMateTypeChange ignores.
int32_t TMateForm::MateTypeOfItem(int32_t Item) {
  return Item >= 0 && Item < static_cast<int32_t>(kMateItemTypes.size()) ? kMateItemTypes[static_cast<size_t>(Item)]
                                                                          : mtUnknown;
}

int32_t TMateForm::ItemOfMateType(int32_t Type) {
  for (size_t i = 0; i < kMateItemTypes.size(); ++i)
    if (kMateItemTypes[i] == Type) return static_cast<int32_t>(i);
  return -1;
}

// A value without an item is shown as text, which a combo box accepts only while editable. The
// text is set last because clearing the index also clears the edit field.
void TMateForm::ShowItem(QComboBox* Box, int32_t Item) {
  const QSignalBlocker mute(Box);
  if (Item >= 0 && Item < Box->count()) {
    Box->setEditable(false);
    Box->setCurrentIndex(Item);
  } else {
    Box->setEditable(true);
    Box->setCurrentIndex(-1);
    Box->setEditText(ResQ(kJpMsgNoType));
  }
}

void TMateForm::SetCurrentData(TBasicElement* E) {
  TJoint2VectorsForm::SetCurrentData(E);
  // Becomes null for data that is not a mate, and the handlers below test it before acting.
  MateJoint = dynamic_cast<TMateJoint*>(Data());
  if (!MateJoint) return;
  const forms::TFlagGuard filling(NewDataInit);
  ShowMateType();
  // Manifold kinds count from 1 and items from 0: kind 3 selects item 2, the plane.
  for (int i = 0; i < 2; ++i) ShowItem(cbManifold[static_cast<size_t>(i)], MateJoint->GetManifoldType(i + 1) - 1);
  edMateParam->setText(QStr(MateJoint->GetMateParam()));
  SetCExprHint(edMateParam);
}

void TMateForm::ShowMateType() {
  const int32_t type = MateJoint ? MateJoint->GetMateType() : mtUnknown;
  ShowItem(cbMateType, ItemOfMateType(type));
  PanelMateParam->setVisible(type == mtDistance || type == mtAngle);
  if (type == mtDistance) lbMateParam->setText(ResQ(kJpMsgDistance));
  if (type == mtAngle) lbMateParam->setText(ResQ(kJpMsgAngle));
}

void TMateForm::cbMateTypeChange() {
  if (!MateJoint || NewDataInit) return;
  const int32_t type = MateTypeOfItem(cbMateType->currentIndex());
  if (type == mtUnknown || type == MateJoint->GetMateType()) return;
  MateJoint->SetMateType(type);
  // Brings the parameter panel in line with the new type: it is visible for distance and angle
  // only.
  ShowMateType();
  // a type that does not fit the sides is kept, with a warning
  if (!MateJoint->CanSetMateType(type)) AppMessageDlg(GetResText(kJpMsgMateMismatch), mtWarning, mbOK);
  SetModifiedControl(cbMateType);
  if (auto* owner = dynamic_cast<TDataListForm*>(OwnerForm)) owner->MarkElementModified();
  SetDataModification(true);
}

void TMateForm::cbManifoldChange(int32_t Tag) {
  if (!MateJoint || NewDataInit || Tag < 0 || Tag > 1) return;
  QComboBox* box = cbManifold[static_cast<size_t>(Tag)];
  const int32_t kind = box->currentIndex() + 1;
  if (kind < mfPoint || kind == MateJoint->GetManifoldType(Tag + 1)) return;
  // Undoes the editable state ShowItem leaves when the kind was unknown.
  box->setEditable(false);
  // the manifold kinds are the CAD entity kinds point, line, plane
  MateJoint->SetManifoldFromCad(Tag + 1, kind);
  if (!MateJoint->CanSetManifoldType(kind)) AppMessageDlg(GetResText(kJpMsgMateMismatch), mtWarning, mbOK);
  SetModifiedControl(box);
  SetDataModification(true);
}

}  // namespace qw
