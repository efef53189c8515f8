/*
 * Edits a symbolic position through nine expression fields and three axis lists, either for itself
 * or inside another form. SetPosition loads the fields, and leaving a field, choosing an axis or
 * picking a point in the 3D view writes back to fPosition and refreshes it. A change is then told
 * to FONRefresh if that is set, otherwise it follows the form's own modification path. Tags tie
 * the fields to the parts of the position, so the order in which the widgets are created matters.
 */
#include "input/forms/position_editor.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/forms/qw_edit.h"
#include "input/forms/form_util.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/wizard_form.h"
#include "model/bodies/points.h"
#include "model/symbolic_position.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {
constexpr int32_t kPfMsgShift = 48030, kPfMsgRotation = 48031, kPfMsgShift2 = 48032, kPfMsgFromImage = 48033;
}  // namespace

TPositionForm::TPositionForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("PositionForm");
  // The guard turns null by itself when Qt deletes the panel; the destructor depends on this.
  fPanelGuard = PanelData;
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(2, 2, 2, 2);
  auto group = [this, outer](const char* name, int32_t caption) {
    auto* g = new QGroupBox(ResQ(caption), PanelData);
    g->setObjectName(name);
    outer->addWidget(g);
    return g;
  };
  gbShift = group("gbShift", kPfMsgShift);
  gbRotation = group("gbRotation", kPfMsgRotation);
  gbTranslation2 = group("gbTranslation2", kPfMsgShift2);
  // The index in this list is also the index in Edits, and the Tag is one more. Item 4,
  // edTranslY2, gets Tag 5, sits in row 4 % 3 = 1, and is stored as ro2(2).
  const char* names[9] = {"edTranslX",  "edTranslY",  "edTranslZ",  "edTranslX2", "edTranslY2",
                          "edTranslZ2", "edAngle1",   "edAngle2",   "edAngle3"};
  auto* shift = new QGridLayout(gbShift);
  auto* shift2 = new QGridLayout(gbTranslation2);
  auto* rot = new QGridLayout(gbRotation);
  const char* axes[3] = {"X", "Y", "Z"};
  for (int i = 0; i < 9; ++i) {
    QGroupBox* g = i < 3 ? gbShift : i < 6 ? gbTranslation2 : gbRotation;
    auto* e = new TQwEdit(g);
    e->setObjectName(names[i]);
    e->setProperty("Tag", i + 1);
    e->SetExpressionType(etAdvancedConst);
    // The callback is empty because edConstExprExit below stores the text itself, choosing the
    // target by Tag.
    BindExpressionEdit(e, [](const std::string&) {});
    Edits[static_cast<size_t>(i)] = e;
    if (i < 6) {
      auto* l = new QLabel(axes[i % 3], g);
      l->setObjectName(QString("Label") + names[i]);
      l->setBuddy(e);
      QGridLayout* grid = i < 3 ? shift : shift2;
      grid->addWidget(l, i % 3, 0);
      grid->addWidget(e, i % 3, 1);
    } else {
      const int k = i - 6;
      auto* c = new QComboBox(g);
      c->setObjectName(QString("cbRot%1").arg(k + 1));
      // These Tags run from 0 to 2, unlike those of the edits, while Axes and Angles count from 1.
      c->setProperty("Tag", k);
      for (const char* a : axes) c->addItem(a);
      connect(c, &QComboBox::activated, this, [this, k](int) { cbRotChange(k); });
      cbRot[static_cast<size_t>(k)] = c;
      rot->addWidget(c, k, 0);
      rot->addWidget(e, k, 1);
    }
  }
  edTranslX = Edits[0];
  edTranslY = Edits[1];
  edTranslZ = Edits[2];
  edTranslX2 = Edits[3];
  edTranslY2 = Edits[4];
  edTranslZ2 = Edits[5];
  edAngle1 = Edits[6];
  edAngle2 = Edits[7];
  edAngle3 = Edits[8];
  btnFromImage = new QToolButton(PanelData);
  btnFromImage->setObjectName("btnFromImage");
  btnFromImage->setCheckable(true);
  btnFromImage->setProperty("Tag", 1);
  btnFromImage->setToolTip(ResQ(kPfMsgFromImage));
  // The new state comes from fImageMode, and SetImageMode then sets the button to match, so the
  // two cannot drift apart.
  connect(btnFromImage, &QToolButton::clicked, this, [this] { SetImageMode(!fImageMode); });
  outer->addWidget(btnFromImage);
  outer->addStretch(1);
  // the selection starts off and its button hidden (an embedding form shows it)
  SetImageMode(false);
  btnFromImage->hide();
}

// An embedding page may have deleted the panel already; clearing PanelData then keeps a dangling
// pointer from the base destructor. The window's callback holds this form's address and has to be
// removed before the form goes.
TPositionForm::~TPositionForm() {
  if (!fPanelGuard) PanelData = nullptr;
  if (fImageMode && fWizardForm)
    if (TInpAnimationWindow* w = fWizardForm->InputWindow()) w->OnSelectPoint = nullptr;
}

void TPositionForm::SetCurrentData(TBasicElement* E) { SetPosition(dynamic_cast<TSymbolicPosition*>(E)); }

void TPositionForm::SetPosition(TSymbolicPosition* P) {
  TDataForm::SetCurrentData(P);
  fPosition = P;
  if (!P) return;
  // The old value is put back at the end instead of false, so a load made inside another load does
  // not end the outer one early.
  const bool old = NewDataInit;
  NewDataInit = true;
  for (int k = 0; k < 3; ++k) {
    // Axes are stored as 1..3 and the list counts from 0, so axis 3 selects item 2. Any other
    // number leaves the list without a selection; cbRotChange adds the 1 back.
    const int axis = P->Axes(k + 1);
    cbRot[static_cast<size_t>(k)]->setCurrentIndex(axis >= 1 && axis <= 3 ? axis - 1 : -1);
    Edits[static_cast<size_t>(6 + k)]->setText(QStr(P->Angles(k + 1)));
    Edits[static_cast<size_t>(k)]->setText(QStr(P->ro1(k + 1)));
    Edits[static_cast<size_t>(3 + k)]->setText(QStr(P->ro2(k + 1)));
  }
  for (TQwEdit* e : Edits) SetCExprHint(e);
  NewDataInit = old;
}

// Refreshes the position before anyone is told, so that a listener finds it up to date.
void TPositionForm::Report() {
  if (!fPosition) return;
  fPosition->Refresh();
  if (FONRefresh)
    FONRefresh();
  else
    SetDataModification(true);
}

// The base runs first, so InputError is tested after its work and a rejected text never reaches
// the position. An unchanged text ends here too. Tags 1..3 go to ro1, 4..6 to ro2 and 7..9 to
// Angles.
void TPositionForm::edConstExprExit(TQwEdit* Edit) {
  TDataForm::edConstExprExit(Edit);
  if (!fPosition || InputError || NewDataInit) return;
  const std::string text = Edit->text().toStdString();
  if (text == OldTextData) return;
  const int tag = Edit->property("Tag").toInt();
  if (tag >= 1 && tag <= 3)
    fPosition->ro1(tag) = text;
  else if (tag >= 4 && tag <= 6)
    fPosition->ro2(tag - 3) = text;
  else if (tag >= 7 && tag <= 9)
    fPosition->Angles(tag - 6) = text;
  else
    return;
  fPosition->Refresh();
  // the embedding form is told instead of the own modification protocol
  if (FONRefresh) {
    FONRefresh();
    // the bound exit then sees no change and records nothing
    OldTextData = text;
  }
}

void TPositionForm::cbRotChange(int32_t Tag) {
  if (!fPosition || NewDataInit || Tag < 0 || Tag > 2) return;
  const int axis = cbRot[static_cast<size_t>(Tag)]->currentIndex() + 1;
  if (axis == fPosition->Axes(Tag + 1)) return;
  fPosition->Axes(Tag + 1) = axis;
  Report();
}

// The flag and the button follow B even when there is no input window. The callback is installed
// in the window for as long as picking is on.
void TPositionForm::SetImageMode(bool B) {
  fImageMode = B;
  btnFromImage->setChecked(B);
  TInpAnimationWindow* w = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  if (!w) return;
  if (B) {
    w->OnSelectPoint = [this](TBasicElement* P) { PointSelected(P); };
    if (!w->fDrawFull) w->btnFull_SingleClick();
  } else {
    w->OnSelectPoint = nullptr;
  }
  w->update();
}

// Takes the point's coordinate expressions, not numbers, as the first shift. Anything that is not
// a point is ignored and picking stays on. The fields are reloaded before the change is reported,
// and fOnSelectionEx hears of it last, when everything is in place.
void TPositionForm::PointSelected(TBasicElement* P) {
  auto* point = dynamic_cast<TQW3DPoint*>(P);
  if (!point || !fPosition) return;
  for (int k = 1; k <= 3; ++k) fPosition->ro1(k) = point->GetCoordExpression(k);
  if (auto* op = dynamic_cast<TQW3dOrientedPoint*>(point)) fPosition->SetOrientation(op->Orientation);
  SetImageMode(false);
  SetPosition(fPosition);
  Report();
  if (fOnSelectionEx) fOnSelectionEx(point);
}

// Tabs is an output parameter, and the caller has to connect the tab change itself. Adding the
// panel to this layout makes Page its parent, so the panel can be deleted with the page before the
// form; fPanelGuard covers that case.
TPositionForm* MakeBodyPositionPage(TWizardForm* Wizard, TDataForm* Owner, QWidget* Page, QTabBar*& Tabs) {
  auto* pos = new QVBoxLayout(Page);
  Tabs = new QTabBar(Page);
  Tabs->setObjectName("tcPosition");
  Tabs->addTab("body 1");
  Tabs->addTab("body 2");
  pos->addWidget(Tabs);
  auto* form = new TPositionForm(Wizard, Owner);
  form->btnFromImage->show();
  pos->addWidget(form->PanelData);
  pos->addStretch(1);
  return form;
}

}  // namespace qw
