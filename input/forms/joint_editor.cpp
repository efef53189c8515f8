/*
 * Edits a joint between two bodies and the coordinates it leaves free. The joint form picks a
 * sub-form by the joint's kind and hands it the joint's data, next to a points form unless the
 * sub-form edits the attachment points itself. The coordinate form has one tab per variable
 * coordinate and shows either a function of time or a linear force law. Both forms share the flags
 * fShowing and NewDataInit, which keep handlers quiet while code fills the controls. Handlers of
 * check boxes and spin boxes first name the control with SetModifiedControl, then change the
 * model, then report through SetDataModification.
 */
#include "input/forms/joint_editor.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/force_law_editors.h"
#include "input/forms/form_util.h"
#include "input/forms/joint_point_editor.h"
#include "input/forms/wizard_form.h"
#include "modeltext/error_code_messages.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/scalar_force.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/time_function.h"
#include "model/mbs_object.h"
#include "model/model_core.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kJeMsgAsPoint = 695, kJeMsgCutFixed = 711, kJeMsgCutRemovable = 712, kJeMsgTreeJoint = 938,
                  kJeMsgExternalJoint = 1130, kJeMsgNoAutoDetection = 1290;
// the body edits' hints and the text of an edit without a body
constexpr int32_t kJeMsgBody1 = 671, kJeMsgBody2 = 672, kJeMsgNoBody = 334;
// The model keeps angles in radians while the coordinate box shows degrees: 1.5708 times this
// factor is about 90.
constexpr double kJeRadToDeg = 180.0 / 3.14159265358979323846;

// Null for a missing transformation, and also for one that has no variable data at the moment,
// such as a coordinate given by time.
TETtvrv* JeVarData(TET* et) { return et ? et->Var() : nullptr; }

// the law holder of a variable coordinate, made when missing
TScalarForce* JeJointForceOf(TET* et) {
  // Showing a coordinate is enough to create the holder, so its existence does not mean that a law
  // was set; the force type tells that.
  TETtvrv* v = JeVarData(et);
  if (!v) return nullptr;
  if (!v->jointForce) {
    v->jointForce = std::make_unique<TScalarForce>(v->GetElOwner());
    v->jointForce->SetBasicOwner(v);
  }
  return v->jointForce.get();
}

}  // namespace

// ---------------------------------------------------------------- TCadGenJointForm

TCadGenJointForm::TCadGenJointForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("CadGenJointForm");
  // Lets the destructor find out whether the panel still exists by then.
  fPanelGuard = PanelData;
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  TabControl = new QTabBar(PanelData);
  TabControl->setObjectName("TabControl");
  TabControl->setExpanding(false);
  outer->addWidget(TabControl);
  // Adding, removing or selecting tabs from code also emits this signal, so fShowing has to be set
  // around such changes or the handler would run halfway through them.
  connect(TabControl, &QTabBar::currentChanged, this, [this](int i) {
    if (!fShowing) TabControlChange(i);
  });
  chkDofEnabled = new QCheckBox(PanelData);
  chkDofEnabled->setObjectName("chkDofEnabled");
  chkDofEnabled->setText("degree of freedom");
  // The clicked signal comes from the user alone; setChecked does not emit it, so filling the box
  // from the model does not run the handler.
  connect(chkDofEnabled, &QCheckBox::clicked, this, [this] { chkDofEnabledClick(); });
  outer->addWidget(chkDofEnabled);
  gbCoordType = new QGroupBox(PanelData);
  gbCoordType->setObjectName("gbCoordType");
  auto* g = new QVBoxLayout(gbCoordType);
  chkTimeFunction = new QCheckBox(gbCoordType);
  chkTimeFunction->setObjectName("chkTimeFunction");
  chkTimeFunction->setText("function of time");
  connect(chkTimeFunction, &QCheckBox::clicked, this, [this] { chkTimeFunctionClick(); });
  g->addWidget(chkTimeFunction);
  seX0 = new QDoubleSpinBox(gbCoordType);
  seX0->setObjectName("seX0");
  // The box rounds its value to the decimals it has, so a small number here would cut the shown
  // coordinate.
  seX0->setDecimals(12);
  seX0->setRange(-1e12, 1e12);
  // Without tracking, a value is reported once the entry is finished: typing 12 does not move the
  // model to 1 on the way.
  seX0->setKeyboardTracking(false);
  BindSpinEdit(seX0, false);
  g->addWidget(seX0);
  outer->addWidget(gbCoordType);
  PanelTimeFunction = new QWidget(PanelData);
  PanelTimeFunction->setObjectName("PanelTimeFunction");
  auto* tf = new QGridLayout(PanelTimeFunction);
  tf->setContentsMargins(2, 2, 2, 2);
  lbTimeLaw = new QLabel("f(t) = x0+v0*t+a*t^2/2 +b*sin(w*t+g)", PanelTimeFunction);
  lbTimeLaw->setObjectName("lbTimeLaw");
  tf->addWidget(lbTimeLaw, 0, 0, 1, 2);
  // The order of these names is the index order of CadFunction, so both must change together. With
  // x0 = 1, v0 = 2, a = 4 and the rest 0, the law gives 1 + 6 + 18 = 25 at t = 3.
  const char* names[6] = {"edX0", "edV0", "edA", "edB", "edW", "edG"};
  const char* captions[6] = {"x0", "v0", "a", "b", "w", "g"};
  for (int i = 0; i < 6; ++i) {
    auto* l = new QLabel(captions[i], PanelTimeFunction);
    l->setObjectName(QString("Label") + names[i]);
    auto* e = new TQwEdit(PanelTimeFunction);
    e->setObjectName(names[i]);
    e->setProperty("Tag", i);
    e->SetExpressionType(etConstant);
    // the exit below writes all six texts
    BindExpressionEdit(e, [](const std::string&) {});
    tf->addWidget(l, i + 1, 0);
    tf->addWidget(e, i + 1, 1);
    TimeEdits[static_cast<size_t>(i)] = e;
  }
  outer->addWidget(PanelTimeFunction);
  BFrcLinForm = new TBFrcLinForm(Wizard, this);
  BFrcLinForm->OwnerForm = this;
  outer->addWidget(BFrcLinForm->PanelData);
  // Hidden until ShowET decides between the law and the time function, which take turns in the
  // same place.
  BFrcLinForm->PanelData->hide();
  outer->addStretch(1);
}

TCadGenJointForm::~TCadGenJointForm() {
  // the law form's panel sits in ours: it goes first
  delete BFrcLinForm;
  BFrcLinForm = nullptr;
  // If the panel has already been destroyed, the pointer is cleared before the base destructor
  // runs, which would otherwise find it dangling.
  if (!fPanelGuard) PanelData = nullptr;
}

// Null both for no data and for a joint of another class, so callers test the result before use.
TGeneralizedJoint* TCadGenJointForm::Data() const { return dynamic_cast<TGeneralizedJoint*>(fData); }

bool TCadGenJointForm::IsRotation() const { return FCurrentET && FCurrentET->IsRotation(); }

bool TCadGenJointForm::IsTimeGiven() const { return FCurrentET && FCurrentET->IsTimeGiven(); }

// Fits the tabs to the joint's variable coordinates, keeps the selected tab if it still exists,
// and shows that coordinate through ShowET.
void TCadGenJointForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  TGeneralizedJoint* d = Data();
  ShouldRefresh = true;
  const int32_t n = d ? d->ETVariableCount() : 0;
  {
    // Tabs come and go inside this guard, so TabControlChange stays out until the count and the
    // selection are right again.
    const forms::TFlagGuard showing(fShowing);
    while (TabControl->count() > n) TabControl->removeTab(TabControl->count() - 1);
    while (TabControl->count() < n) TabControl->addTab(QString());
    ShowETNames();
    if (n > 0 && (TabControl->currentIndex() < 0 || TabControl->currentIndex() >= n)) TabControl->setCurrentIndex(0);
  }
  TabControl->setVisible(n > 0);
  // With no variable coordinate FCurrentET is cleared too, which makes the click and spin handlers
  // return at once.
  if (n == 0) {
    FCurrentET = nullptr;
    chkDofEnabled->hide();
    gbCoordType->hide();
    PanelTimeFunction->hide();
    BFrcLinForm->PanelData->hide();
    return;
  }
  chkDofEnabled->show();
  gbCoordType->show();
  // A tab's index is the coordinate's index among the non-constant transformations, not among all
  // of them.
  FCurrentET = d->GetNonConstantET(TabControl->currentIndex());
  {
    const forms::TFlagGuard showing(fShowing);
    // The tick must agree with the coordinate before ShowET is called, because ShowET takes a
    // difference between the two as an order to convert the coordinate.
    chkTimeFunction->setChecked(FCurrentET && FCurrentET->IsTimeGiven());
  }
  ShowET(FCurrentET);
}

void TCadGenJointForm::ShowETNames() {
  TGeneralizedJoint* d = Data();
  if (!d) return;
  // The tabs and the joint's coordinates can differ in number when a change of the joint has not
  // reached the tabs yet; the smaller count keeps both indices valid.
  const int32_t n = std::min<int32_t>(TabControl->count(), d->ETVariableCount());
  for (int32_t i = 0; i < n; ++i)
    if (TET* et = d->GetNonConstantET(i)) TabControl->setTabText(i, QStr(et->GetETName()));
}

void TCadGenJointForm::TabControlChange(int Index) {
  TGeneralizedJoint* d = Data();
  if (!d || Index < 0) return;
  ShouldRefresh = false;
  TET* et = d->GetNonConstantET(Index);
  {
    const forms::TFlagGuard showing(fShowing);
    // As in SetCurrentData, the tick is set first. With the former tab's tick left in place,
    // merely changing tabs would convert the newly shown coordinate.
    chkTimeFunction->setChecked(et && et->IsTimeGiven());
  }
  ShowET(et);
  ShouldRefresh = true;
}

// Writes the box with both flags set, so that seX0Change does not take the shown value for typed
// input. The former NewDataInit is put back, since the caller may have set it already.
void TCadGenJointForm::ShowCoordValue() {
  const forms::TFlagGuard showing(fShowing);
  const bool old = NewDataInit;
  NewDataInit = true;
  seX0->setValue(GetCoordValue());
  NewDataInit = old;
}

// Shows one coordinate and also converts it: if the time tick differs from the coordinate's kind,
// its data is exchanged before the controls are filled. For a disabled coordinate neither the
// conversion nor the value display is reached.
void TCadGenJointForm::ShowET(TET* ET) {
  FCurrentET = ET;
  TGeneralizedJoint* d = Data();
  if (!ET || !d) return;
  {
    const forms::TFlagGuard showing(fShowing);
    chkDofEnabled->setChecked(ET->GetEnabled());
  }
  if (ET->GetEnabled()) {
    const bool ticked = chkTimeFunction->isChecked();
    gbCoordType->show();
    seX0->setVisible(!ticked);
    if (ticked && ET->IsVariable()) {
      // the coordinate becomes a function of time; its twin keeps the force law
      const TVector3 axis = ET->Axis();
      const double x0 = ET->Coord0();
      std::unique_ptr<TBasicElement> old = std::move(ET->ETData);
      auto* v = static_cast<TETtvrv*>(old.get());
      // The type and the data class have to change together, as the casts here rely on the type.
      // Translation stays translation and rotation stays rotation: etTV becomes etTT, otherwise
      // the result is etRT.
      ET->fETType = ET->fETType == etTV ? etTT : etRT;
      // A twin left from an earlier switch comes back with the time function it had; a new one is
      // made just when there is none.
      if (v->ETttrt) {
        ET->ETData = std::move(v->ETttrt);
      } else {
        auto t = std::make_unique<TETttrt>(ET->GetElOwner());
        t->SetName(ET->GetName());
        t->SimEVector = axis;
        t->lCoord0 = x0;
        t->SetTimeFunctionType(tfLight);
        ET->ETData = std::move(t);
      }
      ET->ETData->SetBasicOwner(ET);
      // The transformation owns the active data, and the active data owns the inactive one. The
      // twin was moved out of the old data before, so the two do not own each other in a circle.
      static_cast<TETttrt*>(ET->ETData.get())->EtTvRv.reset(static_cast<TETtvrv*>(old.release()));
      d->JointModification();
    } else if (!ticked && ET->IsTimeGiven()) {
      // The way back mirrors the branch above: the variable data, with its force law, returns from
      // the twin or is made from axis and start value, and the time data becomes the inactive
      // twin.
      const TVector3 axis = ET->Axis();
      const double x0 = ET->Coord0();
      std::unique_ptr<TBasicElement> old = std::move(ET->ETData);
      auto* t = static_cast<TETttrt*>(old.get());
      ET->fETType = ET->fETType == etTT ? etTV : etRV;
      if (t->EtTvRv) {
        ET->ETData = std::move(t->EtTvRv);
      } else {
        auto v = std::make_unique<TETtvrv>(ET->GetElOwner());
        v->SetName(ET->GetName());
        v->SimEVector = axis;
        v->lCoord0 = x0;
        ET->ETData = std::move(v);
      }
      ET->ETData->SetBasicOwner(ET);
      static_cast<TETtvrv*>(ET->ETData.get())->ETttrt.reset(static_cast<TETttrt*>(old.release()));
      d->JointModification();
    }
    if (ticked) {
      TETttrt* t = ET->Time();
      // Filling the edits is not an edit by the user; edConstExprExit returns while this flag is
      // set.
      const bool old = NewDataInit;
      NewDataInit = true;
      for (size_t i = 0; i < 6; ++i) {
        TimeEdits[i]->setText(t && t->TimeFunction ? QStr(t->TimeFunction->CadFunction[i]) : QString());
        SetCExprHint(TimeEdits[i]);
      }
      NewDataInit = old;
      // The law form lets go of its law before it is hidden, so it does not hold on to data of a
      // coordinate that no longer uses it.
      BFrcLinForm->ReplaceCurrentData(nullptr);
      BFrcLinForm->PanelData->hide();
      PanelTimeFunction->show();
    } else {
      // the linear law of the coordinate; a coordinate without a law shows a
      // default one that becomes its law when a field is typed
      TScalarForce* f = JeJointForceOf(ET);
      // A law of another type than linear is not put into the form, which then has no data. The
      // default law below is reserved for type sftNone, so an existing law of another type is not
      // replaced by it.
      TBasicElement* law = f && f->GetForceType() == sftLinear ? f->Force.get() : nullptr;
      if (!law && f && f->GetForceType() == sftNone) {
        fScratchLaw = std::make_unique<TBFrcLinear>(ET->GetElOwner());
        law = fScratchLaw.get();
      }
      BFrcLinForm->ReplaceCurrentData(law);
      // Angles and lengths have separate step sizes in the project, so the step is chosen again
      // for each coordinate shown.
      if (fWizardForm && fWizardForm->fWizardProject)
        seX0->setSingleStep(ET->IsRotation() ? fWizardForm->fWizardProject->AngleIncrement
                                             : fWizardForm->fWizardProject->LinearIncrement);
      PanelTimeFunction->hide();
      BFrcLinForm->PanelData->show();
    }
    ShowCoordValue();
  } else {
    BFrcLinForm->ReplaceCurrentData(nullptr);
    PanelTimeFunction->hide();
    BFrcLinForm->PanelData->hide();
  }
  // A conversion or a change of state can alter the coordinate's name, so the tab is retitled at
  // the end.
  const int tab = TabControl->currentIndex();
  if (tab >= 0) TabControl->setTabText(tab, QStr(ET->GetETName()));
}

// Gives the value in the units of the box, degrees for a rotation: a stored pi/2 comes out as 90.
// Without a joint or a selected tab the result is 0.
double TCadGenJointForm::GetCoordValue() const {
  TGeneralizedJoint* d = Data();
  if (!d || TabControl->currentIndex() < 0) return 0.0;
  const double v = d->GetNonConstCoordValue(TabControl->currentIndex());
  return IsRotation() ? v * kJeRadToDeg : v;
}

// Takes the value in the units of the box and undoes the conversion of GetCoordValue, so 90 is
// stored as pi/2 for a rotation. The one-coordinate branch hands the value on as it was entered.
void TCadGenJointForm::SetCoordValue(double Value) {
  TGeneralizedJoint* d = Data();
  if (!d || TabControl->currentIndex() < 0) return;
  // a one-coordinate joint keeps its coordinate through a rebuild of its chain
  if (auto* one = dynamic_cast<T1dofJoint*>(d); one && FCurrentET == one->DofET()) {
    one->SetCoordinate(Value);
    return;
  }
  d->SetNonConstCoordValue(TabControl->currentIndex(), IsRotation() ? Value / kJeRadToDeg : Value);
}

void TCadGenJointForm::chkDofEnabledClick() {
  if (!FCurrentET || fShowing || NewDataInit) return;
  if (chkDofEnabled->isChecked() == FCurrentET->GetEnabled()) return;
  SetModifiedControl(chkDofEnabled);
  FCurrentET->SetEnabled(chkDofEnabled->isChecked());
  ShowET(FCurrentET);
  // Inside a joint form the change is reported there, so that the joint as a whole is marked and
  // its NDOF text and tab names are refreshed.
  if (auto* owner = dynamic_cast<TJointForm*>(OwnerForm)) {
    owner->MarkElementModified();
    owner->SetDataModification(true);
  } else {
    SetDataModification(true);
  }
}

void TCadGenJointForm::chkTimeFunctionClick() {
  if (!ShouldRefresh || fShowing || NewDataInit || !FCurrentET) return;
  SetModifiedControl(chkTimeFunction);
  // The new tick now differs from the coordinate's kind, and that is what makes ShowET do the
  // conversion. The handler itself changes no data.
  ShowET(FCurrentET);
  SetDataModification(true);
}

// The base call checks the text first and a rejected one stops here. A text equal to the one
// before the edit changes nothing, and an emptied field counts as 0. All six texts are then
// copied, whichever field was left.
void TCadGenJointForm::edConstExprExit(TQwEdit* Edit) {
  TDataForm::edConstExprExit(Edit);
  if (InputError || NewDataInit) return;
  TETttrt* t = FCurrentET ? FCurrentET->Time() : nullptr;
  if (!t || !t->TimeFunction) return;
  if (Edit->text().toStdString() == OldTextData) return;
  if (Edit->text().trimmed().isEmpty()) Edit->setText("0");
  for (size_t i = 0; i < 6; ++i) t->TimeFunction->CadFunction[i] = TimeEdits[i]->text().toStdString();
  t->DropFormulas();
  // the bound exit records the step
}

// The law form may be showing the scratch law, which belongs to this form and not to the joint. A
// reported change then gives the coordinate a linear law, copies the scratch values into it and
// points the law form at the real one. Later changes go straight to that law, as the form's data
// is no longer the scratch law.
void TCadGenJointForm::SetDataModification(bool Value) {
  if (fScratchLaw && BFrcLinForm->fData == fScratchLaw.get() && FCurrentET && !NewDataInit) {
    if (TScalarForce* f = JeJointForceOf(FCurrentET)) {
      f->SetForceType(sftLinear);
      if (f->Force) f->Force->ElAssign(fScratchLaw.get(), false);
      BFrcLinForm->ReplaceCurrentData(f->Force.get());
    }
  }
  TDataForm::SetDataModification(Value);
}

void TCadGenJointForm::SpinEditChanged(QAbstractSpinBox* Spin) {
  if (Spin == seX0) seX0Change();
}

void TCadGenJointForm::seX0Change() {
  if (fShowing || NewDataInit || !FCurrentET) return;
  const double v = seX0->value();
  // Converting to radians and back leaves rounding noise that must not count as a change. The
  // tolerance is relative above 1 and absolute below: 9e-11 for 90, 1e-12 for 0.5.
  if (std::fabs(v - GetCoordValue()) <= 1e-12 * std::max(1.0, std::fabs(v))) return;
  SetModifiedControl(seX0);
  SetCoordValue(v);
  // The model's positions follow the new coordinate before the change is reported, so whoever
  // reacts to the report finds them up to date.
  if (auto* m = GetMBSOwner()) m->CalcSystemPosition(false);
  SetDataModification(true);
}

// ---------------------------------------------------------------- TJointForm

TJointForm::TJointForm(TWizardForm* Wizard) : TTwoBodyForm(Wizard, etJoint) {
  setObjectName("JointForm");
  StdName = "Joint";
  // Both combo boxes start hidden; SetElementType brings the image box back for a rod.
  lbElementType->hide();
  cbElementTypeEx->hide();
  lbElementGO->hide();
  cbElementGO->hide();
  CanRefBody = true;

  btnMore = new QToolButton(PanelForName);
  btnMore->setObjectName("btnMore");
  btnMore->setText(">>");
  btnLess = new QToolButton(PanelForName);
  btnLess->setObjectName("btnLess");
  btnLess->setText("<<");
  if (auto* row = qobject_cast<QBoxLayout*>(PanelForName->layout())) {
    row->addWidget(btnMore);
    row->addWidget(btnLess);
  }
  connect(btnMore, &QToolButton::clicked, this, [this] { SetMore(true); });
  connect(btnLess, &QToolButton::clicked, this, [this] { SetMore(false); });

  PanelForWeight = new QWidget(PanelHeader);
  PanelForWeight->setObjectName("PanelForWeight");
  auto* w = new QHBoxLayout(PanelForWeight);
  w->setContentsMargins(2, 0, 2, 0);
  lbWeight = new QLabel("weight", PanelForWeight);
  lbWeight->setObjectName("LabelseJointWeight");
  seJointWeight = new QSpinBox(PanelForWeight);
  seJointWeight->setObjectName("seJointWeight");
  // SetCurrentData cuts a larger weight to this same upper bound before it shows it.
  seJointWeight->setRange(0, 1000000000);
  seJointWeight->setKeyboardTracking(false);
  seJointWeight->setToolTip("A large weight makes the joint a cut joint");
  BindSpinEdit(seJointWeight, false);
  lbNDOF = new QLabel(PanelForWeight);
  lbNDOF->setObjectName("lbNDOF");
  lbCut = new QLabel(PanelForWeight);
  lbCut->setObjectName("lbCut");
  w->addWidget(lbWeight);
  w->addWidget(seJointWeight);
  w->addWidget(lbNDOF);
  w->addWidget(lbCut, 1);
  if (auto* header = qobject_cast<QBoxLayout*>(PanelHeader->layout())) header->addWidget(PanelForWeight);
  // the automatic detection row comes under the weight row
  auto* ad = new QHBoxLayout(PanelForAutodetection);
  ad->setContentsMargins(2, 0, 2, 0);
  chkAutoDetection = new QCheckBox("automatic detection of the joint position", PanelForAutodetection);
  chkAutoDetection->setObjectName("chkAutoDetection");
  connect(chkAutoDetection, &QCheckBox::clicked, this, [this] { chkAutoDetectionClick(); });
  ad->addWidget(chkAutoDetection, 1);
  // The row is moved under the header panel, and a widget given a new parent ends up hidden;
  // ApplyMoreLayout decides when it shows.
  PanelForAutodetection->setParent(PanelHeader);
  if (auto* header = qobject_cast<QBoxLayout*>(PanelHeader->layout())) header->addWidget(PanelForAutodetection);
  PanelForAutodetection->hide();
  PanelConvertToGeneralized = new QWidget(PanelHeader);
  PanelConvertToGeneralized->setObjectName("PanelConvertToGeneralized");
  PanelConvertToGeneralized->hide();

  if (!PanelForData->layout()) new QVBoxLayout(PanelForData);
  PanelForData->layout()->setContentsMargins(0, 0, 0, 0);
  PointsForm = new TJoint2VectorsForm(Wizard, this);
  PanelForData->layout()->addWidget(PointsForm->PanelData);

  auto gen = [](TWizardForm* W, TDataForm* O) -> TDataForm* { return new TCadGenJointForm(W, O); };
  // The kinds from jkRotat to jkComm share the coordinate form. An entry left empty means that the
  // kind has no sub-form and the points form stands alone.
  for (int k = jkRotat; k <= jkComm; ++k) JointForms[static_cast<size_t>(k)] = gen;
  JointForms[jkMate] = [](TWizardForm* W, TDataForm* O) -> TDataForm* { return new TMateForm(W, O); };
  // a point picked for either end in the view also sets that end's body here
  PointsForm->fonSelectPointEx = [this](TQW3DPoint* P, int32_t End) { SelectPoint(P, End); };
  fOnStartDeleting = [this](TBasicElement* E) { JointDeleting(E); };
  ApplyMoreLayout();
}

// Both forms have panels inside PanelForData, so they are destroyed here, before the base class
// takes its own parts down.
TJointForm::~TJointForm() {
  CloseSubForm();
  delete PointsForm;
  PointsForm = nullptr;
}

TJoint* TJointForm::Joint() const { return dynamic_cast<TJoint*>(fData); }

void TJointForm::CloseSubForm() {
  DestroySubForm(SubForm);
}

// Brings the joint, the sub-form and the points form to kind K. The joint changes first, because
// the data handed to the forms afterwards is read from it.
void TJointForm::SetElementType(int32_t K) {
  TTwoBodyForm::SetElementType(K);
  CanRefBody = !IsGeneralKind(K);
  // Remembers the kind the sub-form was built for. A sub-form of another kind is closed right
  // away, before the joint's data can change under it.
  const int32_t previous = fShownKind;
  fShownKind = K;
  if (K != previous && previous >= 0 && previous < 8 && JointForms[static_cast<size_t>(previous)] && SubForm)
    CloseSubForm();
  TJoint* j = Joint();
  if (!j) {
    cbElementGO->setEnabled(false);
    CloseSubForm();
    PointsForm->PanelData->hide();
    return;
  }
  if (K != j->GetElementType()) j->SetElementType(K);
  // Only a rod has an image to choose, so for other kinds the whole image row disappears.
  const bool hasGO = K == jkRod;
  cbElementGO->setEnabled(hasGO);
  PanelForGO->setVisible(hasGO);
  cbElementGO->setVisible(hasGO);
  lbElementGO->setVisible(hasGO);
  if (K >= 0 && K < 8 && JointForms[static_cast<size_t>(K)]) {
    // For an unchanged kind the sub-form stays and just receives the data again; it is rebuilt
    // when the kind differs or none is open.
    if (K != previous || !SubForm) {
      CloseSubForm();
      SubForm = JointForms[static_cast<size_t>(K)](fWizardForm, this);
      SubForm->OwnerForm = this;
      PanelForData->layout()->addWidget(SubForm->PanelData);
      if (auto* points = dynamic_cast<TJointSimpleForm*>(SubForm))
        points->fonSelectPointEx = [this](TQW3DPoint* P, int32_t End) { SelectPoint(P, End); };
    }
    SubForm->ReplaceCurrentData(j->JointData.get());
  } else {
    CloseSubForm();
  }
  // a sub-form with its own attachment points takes the place of the points form
  if (j->JointData && !dynamic_cast<TJointSimpleForm*>(SubForm)) {
    PointsForm->ReplaceCurrentData(j->JointData.get());
    PointsForm->PanelData->show();
  } else {
    // A pick from the view that is still waiting, shown by a mode of 0 or more, is called off
    // before the form disappears.
    if (PointsForm->fFromImageMode >= 0) PointsForm->SetFromImageMode(-1);
    PointsForm->PanelData->hide();
  }
}

TJointSimpleForm* TJointForm::ActivePointsForm() const {
  if (auto* points = dynamic_cast<TJointSimpleForm*>(SubForm)) return points;
  return PointsForm;
}

// A negative index asks for a new joint instead of a change of kind.
void TJointForm::SetElementTypeByIndex(int32_t Index) {
  if (Index < 0) {
    btnAddClick();
    return;
  }
  if (!Joint()) return;
  {
    // The box is silenced because the change is carried out by the direct call below; its signal
    // would start the same change a second time.
    const QSignalBlocker mute(cbElementTypeEx);
    cbElementTypeEx->setCurrentIndex(Index < cbElementTypeEx->count() ? Index : -1);
  }
  fElementType = Index;
  cbElementTypeChange();
}

// Works from fElementType, which has to be set beforehand, and not from the combo box. Choosing
// the kind the joint already has ends without marking anything.
void TJointForm::cbElementTypeChange() {
  TJoint* j = Joint();
  if (!j) {
    SetElementType(fElementType);
    return;
  }
  const int32_t chosen = fElementType;
  const int32_t old = j->GetElementType();
  auto* mbs = GetMBSOwner();
  if (old == chosen) return;
  if (mbs) mbs->TreeModified = true;
  SetModifiedControl(cbElementTypeEx);
  // The panel is hidden during the exchange so that half-built contents do not show.
  PanelForData->hide();
  SetElementType(chosen);
  PanelForData->show();
  SetAutoDetectionVisible(j->CanAutoDetection());
  if (mbs) mbs->OnBodyListChanged(false, true);
  // Comes after the body list update because the text depends on whether the joint is cut and on
  // its direction.
  SetNDOF();
  SetNodeChildren();
  MarkElementModified();
  SetDataModification(true);
}

void TJointForm::SetCurrentData(TBasicElement* E) {
  // Another joint can have the same kind as the last one. Resetting the remembered kind before the
  // base call makes the next SetElementType build a new sub-form all the same.
  if (E != fData) fShownKind = -2;
  TTwoBodyForm::SetCurrentData(E);
  const bool old = NewDataInit;
  NewDataInit = true;
  TJoint* j = Joint();
  if (j) {
    // The limit is applied before rounding, as an int could not hold a much larger weight. A
    // weight of 1e12 shows as 1000000000 while the joint keeps its own value, since NewDataInit
    // stops the spin handler.
    seJointWeight->setValue(static_cast<int>(std::lround(std::min(j->UserWeight, 1e9))));
    SetNDOF();
    SetMore(fMore);
  } else {
    btnMore->hide();
    btnLess->hide();
    SetNDOF();
    PanelForWeight->hide();
  }
  NewDataInit = old;
}

void TJointForm::btnConvertToGeneralizedClick() {
  TJoint* j = Joint();
  if (!j || !IsGeneralKind(j->GetElementType()) || j->GetElementType() == jkComm) return;
  SetModifiedControl(btnMore);
  j->JointToGeneralized();
  if (auto* mbs = GetMBSOwner()) {
    mbs->TreeModified = true;
    mbs->OnBodyListChanged(false, true);
  }
  // The joint object stays the same while its data is exchanged, so SetCurrentData would see no
  // new element. The remembered kind is therefore reset by hand, and the reload at the end builds
  // the sub-form on the new data.
  fShownKind = -2;
  SetNodeChildren();
  MarkElementModified();
  SetDataModification(true);
  ReplaceCurrentData(j);
}

// Shows the number of coordinates and the joint's place in the tree. The first test that fits
// decides: a joint to the external body, then a cut joint that can or cannot be removed, then a
// tree joint, marked [-1] when its direction is reversed. With a body missing there is no such
// text.
void TJointForm::SetNDOF() {
  TJoint* j = Joint();
  lbNDOF->setText(QString("NDOF = %1;").arg(j ? j->GetCoordNumber(true) : 0));
  if (j && j->GetBody1() && j->ActualBody2()) {
    QString cut;
    if (j->ActualBody2() == ExternalBody.get())
      cut = ResQ(kJeMsgExternalJoint);
    else if (j->fCutJoint)
      cut = ResQ(j->CanRemoveJoint() ? kJeMsgCutRemovable : kJeMsgCutFixed);
    else
      cut = ResQ(kJeMsgTreeJoint) + (j->direction == -1 ? "[-1]" : "");
    lbCut->setText(cut);
  } else {
    lbCut->clear();
  }
}

void TJointForm::SetMore(bool B) {
  fMore = B;
  btnMore->setVisible(!B);
  btnLess->setVisible(B);
  ApplyMoreLayout();
}

// Derives the visible rows from fMore and the joint, so it can be called after either has changed.
// The detection row stays visible in the short layout while detection is on, and its box stays
// enabled then, so that it can be switched off even if the joint no longer allows it.
void TJointForm::ApplyMoreLayout() {
  TJoint* j = Joint();
  PanelForComments->setVisible(fMore && j);
  PanelForWeight->setVisible(fMore && j);
  PanelForAutodetection->setVisible(j && ((j->CanAutoDetection() && fMore) || j->fAutoDetection));
  if (j) {
    const QSignalBlocker mute(chkAutoDetection);
    chkAutoDetection->setChecked(j->fAutoDetection);
    chkAutoDetection->setEnabled(j->CanAutoDetection() || j->fAutoDetection);
  }
  PanelConvertToGeneralized->hide();
}

// The argument is ignored: the layout asks the joint itself.
void TJointForm::SetAutoDetectionVisible(bool) { ApplyMoreLayout(); }

void TJointForm::chkAutoDetectionClick() {
  TJoint* j = Joint();
  if (!j || NewDataInit) return;
  const bool on = chkAutoDetection->isChecked();
  if (on == j->fAutoDetection) return;
  if (on && !j->CanAutoDetection()) {
    // The joint cannot detect its position, so the layout call sets the tick back to the joint's
    // state.
    ApplyMoreLayout();
    return;
  }
  SetModifiedControl(chkAutoDetection);
  j->SetAutoDetection(on);
  MarkElementModified();
  SetDataModification(true);
  ApplyMoreLayout();
}

// Runs after each reported change. The detection state is read before the base call, because that
// call may already alter the joint. If the change leaves the joint unable to detect its position,
// detection is switched off, the user is told and the form is loaded again.
void TJointForm::SetDataModification(bool Value) {
  TJoint* j = Joint();
  const bool wasAuto = j && j->fAutoDetection;
  TTwoBodyForm::SetDataModification(Value);
  SetNDOF();
  // a changed axis renames the coordinate's tab (not while the sub-form still
  // shows data the joint has replaced, as a conversion does)
  if (auto* gen = dynamic_cast<TCadGenJointForm*>(SubForm); gen && j && j->JointData && gen->fData == j->JointData.get())
    gen->ShowETNames();
  if (wasAuto && j && !j->CanAutoDetection()) {
    j->SetAutoDetection(false);
    AppMessageDlg(GetResText(kJeMsgNoAutoDetection), mtConfirmation, mbOK);
    ReplaceCurrentData(j);
  }
}

void TJointForm::cDataModified() {
  TTwoBodyForm::cDataModified();
  // the body labels of the form that shows the attachment points
  TJoint* j = Joint();
  // The labels are written only when the points form already shows the joint's current data and
  // not data that has been replaced.
  if (TJointSimpleForm* points = ActivePointsForm(); points && j && j->JointData && points->fData == j->JointData.get())
    points->SetBodyNames();
  if (NewDataInit || !j || !j->GetBody1() || !j->ActualBody2()) return;
  // a standard name, or the name made of its former bodies, follows the bodies
  if (NameIndex(j->GetName()) <= 0 && !IsBodiesName(j->GetName())) return;
  auto name = [](TBody* b) { return b == BaseBody.get() ? std::string("Base0") : b->GetName(); };
  // Between the base body and a body called Arm the name is jBase0_Arm; if that is taken, the loop
  // below tries jBase0_Arm_1, then jBase0_Arm_2 and so on until one is accepted.
  const std::string base = "j" + name(j->GetBody1()) + "_" + name(j->ActualBody2());
  if (SameText(j->GetName(), base)) return;
  std::string candidate = base;
  for (int k = 1; !VerifiName(candidate); ++k) candidate = base + "_" + std::to_string(k);
  // The name goes through the edit and its exit handler, the same way as a typed one.
  edName->setText(QStr(candidate));
  edNameExit();
}

// Accepts a short or a full name with spaces around it and returns the first match in list order.
// Base0 is tested first, so it means the base body even if a body in the list has that name. No
// match gives null.
TBody* TJointForm::BodyNamed(const std::string& Name) const {
  const std::string n = Trim(Name);
  if (SameText(n, "Base0")) return BaseBody.get();
  auto* m = GetMBSOwner();
  for (int32_t i = 0; m && i < m->BodyList.Count(); ++i) {
    TBody* b = m->BodyList[i];
    std::string full;
    m->GetElementFullName(b, false, full);
    if (SameText(b->GetName(), n) || SameText(full, n)) return b;
  }
  return nullptr;
}

// Tries all ordered pairs of body names, the base included: three bodies make 4 * 4 = 16 pairs.
// For bodies A and B the names jA_B and jA_B_12 fit, while jA_B_ and jA_B_2x do not, because the
// ending must be at least one digit and digits alone.
bool TJointForm::IsBodiesName(const std::string& Name) const {
  auto* m = GetMBSOwner();
  if (!m || Name.size() < 2 || Name[0] != 'j') return false;
  std::vector<std::string> names{"Base0"};
  for (int32_t i = 0; i < m->BodyList.Count(); ++i) names.push_back(m->BodyList[i]->GetName());
  for (const std::string& a : names)
    for (const std::string& b : names) {
      const std::string base = "j" + a + "_" + b;
      if (SameText(Name, base)) return true;
      // the same name numbered because it was taken
      if (Name.size() > base.size() + 1 && SameText(Name.substr(0, base.size() + 1), base + "_") &&
          std::all_of(Name.begin() + static_cast<std::ptrdiff_t>(base.size() + 1), Name.end(),
                      [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    }
  return false;
}

// The body edits are read-only while they show a body and writable while a name is typed. Enter,
// Escape and loss of focus end the typing; a result of true means that the key goes no further.
bool TJointForm::eventFilter(QObject* Watched, QEvent* Event) {
  auto* edit = qobject_cast<TQwEdit*>(Watched);
  TJoint* j = Joint();
  if (edit && j && (edit == ceBody1 || edit == ceBody2)) {
    const int32_t tag = edit == ceBody1 ? 0 : 1;
    TBody* shown = tag == 0 ? j->GetBody1() : j->ActualBody2();
    auto showBody = [&] {
      edit->setReadOnly(true);
      ShowBodyEdit(edit, shown, tag == 0 ? kJeMsgBody1 : kJeMsgBody2,
                   FormatOneString(GetResText(kJeMsgNoBody), tag == 0 ? "1" : "2"));
    };
    if (Event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(Event);
      // Combinations with Ctrl, Alt or Meta must not start typing, so shortcuts keep working on
      // the shown name.
      const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
      const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
      // the typed name: an existing body is taken, any other text gives the body back
      if (enter && !edit->isReadOnly()) {
        TBody* body = BodyNamed(edit->text().toStdString());
        // Has to precede SelectBody: if the edit loses focus during that call, the FocusOut branch
        // below no longer applies and cannot put the former body's name back.
        edit->setReadOnly(true);
        if (body && body != shown) {
          sBodyIndex = tag;
          bool accepted = false;
          SelectBody(body, accepted);
        } else {
          showBody();
        }
        return true;
      }
      if (k->key() == Qt::Key_Escape && !edit->isReadOnly()) {
        showBody();
        return true;
      }
      // a letter or digit starts typing a name in place of the shown one
      const QString text = k->text();
      if (plain && edit->isReadOnly() && !text.isEmpty() && text.at(0).isLetterOrNumber()) {
        edit->setReadOnly(false);
        edit->clear();
        // The key is let through to the edit, which is now empty and writable, so it becomes the
        // first character of the name.
        return false;
      }
      if (!edit->isReadOnly()) return false;
    }
    // Leaving the field without Enter discards the typed text and shows the joint's body again.
    if (Event->type() == QEvent::FocusOut && !edit->isReadOnly()) showBody();
  }
  return TTwoBodyForm::eventFilter(Watched, Event);
}

void TJointForm::btnDeleteClick(QObject* Sender) {
  TBasicElement* before = fData;
  TTwoBodyForm::btnDeleteClick(Sender);
  PanelForWeight->setVisible(FDataList.Count() > 0 && fMore);
  // Another element has taken the place of the deleted one; with nothing left there is no joint to
  // mark.
  if (fData != before && fData) {
    // the delete is the action's one undo step
    MarkElementModified();
    SetCancelModified(true);
    SetDataModification(true);
    SetCancelModified(false);
  }
  if (before != fData)
    if (auto* mbs = GetMBSOwner()) {
      // AddFictJoints runs between two updates: the first drops the deleted joint from the lists,
      // the second takes in what the call changed.
      mbs->OnBodyListChanged(false, true);
      mbs->AddFictJoints();
      mbs->OnBodyListChanged(false, true);
    }
}

// JointSequence holds joint numbers counted from 1, so removing a joint must also lower the
// numbers above it. With the sequence 3, 1, 2 and joint 2 deleted, 3, 1 remains and becomes 2, 1.
// The joint must still be in FDataList, or its number cannot be found and nothing changes.
void TJointForm::JointDeleting(TBasicElement* E) {
  auto* mbs = GetMBSOwner();
  if (!mbs || !FDataList) return;
  const int32_t n = FDataList.IndexOf(E) + 1;
  if (n <= 0) return;
  std::vector<int32_t>& seq = mbs->JointSequence;
  auto at = std::find(seq.begin(), seq.end(), n);
  if (at != seq.end()) seq.erase(at);
  for (int32_t& s : seq)
    if (s > n) --s;
}

void TJointForm::btnAddClick() {
  const bool hidden = PanelForWeight->isHidden();
  TTwoBodyForm::btnAddClick();
  // The weight row was hidden while there was no joint; it returns with the first one if the long
  // layout is on.
  if (hidden) PanelForWeight->setVisible(FDataList.Count() > 0 && fMore);
}

void TJointForm::RefreshBodyMenu() {
  TTwoBodyForm::RefreshBodyMenu();
  TJoint* j = Joint();
  // The entry that takes the selected point as an attachment point makes sense only when the
  // point's body is one of the joint's two bodies.
  if (j && SelectedPoint && SelectedBody && (SelectedBody == j->GetBody1() || SelectedBody == j->ActualBody2())) {
    std::string full;
    if (auto* m = GetMBSOwner()) m->GetElementFullName(SelectedBody, true, full);
    miPoint->setText(QStr(FormatOneString(GetResText(kJeMsgAsPoint), full.empty() ? SelectedBody->GetName() : full)));
    miPoint->setVisible(true);
  } else {
    miPoint->setVisible(false);
  }
}

void TJointForm::puPointClick(QAction* Item) {
  TTwoBodyForm::puPointClick(Item);
  TJointSimpleForm* points = ActivePointsForm();
  if (Item && Item->data().toInt() == 3 && SelectedPoint && points) {
    TJoint* j = Joint();
    // Ends count from 0 here. A point that is not on body 1 is taken for the second end.
    const int32_t end = j && SelectedPoint->ParentBody() == j->GetBody1() ? 0 : 1;
    // The points form must be waiting for a pick at this end before the point is handed to it, as
    // if it had been clicked in the view.
    points->btnFromImageClick(end);
    points->SelectPoint(SelectedPoint);
  }
}

// Mode is the end, counted from 1; with another value nothing happens. A point without a parent
// body is ignored, as there would be no body to give the joint.
void TJointForm::SelectPoint(TBasicElement* Obj, int32_t Mode) {
  auto* p = dynamic_cast<TQW3DPoint*>(Obj);
  TJoint* j = Joint();
  if (!p || !j || !p->ParentBody()) return;
  if (Mode == 1) {
    j->SetBody1(p->ParentBody());
    ShowBodyEdit(ceBody1, j->GetBody1(), 0, std::string());
  } else if (Mode == 2) {
    j->SetBody2(p->ParentBody());
    ShowBodyEdit(ceBody2, j->ActualBody2(), 0, std::string());
  }
}

void TJointForm::SpinEditChanged(QAbstractSpinBox* Spin) {
  TJoint* j = Joint();
  if (Spin != seJointWeight || !j || NewDataInit) return;
  const double v = seJointWeight->value();
  if (v == j->UserWeight) return;
  SetModifiedControl(seJointWeight);
  j->UserWeight = v;
  // The weight takes part in the choice of cut joints, so the tree has to be built again.
  if (auto* mbs = GetMBSOwner()) mbs->TreeModified = true;
  MarkElementModified();
  SetDataModification(true);
}

}  // namespace qw
