#include "input/forms/qw_wizard_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/data_list_form.h"
#include "input/forms/element_page_forms.h"
#include "input/forms/protocol_form.h"
#include "input/forms/wizard_panels.h"
#include "model/bodies/body.h"
#include "model/contacts/contact.h"
#include "model/custom_object.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/vector_force.h"
#include "model/forms/identifier_window.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "model/undo.h"

namespace qw {

namespace {

constexpr int32_t kKindCount = 14;  // kinds 0..13 have tabs of their own
constexpr int32_t kDeriverKind = 17;
constexpr int32_t kDeriverTab = 14;

// per kind: caption, category image, element image, draw type, prefix of new names
struct TTabKind {
  int32_t Caption;
  int32_t CategoryImage;
  InpAWindType Draw;
  const char* StdName;
};
constexpr TTabKind kKinds[kKindCount] = {
    {260, 119, awtObject, ""},      {699, 47, awtSubsystem, "sbs"}, {700, 48, awtGO, "GO"},
    {701, 133, awtBody, "Body"},    {702, 50, awtJoint, "Joint"},   {703, 51, awt2Bodies, "BFrc"},
    {1518, 158, awt2Bodies, "STrq"}, {704, 52, awt2Bodies, "LFrc"}, {705, 53, awt2Bodies, "CFrc"},
    {706, 54, awt2Bodies, "AFrc"},  {707, 55, awt2Bodies, "sbFrc"}, {708, 134, awtObject, ""},
    {709, 117, awtObject, ""},      {579, 10, awtObject, ""},
};

template <class T>
TBasicElementRef MakerOf() {
  return [](TQWCustomObject* model) -> std::unique_ptr<TBasicElement> { return std::make_unique<T>(model); };
}

// the text of a control for the undo menu: its hint and what it shows
std::string ControlText(QWidget* c) {
  std::string hint = c->toolTip().toStdString();
  for (char& ch : hint) {
    if (ch == '\n') ch = ',';
    if (ch == '\r') ch = ' ';
  }
  if (auto* combo = qobject_cast<QComboBox*>(c)) hint += " \"" + combo->currentText().toStdString() + "\"";
  if (auto* edit = qobject_cast<QLineEdit*>(c)) hint += " \"" + edit->text().toStdString() + "\"";
  if (auto* check = qobject_cast<QCheckBox*>(c)) hint += std::string(" \"") + (check->isChecked() ? "+" : "-") + "\"";
  return hint;
}

}  // namespace

TQWWizardForm::TQWWizardForm(QWidget* parent, TAnimationWindowClass AnimationWindow) : TWizardForm(parent) {
  setObjectName("QWWizardForm");
  // the captions of the kinds, in tab order
  TabList.clear();
  for (int32_t k = 0; k < kKindCount; ++k) TabList.push_back(GetResText(kKinds[k].Caption));
  AddExtraTabs();
  ObjectViewStyle.assign(TabList.size(), false);
  for (int32_t k : {2, 3, 4, 5, 6, 7, 8, 10, 11})
    if (TabIndexOfKind(k) >= 0 && TabIndexOfKind(k) < static_cast<int32_t>(ObjectViewStyle.size()))
      ObjectViewStyle[static_cast<size_t>(TabIndexOfKind(k))] = true;
  for (int32_t k = 1; k <= 10; ++k) ElementTabSet.insert(TabIndexOfKind(k));
  AnimationWindowRef = std::move(AnimationWindow);
  CreateShell();
  // the model wizard switches tabs through the tree only
  PanelForTabs->hide();

  // the identifier list of the model, dockable
  IdentifierDock = new QDockWidget(this);
  IdentifierDock->setObjectName("IdentifierDock");
  IdentifierDock->setWindowTitle(QString::fromStdString(GetResText(697)));
  LIdentifierForm = new TIdentifierForm(IdentifierDock);
  LIdentifierForm->setObjectName("LIdentifierForm");
  IdentifierDock->setWidget(LIdentifierForm);
  LIdentifierForm->OnDeleteIdentifier = [this](TIdentifier*) {
    if (fWizardProject) fWizardProject->SetModified(true);
  };
  LIdentifierForm->OnRenameIdentifier = [this](TIdentifier*) {
    if (fWizardProject) fWizardProject->SetModified(true);
  };
}

int32_t TQWWizardForm::TabIndexOfKind(int32_t Kind) const {
  if (Kind == kDeriverKind) return static_cast<int32_t>(TabList.size()) > kDeriverTab ? kDeriverTab : -1;
  return Kind >= 0 && Kind < kKindCount ? Kind : -1;
}

int32_t TQWWizardForm::KindOfTab(int32_t Tab) const { return Tab == kDeriverTab ? kDeriverKind : Tab; }

int32_t TQWWizardForm::TabByType(TElementType Type) {
  switch (Type) {
    case etBody: return 3;
    case etJoint: return 4;
    case etSubsystem: return 1;
    case etBFrc: return 5;
    case etLFrc: return 7;
    case etCFrc: return 8;
    case etAFrc: return 9;
    case etSFrc: return 10;
    case etGO: return 2;
    case etConnection: return 11;
    case etSTrq: return 6;
    default: return 0;
  }
}

TQWMBSObject* TQWWizardForm::Model() const { return dynamic_cast<TQWMBSObject*>(fWizardProject); }

void TQWWizardForm::FillTabTables() {
  TQWMBSObject* m = Model();
  if (!m) return;
  auto set = [this](int32_t kind, TFormClass form, TEditList list) {
    const int32_t tab = TabIndexOfKind(kind);
    if (tab < 0 || tab >= static_cast<int32_t>(FormReferenceList.size())) return;
    FormReferenceList[static_cast<size_t>(tab)] = std::move(form);
    ElementLists[static_cast<size_t>(tab)] = list;
  };
  // a list page for each kind whose own editor is still to come
  auto listPage = [](int32_t kind, TBasicElementRef maker, std::vector<TElementField> fields = {}) -> TFormClass {
    return [kind, maker, fields](TWizardForm* w) -> TDataForm* {
      auto* f = new TElementListForm(w, fields);
      f->StdName = kKinds[kind].StdName;
      f->DataClass = maker;
      f->DrawObjectType = kKinds[kind].Draw;
      return f;
    };
  };
  const std::vector<TElementField> bodyFields{
      {"m", "edMass", etConstant, [](TBasicElement* e) { return static_cast<TBody*>(e)->GetMassBody(); },
       [](TBasicElement* e, const std::string& t) { static_cast<TBody*>(e)->SetMassBody(t); }},
  };
  set(0, [](TWizardForm* w) -> TDataForm* { return new TObjectPageForm(w); }, {});
  set(1, listPage(1, nullptr), TEditList::Of(m->SubsList));
  set(2, listPage(2, nullptr), TEditList::Of(m->GOList));
  set(3, listPage(3, MakerOf<TBody>(), bodyFields), TEditList::Of(m->BodyList));
  set(4, listPage(4, MakerOf<TJoint>()), TEditList::Of(m->JointList));
  set(5, listPage(5, MakerOf<TBFrc>()), TEditList::Of(m->BFrcList));
  set(6, listPage(6, MakerOf<TSTrq>()), TEditList::Of(m->STrqList));
  set(7, listPage(7, MakerOf<TLFrc>()), TEditList::Of(m->LFrcList));
  set(8, listPage(8, nullptr), TEditList::Of(m->CFrcList));
  set(9, listPage(9, MakerOf<TAFrc>()), TEditList::Of(m->AFrcList));
  set(10, listPage(10, nullptr), TEditList::Of(m->SFrcList));
  // connections and coordinates have no editors yet: their tabs fall back to tab 0
  set(13, [](TWizardForm* w) -> TDataForm* { return new TProtocolForm(w); }, {});
}

void TQWWizardForm::SetWizardProject(TQWCustomObject* Obj) {
  TWizardForm::SetWizardProject(Obj);
  if (!Obj) return;
  if (LIdentifierForm && Obj->IdentifierList) LIdentifierForm->SetIdentifierList(Obj->IdentifierList.get());
  FillTabTables();
  ReplaceAllData();
  FillDockL();
  fWActiveTab = -1;
  SetActiveTab(0);
  ObjectDataModified(false);
  Obj->Refresh();
}

void TQWWizardForm::SetObjectName(const std::string& Name) {
  TWizardForm::SetObjectName(Name);
  const int32_t tab0 = TabIndexOfKind(0);
  if (tab0 >= 0 && tab0 < static_cast<int32_t>(DataFormSet.size()))
    if (TDataForm* f = DataFormSet[static_cast<size_t>(tab0)]) f->RefreshData();
}

void TQWWizardForm::SetActiveTab(int32_t Tab) {
  if (Tab == fWActiveTab) return;
  TWizardForm::SetActiveTab(Tab);
  const int32_t kind = KindOfTab(fWActiveTab);
  if (kind == 0)
    if (TDataForm* f = ActiveForm(); f && !f->fData) f->ReplaceCurrentData(fWizardProject);
  if (kind == 13) {
    TQWMBSObject* m = Model();
    auto* form = dynamic_cast<TProtocolForm*>(ActiveForm());
    if (m && form) {
      // the check of the model, listed with the report
      m->CalcSystemPosition(false);
      Errors.clear();
      m->Verify(Errors, m->GetName(), nullptr);
      BuildObjectProtocol(m, form, &Errors);
    }
  }
}

void TQWWizardForm::SetDrawObjectType() {
  TDataForm* f = ActiveForm();
  const int32_t kind = KindOfTab(fWActiveTab);
  if (!f || kind < 0 || kind >= kKindCount) return;
  f->DrawObjectType = kKinds[kind].Draw;
  auto* l = dynamic_cast<TDataListForm*>(f);
  if (!l) return;
  TQWMBSObject* m = Model();
  auto bodies = [m](TBasicElement*) {
    if (m) m->OnBodyListChanged(false, true);
  };
  auto joints = [m](TBasicElement*) {
    if (m) m->OnJointListChanged(false, true);
  };
  l->fOnStartDeleting = [this](TBasicElement* e) { StartElementDeleting(e); };
  if (kind == 1) l->fOnDeleteElement = bodies;
  if (kind == 3) l->fOnAddElement = l->fOnDeleteElement = bodies;
  if (kind == 4) l->fOnAddElement = l->fOnDeleteElement = joints;
}

int32_t TQWWizardForm::GetImageIndex(int32_t Tab, int32_t Index) {
  if (Tab < 0) return 120;
  const int32_t kind = KindOfTab(Tab);
  if (kind == kDeriverKind) return 122;
  if (kind < 0 || kind >= kKindCount) return 0;
  if (Index < 0 || kind == 0 || kind == 2 || kind == 9 || kind >= 11) return kKinds[kind].CategoryImage;
  TBasicElement* e = Tab < static_cast<int32_t>(ElementLists.size()) ? ElementLists[static_cast<size_t>(Tab)].Item(Index)
                                                                    : nullptr;
  if (kind == 3) {
    auto* b = dynamic_cast<TBody*>(e);
    if (!b) return 0;
    if (!b->BodyVisible) return 142;
    return b->Wired ? 143 : 114;
  }
  if (kind == 7) {
    auto* f = dynamic_cast<TBiLinkElement*>(e);
    return f && f->fElementType >= 1 ? 51 : 52;
  }
  return kKinds[kind].CategoryImage;
}

void TQWWizardForm::StartElementDeleting(TBasicElement* Element) {
  TQWMBSObject* m = Model();
  if (!m || !Element) return;
  if (auto* b = dynamic_cast<TBody*>(Element)) m->StartBodyDeleting(b, true);
  if (auto* g = dynamic_cast<TCustomGraphicObject*>(Element)) m->StartGODeleting(g);
}

void TQWWizardForm::ShowActiveElement(TBasicElement* Element) {
  if (!Element) return;
  if (Element->fElOwner && Element->fElOwner != fWizardProject) {
    // an element of a subsystem's model: its subsystem entry
    for (int32_t i = 0; i < fWizardProject->SubsList.Count(); ++i)
      if (fWizardProject->SubsList[i] && fWizardProject->SubsList[i]->SubsystemModel() == Element->fElOwner) {
        TWizardForm::ShowActiveElement(fWizardProject->SubsList[i]);
        return;
      }
  }
  TWizardForm::ShowActiveElement(Element);
}

void TQWWizardForm::ObjectDataModified(bool Modified) {
  TWizardForm::ObjectDataModified(Modified);
  if (TDataListForm* l = ActiveListForm()) l->MBSDescriptionEvent();
}

void TQWWizardForm::RefreshTree() { TWizardForm::RefreshTree(); }

bool TQWWizardForm::FormClose() {
  // a pending edit in another field is committed first
  if (TDataListForm* l = ActiveListForm(); l && l->edName->isVisible()) l->edName->setFocus();
  if (!TWizardForm::FormClose()) return false;
  BeforeCloseProject();
  return true;
}

void TQWWizardForm::RefreshElement(TBasicElement* Element) {
  if (!Element) {
    SetActiveTab(0);
    return;
  }
  const int32_t tab = TabOfElement(Element);
  if (tab < 0) return;
  const int32_t index = ElementLists[static_cast<size_t>(tab)].IndexOf(Element);
  const bool tabChanged = tab != fWActiveTab;
  if (tabChanged) {
    ElementLists[static_cast<size_t>(tab)].SetTag(index);
    bool old = ExplorerMode;
    ExplorerMode = true;
    SetActiveTab(tab);
    ExplorerMode = old;
  }
  if (TDataListForm* l = ActiveListForm()) {
    if (l->fData != Element) {
      l->SetActiveData(index);
    } else if (!tabChanged) {
      l->fData = nullptr;
      l->ReplaceCurrentData(Element);
    }
  }
  SetSelectedNodeQuiet(tab, index);
  RepaintAnimation();
}

int32_t TQWWizardForm::TabOfElement(const TBasicElement* Element) const {
  if (!Element) return -1;
  const int32_t byType = TabIndexOfKind(TabByType(Element->BasicElementType));
  if (byType > 0 && ElementLists[static_cast<size_t>(byType)].IndexOf(Element) >= 0) return byType;
  for (size_t k = 0; k < ElementLists.size(); ++k)
    if (ElementLists[k].IndexOf(Element) >= 0) return static_cast<int32_t>(k);
  return -1;
}

// ---------------------------------------------------------------- undo records

void TQWWizardForm::AddModifyEvent(TModifyEvent Kind, TBasicElement* Element, QWidget* Control) {
  TQWCustomObject* m = fWizardProject;
  if (!m || m->UnDoProcess || !Element) return;
  // a new edit discards what could be redone
  if (m->fUnDoPtr) {
    const int32_t from = m->UndoList.IndexOf(m->fUnDoPtr);
    if (from >= 0)
      while (m->UndoList.Count() > from) m->UndoList.Delete(m->UndoList.Count() - 1);
  }
  TModifyControl control;
  if (Control) {
    control.Name = Control->objectName().toStdString();
    control.ParentName = Control->parentWidget() ? Control->parentWidget()->objectName().toStdString() : "";
  }
  auto record = std::make_unique<TModifyItem>(Kind, Control ? &control : nullptr, Element);
  TModifyItem* r = record.get();
  m->UndoList.Add(std::move(record));
  m->SetUnDoPtr(nullptr);
  if (!Control) return;
  r->cHint = ControlText(Control);
  // the page of a tab widget or the cell of a grid locates the edit
  for (QWidget* p = Control->parentWidget(); p; p = p->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
      r->DataArray = {tabs->currentIndex()};
      break;
    }
  if (auto* grid = qobject_cast<QTableWidget*>(Control)) {
    r->DataArray = {grid->currentRow(), grid->currentColumn()};
    if (QTableWidgetItem* cell = grid->currentItem())
      r->cHint += "[" + IntToStr(grid->currentRow()) + "," + IntToStr(grid->currentColumn()) + "]= \"" +
                  cell->text().toStdString() + "\"";
  }
}

void TQWWizardForm::MakeUnDo(int32_t Count, bool Undo) {
  TQWMBSObject* m = Model();
  if (!m || m->UndoList.Count() == 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TRestore {
    TQWMBSObject* m;
    ~TRestore() {
      m->UnDoProcess = false;
      QApplication::restoreOverrideCursor();
    }
  } restore{m};
  m->SetModified(true);
  m->UnDoProcess = true;
  int32_t index = m->UndoList.IndexOf(m->fUnDoPtr);
  if (index < 0) {
    index = m->UndoList.Count() - 1;
    // the pointer at the end: the last record is the one to undo
    if (!Undo) return;
    m->PreviousUnDoOperation = 0;
  }
  m->CurrentUnDoIndex(Undo, index);
  bool lists = false;
  for (int32_t step = 0; step < Count; ++step) {
    TModifyItem* r = m->UndoList.GetItem(index);
    if (!r) break;
    m->fUnDoPtr = r;
    ApplyRecord(r, Undo, false);
    lists = lists || r->ModifyEvent == meList;
    if (Undo) {
      m->PreviousUnDoOperation = -1;
      --index;
    } else {
      if (index == m->UndoList.Count() - 1)
        m->SetUnDoPtr(nullptr);
      else
        m->PreviousUnDoOperation = 1;
      ++index;
    }
  }
  if (lists) {
    m->OnBodyListChanged(false, true);
    m->CalcSSPosition();
    m->RecalcConnection();
    // joint coordinates put back (a body drag): the bodies follow them
    m->CalcSystemPosition(false);
  }
  ObjectDataModified(true);
  RepaintAnimation();
}

void TQWWizardForm::ApplyRecord(TModifyItem* Record, bool Undo, bool Nested) {
  switch (Record->ModifyEvent) {
    case meAdd:
      if (Undo)
        UnDoRemoveElement(Record->OldElement);
      else
        UnDoRestoreElement(Record->OldElement, -1, Record->DataArray, !Nested);
      break;
    case meDelete:
      if (Undo)
        UnDoRestoreElement(Record->OldElement, Record->OldIndex, Record->DataArray, !Nested);
      else
        UnDoRemoveElement(Record->OldElement);
      break;
    case meElement: UnDoSwapElement(Record); break;
    case meList:
      if (Record->MList) {
        const int32_t n = Record->MList->Count();
        for (int32_t i = 0; i < n; ++i) {
          TModifyItem* sub = Record->MList->GetItem(Undo ? n - 1 - i : i);
          if (sub) ApplyRecord(sub, Undo, true);
        }
      }
      break;
    default: break;  // identifier and subsystem records are replayed by their windows
  }
}

void TQWWizardForm::UnDoRestoreElement(TBasicElement* Element, int32_t Index, const std::vector<int32_t>& Codes,
                                       bool Select) {
  TQWMBSObject* m = Model();
  if (!m || !Element) return;
  const int32_t tab = TabIndexOfKind(TabByType(Element->BasicElementType));
  if (tab < 0 || tab >= static_cast<int32_t>(ElementLists.size())) return;
  TEditList& list = ElementLists[static_cast<size_t>(tab)];
  if (list.IndexOf(Element) >= 0) return;
  std::unique_ptr<TBasicElement> owned(Element);
  const int32_t at = Index < 0 || Index >= list.Count() ? list.Count() : Index;
  if (!list.Insert(at, owned)) {
    (void)owned.release();  // the record keeps it
    return;
  }
  if (auto* b = dynamic_cast<TBody*>(Element)) m->RestoreBodyConnectionByHandles(b, Codes);
  if (auto* e = dynamic_cast<TBiLinkElement*>(Element)) m->CorrectBiLinkElement(m, e);
  if (Element->BasicElementType == etBody || Element->BasicElementType == etJoint ||
      Element->BasicElementType == etSubsystem)
    m->OnBodyListChanged(false, true);
  // the tree and the form
  InsertQWNode(tab, at, Select, Element->GetName());
  list.SetTag(at);
  if (tab == fWActiveTab) {
    if (TDataListForm* l = ActiveListForm()) l->ReplaceData(list);
  } else if (Select) {
    SetActiveTab(tab);
  }
}

void TQWWizardForm::UnDoRemoveElement(TBasicElement* Element) {
  TQWMBSObject* m = Model();
  if (!m || !Element) return;
  const int32_t tab = TabOfElement(Element);
  if (tab < 0) return;
  TEditList& list = ElementLists[static_cast<size_t>(tab)];
  const int32_t index = list.IndexOf(Element);
  TDataListForm* l = tab == fWActiveTab ? ActiveListForm() : nullptr;
  if (l && l->fData == Element) l->ReplaceCurrentData(nullptr);
  StartElementDeleting(Element);
  // out of the list without being freed: the record holds it
  (void)list.Extract(Element).release();
  RemoveNode(tab, index);
  if (Element->BasicElementType == etBody || Element->BasicElementType == etJoint) m->OnBodyListChanged(false, true);
  m->RecalcConnection();
  if (index <= list.GetTag()) list.SetTag(std::min(index, list.Count() - 1));
  if (l) l->ReplaceData(list);
}

void TQWWizardForm::UnDoSwapElement(TModifyItem* Record) {
  TQWMBSObject* m = Model();
  TBasicElement* copy = Record->OldElement;
  if (!m || !copy) return;
  // the live element: the one of the copy's handle in the list of its kind
  TBasicElement* live = nullptr;
  int32_t tab = TabIndexOfKind(TabByType(copy->BasicElementType));
  for (size_t k = 0; k < ElementLists.size() && !live; ++k) {
    const TEditList& list = ElementLists[k];
    for (int32_t i = 0; i < list.Count() && !live; ++i)
      if (list.Item(i) && list.Item(i)->fHandle == copy->fHandle) {
        live = list.Item(i);
        tab = static_cast<int32_t>(k);
      }
  }
  if (!live) return;
  // the record afterwards holds the state to go back to
  std::unique_ptr<TBasicElement> now = MakeElementCopy(live, live->fElOwner);
  if (!now) return;
  live->ElAssign(copy, true);
  copy->ElAssign(now.get(), true);
  if (auto* e = dynamic_cast<TBiLinkElement*>(live)) m->CorrectBiLinkElement(m, e);
  SetNodeName(tab, ElementLists[static_cast<size_t>(tab)].IndexOf(live), live->GetName());
  RefreshElement(live);
  // the edited control has the focus again
  if (TDataForm* f = ActiveForm())
    if (QWidget* c = f->GetControlByName(Record->ControlName, Record->ControlParentName)) f->SetDataActiveControl(c);
}

}  // namespace qw
