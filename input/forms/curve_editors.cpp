#include "input/forms/curve_editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include <cstdlib>

#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "input/forms/form_util.h"
#include "model/curves/curve.h"
#include "model/expression_checks.h"

namespace qw {

// ---------------------------------------------------------------- expression curve

TCurveExpressionForm::TCurveExpressionForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("CurveExpressionForm");
  auto* layout = new QFormLayout(PanelData);
  layout->setContentsMargins(4, 2, 4, 2);
  auto add = [&](const char* name, const char* caption, TExpressionType kind,
                 std::function<void(TQWCurveExpression*, const std::string&)> set) {
    auto* e = new TQwEdit(PanelData);
    e->setObjectName(name);
    e->SetExpressionType(kind);
    layout->addRow(caption, e);
    BindExpressionEdit(e, [this, set](const std::string& text) {
      if (auto* d = dynamic_cast<TQWCurveExpression*>(fData)) set(d, text);
    });
    return e;
  };
  edX = add("edX", "X(p)", etCurveExpression, [](TQWCurveExpression* d, const std::string& t) { d->X = t; });
  edY = add("edY", "Y(p)", etCurveExpression, [](TQWCurveExpression* d, const std::string& t) { d->Y = t; });
  edZ = add("edZ", "Z(p)", etCurveExpression, [](TQWCurveExpression* d, const std::string& t) { d->Z = t; });
  edPMin = add("edPMin", "p min", etAdvancedConst, [](TQWCurveExpression* d, const std::string& t) { d->SetPMin(t); });
  edPMax = add("edPMax", "p max", etAdvancedConst, [](TQWCurveExpression* d, const std::string& t) { d->SetPMax(t); });
}

void TCurveExpressionForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  auto* d = dynamic_cast<TQWCurveExpression*>(fData);
  const bool old = NewDataInit;
  NewDataInit = true;
  edX->setText(d ? forms::QStr(d->X) : QString());
  edY->setText(d ? forms::QStr(d->Y) : QString());
  edZ->setText(d ? forms::QStr(d->Z) : QString());
  edPMin->setText(d ? forms::QStr(d->fPMin) : QString());
  edPMax->setText(d ? forms::QStr(d->fPMax) : QString());
  if (d) {
    SetCExprHint(edPMin);
    SetCExprHint(edPMax);
  }
  NewDataInit = old;
}

// ---------------------------------------------------------------- the curve

TCurveForm::TCurveForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("CurveForm");
  auto* layout = new QVBoxLayout(PanelData);
  layout->setContentsMargins(4, 2, 4, 2);
  auto* top = new QFormLayout;
  cbCurveType = new QComboBox(PanelData);
  cbCurveType->setObjectName("cbCurveType");
  cbCurveType->addItems({"X(p), Y(p), Z(p)", "2D", "3D B-spline", "3D spline"});
  top->addRow(cbCurveType);
  edNPoints = new TQwEdit(PanelData);
  edNPoints->setObjectName("edNPoints");
  edNPoints->Button()->hide();
  top->addRow("N", edNPoints);
  layout->addLayout(top);
  PanelForLockedEnds = new QWidget(PanelData);
  PanelForLockedEnds->setObjectName("PanelForLockedEnds");
  auto* locks = new QVBoxLayout(PanelForLockedEnds);
  chkLockedLeft = new QCheckBox(PanelForLockedEnds);
  chkLockedLeft->setObjectName("chkLockedLeft");
  chkLockedRight = new QCheckBox(PanelForLockedEnds);
  chkLockedRight->setObjectName("chkLockedRight");
  locks->addWidget(chkLockedLeft);
  locks->addWidget(chkLockedRight);
  layout->addWidget(PanelForLockedEnds);
  tsData = new QWidget(PanelData);
  tsData->setObjectName("tsData");
  new QVBoxLayout(tsData);
  layout->addWidget(tsData, 1);

  connect(cbCurveType, &QComboBox::activated, this, [this](int k) {
    if (fShowing || NewDataInit) return;
    if (k < 0)
      cbCurveType->setCurrentIndex(fLCurveType);
    else
      SetCurveType(k);
  });
  edNPoints->OnExit = [this](TQwEdit*) { edNPointsExit(); };
  edNPoints->OnKeyDown = [this](TQwEdit*, int& Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      edNPointsExit();
      Key = 0;
    }
  };
  auto lock = [this](QCheckBox* box, bool TQWCurve::*field) {
    connect(box, &QCheckBox::clicked, this, [this, box, field](bool on) {
      TQWCurve* c = CurrentCurve();
      if (!c || NewDataInit || c->*field == on) return;
      SetModifiedControl(box);
      c->*field = on;
      SetDataModification(true);
    });
  };
  lock(chkLockedLeft, &TQWCurve::LockedLeft);
  lock(chkLockedRight, &TQWCurve::LockedRight);
}

TCurveForm::~TCurveForm() {
  // the embedded form's panel lives in tsData
  delete CurrentForm;
}

TQWCurve* TCurveForm::CurrentCurve() const { return dynamic_cast<TQWCurve*>(fData); }

void TCurveForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  TQWCurve* c = CurrentCurve();
  fShowing = true;
  const bool old = NewDataInit;
  NewDataInit = true;
  if (c) {
    PanelForLockedEnds->setVisible(!c->IsClosed());
    SetCurveType(c->fCurveType);
    chkLockedLeft->setChecked(c->LockedLeft);
    chkLockedRight->setChecked(c->LockedRight);
    edNPoints->setText(QString::number(c->fNPointsGO));
  }
  NewDataInit = old;
  fShowing = false;
}

void TCurveForm::SetCurveType(int32_t K) {
  TQWCurve* c = CurrentCurve();
  if (!c || K < ctExpression || K > ct3DSpline) return;
  if (K != fLCurveType || !CurrentForm) {
    delete CurrentForm;
    CurrentForm = nullptr;
    // only expression curves have their data form here
    if (K == ctExpression) {
      CurrentForm = new TCurveExpressionForm(fWizardForm, this);
      CurrentForm->PanelData->setParent(tsData);
      tsData->layout()->addWidget(CurrentForm->PanelData);
      CurrentForm->PanelData->show();
    }
    fLCurveType = K;
  }
  if (c->fCurveType != K) {
    SetModifiedControl(cbCurveType);
    c->SetCurveType(static_cast<TModelCurveType>(K));
    SetDataModification(true);
  }
  if (CurrentForm) CurrentForm->ReplaceCurrentData(c->CurveData.get());
  cbCurveType->setCurrentIndex(c->fCurveType);
}

void TCurveForm::edNPointsExit() {
  TQWCurve* c = CurrentCurve();
  if (!c || NewDataInit) return;
  const std::string text = edNPoints->text().trimmed().toStdString();
  char* end = nullptr;
  const long v = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') {
    AppMessageDlg(GetResText(682), mtError, mbOK);
    edNPoints->setText(QString::number(c->fNPointsGO));
    edNPoints->setFocus();
    return;
  }
  long n = std::labs(v);
  if (n < 2) n = 2;
  edNPoints->setText(QString::number(n));
  if (n == c->fNPointsGO) return;
  SetModifiedControl(edNPoints);
  c->fNPointsGO = static_cast<int32_t>(n);
  SetDataModification(true);
}

}  // namespace qw
