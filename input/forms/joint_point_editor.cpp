#include "input/forms/joint_point_editor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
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

std::string JpGeneral(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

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
    e->setProperty("Tag", i + 1);
    e->SetExpressionType(etConstant);
    BindExpressionEdit(e, [](const std::string&) {});
    grid->addWidget(e, i < 3 ? 1 : 3, i % 3);
    Edits[static_cast<size_t>(i)] = e;
  }
}

TJointSimpleForm::~TJointSimpleForm() {
  if (!fPanelGuard) PanelData = nullptr;
  if (fFromImageMode >= 0 && fWizardForm)
    if (TInpAnimationWindow* w = fWizardForm->InputWindow()) w->OnSelectPoint = nullptr;
}

TBiLinkElement* TJointSimpleForm::Data() const { return dynamic_cast<TBiLinkElement*>(fData); }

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
    e->setText(QStr(d->GetPointExpression(i / 3 + 1, i % 3 + 1)));
    SetCExprHint(e);
    e->setToolTip(ResQ(kJpMsgPointHint) + ends[i] + "\n" + e->toolTip());
  }
  SetBodyNames();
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
  TDataForm::edConstExprExit(Edit);
  TBiLinkElement* d = Data();
  if (!d || InputError || NewDataInit) return;
  const std::string text = Edit->text().toStdString();
  const int tag = Edit->property("Tag").toInt();
  if (text == OldTextData || tag < 1 || tag > 6) return;
  const int end = (tag - 1) / 3 + 1, coord = (tag - 1) % 3 + 1;
  d->SetPointExpression(end, coord, text);
  if (TBiLinkElement* j = Joint(); j && j != d) j->SetPointExpression(end, coord, text);
  if (auto* g = dynamic_cast<TGeneralizedJoint*>(d)) g->JointModification();
  // the bound exit records the step
}

void TJointSimpleForm::btnFromImageClick(int32_t Tag) { SetFromImageMode(fFromImageMode == Tag ? -1 : Tag); }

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
    w->OnSelectPoint = nullptr;
    if (w->fDrawFull) w->btnFull_SingleClick();
  }
  if ((old == -1) != (M == -1)) w->update();
}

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
      ReplaceCurrentData(d);
      SetDataModification(true);
      return;
    }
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

// ---- mate joints -------------------------------------------------------

namespace {
// the mate type of each item of the mate type box
constexpr std::array<int32_t, 5> kMateItemTypes{mtCoincident, mtConcentric, mtParallel, mtDistance, mtAngle};
}  // namespace

TMateForm::TMateForm(TWizardForm* Wizard, TDataForm* Owner) : TJointSimpleForm(Wizard, Owner) {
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
  edMateParam->setProperty("Tag", 11);
  edMateParam->SetExpressionType(etConstant);
  BindExpressionEdit(edMateParam, [this](const std::string& text) {
    if (MateJoint) MateJoint->SetMateParam(text);
  });
  row->addWidget(lbMateParam);
  row->addWidget(edMateParam, 1);
  PanelMateParam->hide();
  if (grid) {
    grid->addWidget(cbMateType, 4, 0, 1, 4);
    grid->addWidget(cbManifold[0], 5, 0, 1, 2);
    grid->addWidget(cbManifold[1], 5, 2, 1, 2);
    grid->addWidget(PanelMateParam, 6, 0, 1, 4);
  }
}

int32_t TMateForm::MateTypeOfItem(int32_t Item) {
  return Item >= 0 && Item < static_cast<int32_t>(kMateItemTypes.size()) ? kMateItemTypes[static_cast<size_t>(Item)]
                                                                          : mtUnknown;
}

int32_t TMateForm::ItemOfMateType(int32_t Type) {
  for (size_t i = 0; i < kMateItemTypes.size(); ++i)
    if (kMateItemTypes[i] == Type) return static_cast<int32_t>(i);
  return -1;
}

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
  TJointSimpleForm::SetCurrentData(E);
  MateJoint = dynamic_cast<TMateJoint*>(Data());
  if (!MateJoint) return;
  const forms::TFlagGuard filling(NewDataInit);
  ShowMateType();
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
  box->setEditable(false);
  // the manifold kinds are the CAD entity kinds point, line, plane
  MateJoint->SetManifoldFromCad(Tag + 1, kind);
  if (!MateJoint->CanSetManifoldType(kind)) AppMessageDlg(GetResText(kJpMsgMateMismatch), mtWarning, mbOK);
  SetModifiedControl(box);
  SetDataModification(true);
}

}  // namespace qw
