/*
 * Runs the page for a torque between two bodies: one tab edits a frame on either body, the other
 * holds the scalar force law. SetCurrentData receives an element and shows its first frame;
 * ShowPosition then lends one of the element's two positions to the single position form.
 * fPositionIndex remembers which frame is shown, and PointPicked reads it to decide which body a
 * picked point replaces.
 */
#include "input/forms/scalar_torque_editor.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/forms/qw_edit.h"
#include "input/forms/form_util.h"
#include "input/forms/position_editor.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/bipolar_force.h"

namespace qw {

using forms::QStr;

TsTrqForm::TsTrqForm(TWizardForm* Wizard) : TBFrcForm(Wizard, etSTrq) {
  setObjectName("sTrqForm");
  StdName = "sTrq";
  DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> { return std::make_unique<TSTrq>(m); };
  CanRefBody = false;
  PanelForPoints->hide();
  PageControl = new QTabWidget(PanelForData);
  PageControl->setObjectName("PageControl");
  tsPosition = new QWidget;
  tsPosition->setObjectName("tsPosition");
  PositionForm = MakeBodyPositionPage(Wizard, this, tsPosition, tcPosition);
  PositionForm->FONRefresh = [this] {
    SetModifiedControl(GetEditedControl());
    MarkElementModified();
    SetDataModification(true);
  };
  PositionForm->fOnSelectionEx = [this](TBasicElement* P) { PointPicked(P); };
  connect(tcPosition, &QTabBar::currentChanged, this, [this](int i) {
    // a pending expression of the other frame is stored first
    DoTabChanging();
    ShowPosition(i);
  });
  PageControl->addTab(tsPosition, "position");
  // the law's host moves onto the data page
  tsData = new QWidget;
  tsData->setObjectName("tsData");
  auto* data = new QVBoxLayout(tsData);
  data->setContentsMargins(0, 0, 0, 0);
  data->addWidget(ScalarForceForm->PanelData);
  PageControl->addTab(tsData, "data");
  PanelForData->layout()->addWidget(PageControl);
  PanelForGO->hide();
}

// Deleted by hand at the start, because its callbacks capture this form and must not outlive it.
TsTrqForm::~TsTrqForm() {
  delete PositionForm;
  PositionForm = nullptr;
}

void TsTrqForm::SetCurrentData(TBasicElement* E) {
  TBFrcForm::SetCurrentData(E);
  PanelForGO->hide();
  PanelForPoints->hide();
  // Without this reset, ShowPosition(0) would return early when frame 0 was already on show and
  // leave the previous element's position in the form.
  fPositionIndex = -1;
  if (!dynamic_cast<TSTrq*>(fData)) {
    PositionForm->SetPosition(nullptr);
    PageControl->hide();
    return;
  }
  ShowPosition(0);
  PageControl->show();
}

void TsTrqForm::ShowPosition(int32_t I) {
  auto* t = dynamic_cast<TSTrq*>(fData);
  if (!t || I < 0 || I > 1) return;
  if (tcPosition->currentIndex() != I) {
    // Muted because currentChanged would run DoTabChanging and enter this method a second time.
    const QSignalBlocker mute(tcPosition);
    tcPosition->setCurrentIndex(I);
  }
  if (I == fPositionIndex) return;
  fPositionIndex = I;
  PositionForm->SetPosition(t->Position[static_cast<size_t>(I)].get());
}

void TsTrqForm::PointPicked(TBasicElement* Point) {
  auto* t = dynamic_cast<TSTrq*>(fData);
  auto* p = dynamic_cast<TQW3DPoint*>(Point);
  TBody* body = p ? p->ParentBody() : nullptr;
  if (!t || !body || !fDataOwner) return;
  std::string name;
  if (fPositionIndex == 1) {
    t->SetBody2(body);
    // The name is read back through ActualBody2; when that gives null, the name stays empty and
    // the edit is cleared.
    if (TBody* b2 = t->ActualBody2()) fDataOwner->GetElementFullName(b2, false, name);
    ceBody2->setText(QStr(name));
  } else {
    t->SetBody1(body);
    fDataOwner->GetElementFullName(body, false, name);
    ceBody1->setText(QStr(name));
  }
  t->Refresh();
  MarkElementModified();
  // the frame's step (recorded as the position took the point) holds the old body too
  SetUnDoCopy(fData);
}

void TsTrqForm::cbElementTypeChange() {
  TBFrcForm::cbElementTypeChange();
  // Brings the law's page to the front, since the new type changes what is edited there.
  PageControl->setCurrentWidget(tsData);
}

}  // namespace qw
