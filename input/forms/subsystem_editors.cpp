/*
 * Edits the subsystems of a model. TSubsystemsForm manages their list and embeds one
 * TSingleSSForm, created when a usable subsystem is first selected, which edits the model held by
 * that subsystem: identifier, scene flag, placement and identifiers. Changes go straight into the
 * live model; placement changes then pass through Placed, identifier changes through Refresh of
 * the owner. While fields are filled by code, fFilling, NewDataInit and signal blockers keep the
 * handlers from taking this for user input. The free helpers keep body links across a deletion and
 * exchange the base data of two subsystems.
 */
#include "input/forms/subsystem_editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>
#include <vector>

#include "foundation/forms/event_guard.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/qw_wizard_form.h"
#include "input/forms/services.h"
#include "model/forms/identifier_window.h"
#include "model/forces/vector_force.h"
#include "model/identifiers.h"
#include "model/two_body_element.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "modeltext/error_code_messages.h"

namespace qw {

using forms::QStr;
using forms::ResQ;
using forms::TFlagGuard;

namespace {

constexpr int32_t kSsMsgYes = 109, kSsMsgNo = 110, kSsMsgSubsystem = 428, kSsMsgStandard = 723,
                  kSsMsgDataOK = 774, kSsMsgIdentTaken = 775, kSsMsgIncluded = 789, kSsMsgExternal = 790;

// the picker's entries: a branch per model with subsystems of its own
void SsFillPicker(QMenu* Menu, const TNamedList& List, TBasicElement* Current) {
  for (const TNamedEntry& e : List) {
    std::string text = e.Text;
    // One trailing mark is cut from the shown text, so "Pump#" appears as "Pump"; the entry itself
    // keeps its text.
    if (!text.empty() && (text.back() == '#' || text.back() == '$')) text.pop_back();
    if (e.Children) {
      // An entry with children becomes a submenu and is not selectable itself, so its Object is
      // not used.
      SsFillPicker(Menu->addMenu(QStr(text)), *e.Children, Current);
      continue;
    }
    QAction* a = Menu->addAction(QStr(text));
    // A void pointer carries no type: the menu handler casts it back to TBasicElement*, so it must
    // be stored from a pointer of that same type.
    a->setData(QVariant::fromValue(static_cast<void*>(e.Object)));
    a->setEnabled(e.Object != nullptr);
    a->setCheckable(true);
    a->setChecked(e.Object && e.Object == Current);
  }
}

// Null when there is no wizard or its project is not a multibody model, so the result has to be
// tested before use.
TQWMBSObject* SsOwnerModel(TWizardForm* Wizard) {
  return Wizard ? dynamic_cast<TQWMBSObject*>(Wizard->fWizardProject) : nullptr;
}

}  // namespace

// Takes a snapshot of both bodies, the two auto-detection references and, for a TAFrc, its
// reference body. Elements that are no TBiLinkElement are skipped. The model is used without a
// null test, so the caller must pass a valid one.
TOwnBodyLinks::TOwnBodyLinks(TQWMBSObject* model) {
  for (TOOList<TBasicElement>* list : model->TwoBodyDataList)
    for (int32_t i = 0; i < list->Count(); ++i)
      if (auto* e = dynamic_cast<TBiLinkElement*>((*list)[i])) {
        auto* a = dynamic_cast<TAFrc*>(e);
        fLinks.push_back({e, e->fbody1, e->fbody2, e->fAutoDetectionRefBody1, e->fAutoDetectionRefBody2,
                          a ? a->FBodyRef : nullptr});
      }
}

// Writes the saved pointers back directly, with no notification. The elements are held by plain
// pointers, so this must run while all of them still exist, and dependents have to be told
// afterwards, as StartDeleting does with OnBodyListChanged.
void TOwnBodyLinks::Restore() const {
  for (const TLinks& l : fLinks) {
    l.e->fbody1 = l.b1;
    l.e->fbody2 = l.b2;
    l.e->fAutoDetectionRefBody1 = l.ref1;
    l.e->fAutoDetectionRefBody2 = l.ref2;
    if (auto* a = dynamic_cast<TAFrc*>(l.e)) a->FBodyRef = l.bodyRef;
  }
}

// Exchanges the two sides instead of copying one, so a second call with the same pair puts both
// back. Nothing is touched unless both subsystems have a model.
void SwapSubsystemBase(TSubsystem* live, TSubsystem* copy) {
  if (!live || !copy || !live->fSubSystem || !copy->fSubSystem) return;
  TQWCustomObject* a = live->fSubSystem.get();
  TQWCustomObject* b = copy->fSubSystem.get();
  // the type flag alone: a new type must not replace the model
  std::swap(live->fSubsType, copy->fSubsType);
  // The name goes through GetName and SetName rather than a field swap, hence the temporary.
  const std::string name = live->GetName();
  live->SetName(copy->GetName());
  copy->SetName(name);
  std::swap(a->AxisIndicies, b->AxisIndicies);
  std::swap(a->Angles, b->Angles);
  std::swap(a->ssPosition, b->ssPosition);
  // Swapped as a plain field: SetObjectIdentifier may store something other than the text it is
  // given, as ApplyIdentifier takes into account.
  std::swap(a->fObjectIdentifier, b->fObjectIdentifier);
  auto* ma = dynamic_cast<TMBSSubsystem*>(a);
  auto* mb = dynamic_cast<TMBSSubsystem*>(b);
  // These two fields exist only in TMBSSubsystem, so both sides must be of that class.
  if (ma && mb) {
    std::swap(ma->SceneVisible, mb->SceneVisible);
    std::swap(ma->ParentName, mb->ParentName);
  }
}

// ---------------------------------------------------------------- TSubsystemsForm

TSubsystemsForm::TSubsystemsForm(TWizardForm* Wizard) : TDataListForm(Wizard) {
  setObjectName("SubsystemsForm");
  DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> { return std::make_unique<TSubsystem>(m); };
  StdName = "SubS";
  // -1 stands for no sub-form; RefreshSubs compares this field with the type of the current
  // subsystem.
  fElementType = -1;
  fOnStartDeleting = [this](TBasicElement* E) { StartDeleting(E); };
  cbSSType = new QComboBox(PanelHeader);
  cbSSType->setObjectName("cbSSType");
  // The items must follow the numeric order of the subsystem types, because ShowType uses
  // fSubsType directly as the index.
  for (int32_t id : {kSsMsgStandard, kSsMsgIncluded, kSsMsgExternal}) cbSSType->addItem(ResQ(id));
  cbSSType->setStyleSheet("QComboBox QAbstractItemView::item { min-height: 20px; }");
  if (auto* header = qobject_cast<QVBoxLayout*>(PanelHeader->layout())) {
    // below the name row, from the name's left to the delete button's right
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(cbSSType);
    header->insertLayout(1, row);
  }
  // the type is shown, not chosen here: the combo goes back to the element's type
  GuardedConnect(cbSSType, &QComboBox::activated, this, [this](int) { ShowType(); });
  btnAdd->setEnabled(false);
  btnAdd->hide();
  edName->setReadOnly(true);
  // SetCurrentData adds the sub-form's panel to this layout without testing for null, so one has
  // to exist from the start.
  if (!PanelForData->layout()) new QVBoxLayout(PanelForData);
  PanelForData->layout()->setContentsMargins(0, 0, 0, 0);
}

// The sub-form is taken down here, while the members of this form and of its base are still alive.
TSubsystemsForm::~TSubsystemsForm() { CloseSubForm(); }

TSubsystem* TSubsystemsForm::Subsystem() const { return dynamic_cast<TSubsystem*>(fData); }

void TSubsystemsForm::CloseSubForm() {
  fElementType = -1;
  DestroySubForm(CurrentForm);
}

// Sets the combo from the element, leaving it blank at -1 when there is none. Signals are blocked
// so that the correction is not handled as a new choice.
void TSubsystemsForm::ShowType() {
  const QSignalBlocker mute(cbSSType);
  TSubsystem* s = Subsystem();
  cbSSType->setCurrentIndex(s ? static_cast<int>(s->fSubsType) : -1);
}

// The base class takes the element first, since Subsystem reads fData. An element without a model
// or without a type closes the sub-form; otherwise the existing form is filled again with the new
// model.
void TSubsystemsForm::SetCurrentData(TBasicElement* E) {
  TDataListForm::SetCurrentData(E);
  // Repeated after the base call, so that adding stays disabled whatever the base has done with
  // the button.
  btnAdd->setEnabled(false);
  ShowType();
  TSubsystem* s = Subsystem();
  if (!s || !s->fSubSystem || s->fSubsType == ssNoType) {
    CloseSubForm();
    return;
  }
  // both types have the single-subsystem form: a type change keeps it
  if (!CurrentForm) {
    // Built once and then kept for later selections; the panel has to be put in the layout only
    // this one time.
    CurrentForm = new TSingleSSForm(fWizardForm, this);
    CurrentForm->SetDataOwner(fDataOwner);
    PanelForData->layout()->addWidget(CurrentForm->PanelData);
  }
  fElementType = s->fSubsType;
  // Called for a form that already existed as well, because its fields must follow the newly
  // selected model.
  CurrentForm->ReplaceCurrentData(s->fSubSystem.get());
  CurrentForm->HideData(false);
}

void TSubsystemsForm::SetUnDoCopy(TBasicElement* E) {
  // Dropped first, so an element that is no TSubsystem leaves no copy of an earlier one behind.
  fUnDoCopy.reset();
  auto* s = dynamic_cast<TSubsystem*>(E);
  if (!s) return;
  // no owner: the copy's identifier is not made unique against the live one
  auto copy = std::make_unique<TSubsystem>(nullptr);
  copy->ElAssignBase(s);
  if (copy->fSubSystem && s->fSubSystem) {
    // Assigned directly, so the copy carries exactly the identifier of the live subsystem and not
    // an adjusted one.
    copy->fSubSystem->fObjectIdentifier = s->fSubSystem->fObjectIdentifier;
    auto* from = s->GetMBSModel();
    // SceneVisible and ParentName are carried over by hand; they are the same two fields that
    // SwapSubsystemBase exchanges for this class.
    if (TMBSSubsystem* to = copy->GetMBSModel(); to && from) {
      to->SceneVisible = from->SceneVisible;
      to->ParentName = from->ParentName;
    }
  }
  fUnDoCopy = std::move(copy);
}

void TSubsystemsForm::StartDeleting(TBasicElement* E) {
  TQWMBSObject* m = SsOwnerModel(fWizardForm);
  auto* sub = E ? dynamic_cast<TQWMBSObject*>(E->SubsystemModel()) : nullptr;
  if (m && sub) {
    // the owner's elements let go of the subsystem's bodies; the subsystem's
    // own elements keep theirs, so that undo brings the subsystem back whole
    const TOwnBodyLinks own(sub);
    // The order is snapshot, detach, restore: a snapshot taken after this call would hold links
    // that may already have been cleared.
    m->StartSubsystemDeleting(E, false);
    own.Restore();
    sub->OnBodyListChanged(false, false);
  }
  // the last one goes: the view no longer shows a current element
  if (FDataList.Count() == 1 && fWizardForm)
    if (TInpAnimationWindow* w = fWizardForm->InputWindow()) {
      // This handler runs at the start of the deletion, when the element is still in the list, so
      // a count of 1 means the list is about to become empty.
      w->SetDrawObject(nullptr);
      fWizardForm->RepaintAnimation();
    }
}

void TSubsystemsForm::btnDeleteClick(QObject* Sender) {
  // the wizard installs its own handler when the tab opens
  fOnStartDeleting = [this](TBasicElement* E) { StartDeleting(E); };
  TDataListForm::btnDeleteClick(Sender);
  // The count is read after the base call, which does the deletion. With an empty list no
  // selection follows that would replace the model shown, so the sub-form has to go.
  if (FDataList.Count() == 0) CloseSubForm();
  if (auto* w = dynamic_cast<TQWWizardForm*>(fWizardForm)) w->ChangeSubsList();
}

void TSubsystemsForm::btnCopyClick() {
  TInpAnimationWindow* view = fWizardForm ? fWizardForm->InputWindow() : nullptr;
  // Each BeginUpDate needs its EndUpDate below; an early return between them would leave the view
  // in its updating state.
  if (view) view->BeginUpDate();
  TDataListForm::btnCopyClick();
  if (TQWMBSObject* m = SsOwnerModel(fWizardForm)) {
    // The body list is renewed before anything is computed, so that Refresh and the two position
    // steps already see the copied subsystem. Subsystem positions come before the position of the
    // whole system.
    m->OnBodyListChanged(false, true);
    m->Refresh(true);
    m->CalcSSPosition();
    m->CalcSystemPosition(false);
  }
  if (view) view->EndUpDate();
  if (auto* w = dynamic_cast<TQWWizardForm*>(fWizardForm)) w->ChangeSubsList();
  if (TSubsystem* s = Subsystem(); s && s->fSubSystem) s->fSubSystem->Refresh();
  if (fWizardForm) fWizardForm->RepaintAnimation();
}

void TSubsystemsForm::SetElementTypeByIndex(int32_t Index) {
  TDataListForm::SetElementTypeByIndex(Index);
  {
    const QSignalBlocker mute(cbSSType);
    cbSSType->setCurrentIndex(Index);
  }
  // The element has the last word: if its type differs from Index, the combo goes back to the
  // element's type.
  ShowType();
}

void TSubsystemsForm::RefreshSubs() {
  TSubsystem* s = Subsystem();
  // Does nothing when the subsystem has changed its type since the form was filled, or when there
  // is no form to fill.
  if (!s || s->fSubsType != fElementType || !CurrentForm) return;
  CurrentForm->ReplaceCurrentData(s->fSubSystem.get());
}

// ---------------------------------------------------------------- TSingleSSForm

TSingleSSForm::TSingleSSForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("SingleSSForm");
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  PageControl = new QTabWidget(PanelData);
  PageControl->setObjectName("PageControl");
  outer->addWidget(PageControl);

  // the subsystem: identifier, scene, the check of an external one, its own window
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  auto* main = new QVBoxLayout(TabSheet1);
  auto* identRow = new QFormLayout;
  edSSIdent = new QLineEdit(TabSheet1);
  edSSIdent->setObjectName("edSSIdent");
  auto* lbIdent = new QLabel("Identifier", TabSheet1);
  lbIdent->setObjectName("LabeledSSIdent");
  lbIdent->setBuddy(edSSIdent);
  BindLabel(lbIdent);
  identRow->addRow(lbIdent, edSSIdent);
  main->addLayout(identRow);
  BindFunctionNameEdit(edSSIdent, [this](const std::string& Typed) { ApplyIdentifier(Typed); });
  chkSceneImage = new QCheckBox("Scene image", TabSheet1);
  chkSceneImage->setObjectName("chkSceneImage");
  main->addWidget(chkSceneImage);
  GuardedConnect(chkSceneImage, &QCheckBox::clicked, this, [this](bool) { chkSceneImageClick(); });

  // This panel is for external subsystems and Panel1 for the others; VerifyData shows one and
  // hides or empties the other.
  Panel2 = new QWidget(TabSheet1);
  Panel2->setObjectName("Panel2");
  auto* ext = new QVBoxLayout(Panel2);
  ext->setContentsMargins(0, 0, 0, 0);
  lbDataOK = new QLabel(Panel2);
  lbDataOK->setObjectName("lbDataOK");
  lbParentName = new QLabel("Model folder", Panel2);
  lbParentName->setObjectName("lbParentName");
  edParentName = new QLineEdit(Panel2);
  edParentName->setObjectName("edParentName");
  edParentName->setReadOnly(true);
  btnConvert = new QPushButton("Convert to included", Panel2);
  btnConvert->setObjectName("btnConvert");
  ext->addWidget(lbDataOK);
  ext->addWidget(lbParentName);
  ext->addWidget(edParentName);
  ext->addWidget(btnConvert);
  main->addWidget(Panel2);
  GuardedConnect(btnConvert, &QPushButton::clicked, this, [this] { btnConvertClick(); });

  Panel1 = new QWidget(TabSheet1);
  Panel1->setObjectName("Panel1");
  auto* open = new QHBoxLayout(Panel1);
  open->addStretch(1);
  btnOpenInWizard = new QPushButton("Open in a window of its own", Panel1);
  btnOpenInWizard->setObjectName("btnOpenInWizard");
  open->addWidget(btnOpenInWizard);
  open->addStretch(1);
  main->addWidget(Panel1);
  main->addStretch(1);
  GuardedConnect(btnOpenInWizard, &QPushButton::clicked, this, [this] { btnSeparateOpenClick(); });
  PageControl->addTab(TabSheet1, ResQ(kSsMsgSubsystem));

  // the placement in the owner: shift, three rotations, shift after them
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  auto* place = new QVBoxLayout(TabSheet2);
  const char* names[6] = {"edTranslX", "edTranslY", "edTranslZ", "edTranslX2", "edTranslY2", "edTranslZ2"};
  const char* axes[3] = {"X", "Y", "Z"};
  // Called with 0 and with 3, it builds the two groups from the same code and fills Edits 0 to 5.
  // The tags are one higher, 1 to 6, and ApplyShift counts them back. The lambda captures by
  // reference, which is valid because it runs only inside this constructor.
  auto shiftBox = [&](const char* title, int first) {
    auto* g = new QGroupBox(title, TabSheet2);
    g->setObjectName(first == 0 ? "gbShift" : "gbTranslation2");
    auto* f = new QFormLayout(g);
    for (int i = first; i < first + 3; ++i) {
      auto* e = new TQwEdit(g);
      e->setObjectName(names[i]);
      e->setProperty("Tag", i + 1);
      e->SetExpressionType(etAdvancedConst);
      // Captured by value below: the handler is called long after this loop and its variables are
      // gone.
      const int32_t tag = i + 1;
      BindExpressionEdit(e, [this, tag](const std::string& Text) { ApplyShift(tag, Text); });
      auto* l = new QLabel(axes[i % 3], g);
      l->setObjectName(QString("Label") + names[i]);
      l->setBuddy(e);
      BindLabel(l);
      f->addRow(l, e);
      Edits[static_cast<size_t>(i)] = e;
    }
    place->addWidget(g);
  };
  shiftBox("Shift", 0);
  auto* rot = new QGroupBox("Rotations", TabSheet2);
  rot->setObjectName("gbRotation");
  auto* rg = new QGridLayout(rot);
  for (int k = 0; k < 3; ++k) {
    auto* c = new QComboBox(rot);
    c->setObjectName(QString("cbRot%1").arg(k + 1));
    c->setProperty("Tag", k + 1);
    // The model counts axes from 1, so X, Y and Z at indexes 0, 1 and 2 stand for axes 1, 2 and 3;
    // the order must not change.
    c->addItems({"X", "Y", "Z"});
    GuardedConnect(c, &QComboBox::activated, this, [this, c](int) { cbRot1Change(c); });
    auto* s = new QDoubleSpinBox(rot);
    s->setObjectName(QString("seAngle%1").arg(k + 1));
    s->setProperty("Tag", k + 1);
    s->setDecimals(6);
    // The box rounds to six decimals and clamps to this range, but only on screen: filling is
    // muted, so the model keeps its exact angle until the user enters another.
    s->setRange(-1e6, 1e6);
    s->setSingleStep(5);
    BindSpinEdit(s, true);
    rg->addWidget(c, k, 0);
    rg->addWidget(s, k, 1);
    cbRot[static_cast<size_t>(k)] = c;
    seAngle[static_cast<size_t>(k)] = s;
  }
  place->addWidget(rot);
  shiftBox("Shift after the rotations", 3);
  place->addStretch(1);
  // Second names for the same six edits, not further widgets; they must be assigned after both
  // shiftBox calls have filled the array.
  edTranslX = Edits[0];
  edTranslY = Edits[1];
  edTranslZ = Edits[2];
  edTranslX2 = Edits[3];
  edTranslY2 = Edits[4];
  edTranslZ2 = Edits[5];
  PageControl->addTab(TabSheet2, "Position");

  // the identifiers of the chosen model
  tsIdentifiers = new QWidget;
  tsIdentifiers->setObjectName("tsIdentifiers");
  auto* ids = new QVBoxLayout(tsIdentifiers);
  ids->setContentsMargins(0, 0, 0, 0);
  PanelSubsList = new QWidget(tsIdentifiers);
  PanelSubsList->setObjectName("PanelSubsList");
  auto* pick = new QHBoxLayout(PanelSubsList);
  pick->setContentsMargins(2, 2, 2, 2);
  ceSubsystem = new TQwEdit(PanelSubsList);
  ceSubsystem->setObjectName("ceSubsystem");
  // The text comes only from the picker, so that it names an existing subsystem.
  ceSubsystem->setReadOnly(true);
  ceSubsystem->OnButtonClick = [this](TQwEdit*) { ceSubsystemButtonClick(); };
  ceSubsystem->OnDblClick = [this](TQwEdit*) { ceSubsystemButtonClick(); };
  pick->addWidget(ceSubsystem);
  ids->addWidget(PanelSubsList);
  IdentifierForm = new TIdentifierForm(tsIdentifiers);
  IdentifierForm->setObjectName("IdentifierForm");
  fIdentGuard = IdentifierForm;
  IdentifierForm->SetMode(imIntegrator);
  IdentifierForm->miReadFromSubs->setVisible(false);
  IdentifierForm->IDENTMESSAGE->setVisible(false);
  IdentifierForm->onChange = [this](TIdentifierList*) { IdentChanged(); };
  IdentifierForm->OnEquate = [this](const std::string& Name, double Value, TIdentifier*) {
    return Equate(Name, Value);
  };
  // EquateSelected takes the identifier before the value, the reverse of the callback's order.
  IdentifierForm->OnEquateSelected = [this](const std::string& Name, double Value, TIdentifier* Ident) {
    return EquateSelected(Name, Ident, Value);
  };
  ids->addWidget(IdentifierForm, 1);
  PageControl->addTab(tsIdentifiers, "Identifiers");
  PageControl->setCurrentIndex(0);
}

TSingleSSForm::~TSingleSSForm() {
  fDestroying = true;
  delete ElemListForm;
  ElemListForm = nullptr;
  // the identifier list may outlive this form: the window lets it go first
  if (fIdentGuard) fIdentGuard->SetIdentifierList(static_cast<TIdentifierList*>(nullptr));
  // Released after the menu that was filled from it has been deleted.
  SubsNameList.reset();
}

TMBSSubsystem* TSingleSSForm::Model() const { return dynamic_cast<TMBSSubsystem*>(fData); }

// The element selected in the list form comes first. Without such an owner form the model's own
// back pointer is used, and the result is null if that leads to no TSubsystem.
TSubsystem* TSingleSSForm::OwnerSubsystem() const {
  if (OwnerForm)
    if (auto* s = dynamic_cast<TSubsystem*>(OwnerForm->fData)) return s;
  TMBSSubsystem* m = Model();
  return m ? dynamic_cast<TSubsystem*>(m->fOwnerSubsystem) : nullptr;
}

void TSingleSSForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  TMBSSubsystem* m = Model();
  if (!m) {
    // The identifier window must not keep the list of a model that is no longer shown.
    IdentifierForm->SetIdentifierList(static_cast<TIdentifierList*>(nullptr));
    FIdentSelectedSub = nullptr;
    return;
  }
  // Set until the method returns, so the handlers that test fFilling ignore everything assigned
  // from here on.
  const TFlagGuard filling(fFilling);
  chkSceneImage->setEnabled(m->SceneIndex >= 0);
  chkSceneImage->setChecked(m->SceneVisible);
  for (size_t i = 0; i < 6; ++i) {
    // Index 4 gives row 4 / 3 = 1 and column 4 % 3 = 1, the Y value of the shift after the
    // rotations.
    Edits[i]->setText(QStr(m->ssPosition[i / 3][i % 3]));
    SetCExprHint(Edits[i]);
  }
  for (size_t k = 0; k < 3; ++k) {
    const QSignalBlocker muteC(cbRot[k]);
    const QSignalBlocker muteS(seAngle[k]);
    // A stored axis of 1 to 3 becomes index 0 to 2. Any other value means that no axis was chosen;
    // it is shown as X while the model stays unchanged.
    cbRot[k]->setCurrentIndex(m->AxisIndicies[k] >= 1 && m->AxisIndicies[k] <= 3 ? m->AxisIndicies[k] - 1 : 0);
    seAngle[k]->setValue(m->Angles[k]);
  }
  // Showing a model without an identifier gives it one. The edit is filled afterwards from the
  // model, so it shows what was really stored.
  if (Trim(m->fObjectIdentifier).empty()) m->SetObjectIdentifier("Subs1");
  edSSIdent->setText(QStr(m->fObjectIdentifier));
  edSSIdent->setProperty("qwOldText", edSSIdent->text());
  VerifyData();
  // ceSubsystemButtonClick builds its menu from this list and does nothing without it.
  SubsNameList = m->GetSubsNameList(true);
  // a model with subsystems of its own, external ones counted
  PanelSubsList->setVisible(m->SubsList.Count() > 0);
  ShowIdentifiersOf(m);
}

// Remembers the model so that the picker can tick it, and gives its identifiers to the window. A
// null Sub, or one without a list, detaches the window.
void TSingleSSForm::ShowIdentifiersOf(TQWMBSObject* Sub) {
  FIdentSelectedSub = Sub;
  IdentifierForm->SetIdentifierList(Sub && Sub->IdentifierList ? Sub->IdentifierList.get() : nullptr);
  ceSubsystem->setText(Sub ? QStr(Sub->GetName()) : QString());
}

// Only an external subsystem has a source to check, so for the others the folder, the convert
// button and the result are hidden and the button for a separate window is offered instead.
void TSingleSSForm::VerifyData() {
  TSubsystem* s = OwnerSubsystem();
  TMBSSubsystem* m = Model();
  if (!s || !m || s->fSubsType != ssMBSExternal) {
    edParentName->hide();
    lbParentName->hide();
    btnConvert->hide();
    lbDataOK->hide();
    Panel1->show();
    return;
  }
  Panel1->hide();
  btnConvert->show();
  lbDataOK->show();
  lbParentName->show();
  edParentName->show();
  TProblemList errors;
  // The result is read from DataOK below; the collected problems are not shown and vanish with the
  // local list.
  m->Verify(errors, m->GetName(), s);
  lbDataOK->setText(QStr(FormatOneString(GetResText(kSsMsgDataOK), GetResText(m->DataOK ? kSsMsgYes : kSsMsgNo))));
  const QString path = QStr(m->GetExternalPath() + "/" + m->ParentName);
  edParentName->setText(path);
  edParentName->setToolTip(path);
}

// The subsystem's own placement is computed first, because the position of the owner's whole
// system builds on it.
void TSingleSSForm::Placed() {
  if (TMBSSubsystem* m = Model()) m->CalcSSPosition();
  if (TQWMBSObject* owner = SsOwnerModel(fWizardForm)) owner->CalcSystemPosition(false);
}

void TSingleSSForm::ApplyShift(int32_t Tag, const std::string& Text) {
  TMBSSubsystem* m = Model();
  if (!m || Tag < 1 || Tag > 6) return;
  // Tag 5 gives row (5 - 1) / 3 = 1 and column (5 - 1) % 3 = 1. The text is stored as an
  // expression, not as a number.
  m->ssPosition[static_cast<size_t>((Tag - 1) / 3)][static_cast<size_t>((Tag - 1) % 3)] = Text;
  Placed();
}

void TSingleSSForm::cbRot1Change(QComboBox* Combo) {
  TMBSSubsystem* m = Model();
  if (!m || fFilling || NewDataInit || !Combo) return;
  const int32_t k = Combo->property("Tag").toInt();
  if (k < 1 || k > 3) return;
  const int32_t axis = Combo->currentIndex() + 1;
  // activated is also raised when the user picks the item already shown; leaving here keeps the
  // data from being marked as modified.
  if (m->AxisIndicies[static_cast<size_t>(k - 1)] == axis) return;
  m->AxisIndicies[static_cast<size_t>(k - 1)] = axis;
  Placed();
  SetModifiedControl(Combo);
  SetDataModification(true);
}

void TSingleSSForm::SpinEditChanged(QAbstractSpinBox* Spin) {
  TMBSSubsystem* m = Model();
  auto* s = qobject_cast<QDoubleSpinBox*>(Spin);
  // SpinEntered must be set in addition to the usual tests, so a value change without it does not
  // reach the model.
  if (!m || !s || fFilling || NewDataInit || !SpinEntered) return;
  const int32_t k = s->property("Tag").toInt();
  if (k < 1 || k > 3) return;
  const size_t i = static_cast<size_t>(k - 1);
  // The exact comparison is meant: only a value identical to the stored one counts as no change.
  if (s->value() == m->Angles[i]) return;
  m->Angles[i] = s->value();
  // a rotation whose axis was never chosen turns about the axis the combo shows;
  // without an axis the angle would not be saved
  if (m->AxisIndicies[i] < 1 || m->AxisIndicies[i] > 3) m->AxisIndicies[i] = cbRot[i]->currentIndex() + 1;
  SetModifiedControl(s);
  Placed();
  SetDataModification(true);
}

void TSingleSSForm::chkSceneImageClick() {
  TMBSSubsystem* m = Model();
  if (!m || fFilling || NewDataInit) return;
  // Visibility moves nothing, so unlike the placement handlers this one does not call Placed.
  m->SceneVisible = chkSceneImage->isChecked();
  SetModifiedControl(chkSceneImage);
  SetDataModification(true);
}

void TSingleSSForm::ApplyIdentifier(const std::string& Typed) {
  TMBSSubsystem* m = Model();
  if (!m) return;
  const std::string text = Trim(Typed);
  if (text == m->fObjectIdentifier) return;
  // The model decides what it stores. The field is read back below, and if it differs from the
  // typed text the user gets a message and the edit shows the stored identifier.
  m->SetObjectIdentifier(text);
  if (m->fObjectIdentifier != Typed) {
    AppMessageDlg(FormatOneString(GetResText(kSsMsgIdentTaken), Typed), mtError, mbOK);
    edSSIdent->setText(QStr(m->fObjectIdentifier));
  }
}

void TSingleSSForm::btnSeparateOpenClick() {
  TSubsystem* s = OwnerSubsystem();
  TQWMBSObject* owner = SsOwnerModel(fWizardForm);
  if (!s || !owner) return;
  CallService(inputforms::Services().ShowSubsystem, owner, s);
}

void TSingleSSForm::btnConvertClick() {
  TSubsystem* s = OwnerSubsystem();
  TMBSSubsystem* m = Model();
  if (!s || !m || s->fSubsType != ssMBSExternal) return;
  // Null when this form is not embedded in the list form; the conversion still takes place, only
  // the renewed display is left out.
  auto* list = dynamic_cast<TSubsystemsForm*>(OwnerForm);
  SetModifiedControl(btnConvert);
  // the loaded model becomes the included one (a new type would replace it
  // by an empty model); its text is written inline from now on
  s->fSubsType = ssMBSIncluded;
  m->ParentName.clear();
  edParentName->hide();
  lbParentName->hide();
  if (TQWMBSObject* owner = SsOwnerModel(fWizardForm)) {
    // The owner is told that its body list changed before the positions are computed from it.
    owner->OnBodyListChanged(false, true);
    owner->CalcSystemPosition(false);
  }
  SetDataModification(true);
  if (list) {
    // the element is shown again: its sub-form is built for the new type
    list->fData = nullptr;
    list->ReplaceCurrentData(s);
    list->MarkElementModified();
  }
}

void TSingleSSForm::ceSubsystemButtonClick() {
  if (!SubsNameList) return;
  delete ElemListForm;
  // popup returns at once, so the menu has to outlive this method. It stays until the next opening
  // or the destructor deletes it.
  ElemListForm = new QMenu(this);
  ElemListForm->setObjectName("ElemListForm");
  SsFillPicker(ElemListForm, *SubsNameList, FIdentSelectedSub);
  ElemListForm->setMinimumWidth(ceSubsystem->width());
  GuardedConnect(ElemListForm, &QMenu::triggered, this, [this](QAction* a) {
    auto* e = static_cast<TBasicElement*>(a->data().value<void*>());
    // A null pointer or an object that is no model gives null in the cast, and the choice is
    // ignored.
    if (auto* sub = dynamic_cast<TQWMBSObject*>(e)) SelectSubsystem(sub);
  });
  const QPoint at = ceSubsystem->mapToGlobal(QPoint(-2, ceSubsystem->height() - 2));
  ElemListForm->popup(at);
}

void TSingleSSForm::SelectSubsystem(TQWMBSObject* Sub) {
  TQWMBSObject* owner = SsOwnerModel(fWizardForm);
  if (!Sub) return;
  // Called first because it writes the short name into the edit, which the full name then
  // replaces.
  ShowIdentifiersOf(Sub);
  // The full name is relative to the owner model; without an owner the subsystem's own name has to
  // do.
  const std::string full = owner ? owner->GetObjectFullName(Sub, true) : Sub->GetName();
  ceSubsystem->setText(QStr(full));
  ceSubsystem->setToolTip(QStr(GetResText(kSsMsgSubsystem) + ": " + full));
}

void TSingleSSForm::IdentChanged() {
  TMBSSubsystem* m = Model();
  if (!m) return;
  // The subsystem is refreshed before the owner, which then works with values already brought up
  // to date.
  m->Refresh(true);
  if (TQWMBSObject* owner = SsOwnerModel(fWizardForm)) owner->Refresh(true);
  // the identifiers are no part of the placement's undo step
  SetProjectModified(true);
  if (fWizardForm) {
    fWizardForm->ObjectDataModified(true);
    fWizardForm->RepaintAnimation();
  }
}

// Sets one identifier of this subsystem by name. False means that nothing was changed, because
// there is no model, no list or no such name; after a success the wizard's own identifier window
// and the owner model are refreshed.
bool TSingleSSForm::Equate(const std::string& Name, double Value) {
  TMBSSubsystem* m = Model();
  if (!m || !m->IdentifierList || !m->IdentifierList->FindByName(Name)) return false;
  m->SetIdentValue(Name, true, Value);
  if (fWizardForm && fWizardForm->LIdentifierForm) fWizardForm->LIdentifierForm->RefreshValues();
  if (TQWMBSObject* owner = SsOwnerModel(fWizardForm)) owner->Refresh(true);
  SetProjectModified(true);
  if (fWizardForm) fWizardForm->ObjectDataModified(true);
  return true;
}

bool TSingleSSForm::EquateSelected(const std::string& Name, TIdentifier* Ident, double Value) {
  TQWMBSObject* owner = SsOwnerModel(fWizardForm);
  // The value goes to the matching identifiers throughout the owner model, so this subsystem needs
  // no identifier of that name. False means there is no owner or nothing was set.
  if (!owner || !SetSimilarIdentsValue(owner, Name, Ident, false, Value)) return false;
  owner->Refresh(true);
  SetProjectModified(true);
  if (fWizardForm) fWizardForm->ObjectDataModified(true);
  TMBSSubsystem* m = Model();
  // The wizard's identifier window is refreshed only if this subsystem has an identifier of that
  // name.
  if (m && m->IdentifierList && m->IdentifierList->FindByName(Name) && fWizardForm && fWizardForm->LIdentifierForm)
    fWizardForm->LIdentifierForm->RefreshValues();
  return true;
}

}  // namespace qw
