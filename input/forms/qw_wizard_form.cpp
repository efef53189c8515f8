#include "input/forms/qw_wizard_form.h"

#include "input/forms/body_editor.h"
#include "foundation/forms/qw_controls.h"
#include "input/forms/scroll_bar_pictures.h"
#include "input/forms/connection_editor.h"
#include "input/forms/contact_editors.h"
#include "input/forms/coordinates_form.h"
#include "input/forms/force_editors.h"
#include "input/forms/linear_force_editor.h"
#include "input/forms/scalar_torque_editor.h"
#include "input/forms/sfrc_editors.h"
#include "input/forms/subsystem_editors.h"
#include "input/forms/joint_editor.h"
#include "input/forms/object_parameters_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QVBoxLayout>
#include <QDockWidget>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "foundation/forms/event_guard.h"
#include "foundation/forms/qw_edit.h"
#include "modeltext/error_code_messages.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/data_list_form.h"
#include "input/forms/element_page_forms.h"
#include "input/forms/graphic_editors.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/protocol_form.h"
#include "input/forms/two_body_form.h"
#include "input/forms/window_list.h"
#include "input/forms/wizard_panels.h"
#include "model/bodies/body.h"
#include "model/contacts/contact.h"
#include "model/custom_object.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/sfrc_element.h"
#include "model/services.h"
#include "input/forms/component_drag.h"
#include "model/forces/vector_force.h"
#include "model/element_catalogue.h"
#include "model/forms/identifier_dialogs.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "input/forms/form_util.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "model/undo.h"

namespace qw {

namespace {

constexpr int32_t kKindCount = 14;  // kinds 0..13 have tabs of their own
constexpr int32_t kMsgAddTo = 1291;
constexpr int32_t kMsgNewBody = 1310;
constexpr int32_t kMsgShowAllBodies = 1407;
constexpr int32_t kMsgMenuBodyVisible = 1393;
constexpr int32_t kMsgMenuBodyWired = 1406;
constexpr int32_t kMsgInsert = 1161;
constexpr int32_t kMsgWriteBackSubsystem = 654;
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

// the category of the elements of a tab kind that link two bodies; etNoType for the others
TElementType LinkCategory(int32_t Kind) {
  switch (Kind) {
    case 4: return etJoint;
    case 5: return etBFrc;
    case 6: return etSTrq;
    case 7: return etLFrc;
    case 8: return etCFrc;
    case 9: return etAFrc;
    case 10: return etSFrc;
    default: return etNoType;
  }
}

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

// the body's node: by its look and by the joint that places it
int32_t BodyImage(const TBody* b) {
  if (!b) return 0;
  const int32_t look = !b->BodyVisible ? 0 : b->Wired ? 1 : 2;
  static constexpr int32_t kNoJoint[3] = {142, 143, 114};
  static constexpr int32_t kFixed[3] = {172, 171, 170};
  static constexpr int32_t kFree[3] = {175, 174, 173};
  const auto* j = dynamic_cast<const TJoint*>(b->BodyJoint.get());
  if (j && j->GetCoordNumber(true) == 0) return kFixed[look];
  if (j && j->GetCoordNumber(true) == 6 && !j->fCutJoint) return kFree[look];
  return kNoJoint[look];
}

// the joint's node: by its kind, its transformations and whether it is cut
int32_t JointImage(const TJoint* j) {
  if (!j) return 0;
  const bool cut = j->fCutJoint;
  const int32_t t = j->fElementType;
  if (t == jkRod) return 61;
  if (t == jkFict) return cut ? 138 : 60;
  if (t == jkMate) {
    const auto* mate = dynamic_cast<const TMateJoint*>(j->JointData.get());
    switch (mate ? mate->GetMateType() : -1) {
      case 0: return 128;
      case 1: return 132;
      case 3: return 129;
      case 5: return 130;
      case 6: return 131;
      default: return 0;
    }
  }
  if (j->IsCardanJoint()) return cut ? 124 : 135;
  if (j->IsRotationalJoint()) return cut ? 123 : 56;
  if (j->IsPrismaticJoint()) return cut ? 137 : 57;
  if (t == jkConVel) return 153;
  if (t >= 0 && t <= 3) {
    int32_t moving = 0;
    if (TGeneralizedJoint* g = j->GeneralData())
      for (TET* et : g->ETList)
        if (et && et->GetEnabled() && et->GetETType() != 0 && et->GetETType() != 5) ++moving;
    if (moving >= 2) return j->CanRemoveJoint() ? 127 : cut ? 125 : 113;
    return 116;
  }
  return 0;
}


// a subsystem entry or a force by its sub-kind: the image of entry s of the
// kind's type list (s the two-body element's kind, the entry's subsystem
// type); an s outside the list has image 0
int32_t SubKindImage(int32_t Kind, const TBasicElement* e) {
  static constexpr TElementType kTypes[] = {etNoType, etSubsystem, etNoType, etNoType, etNoType, etBFrc,
                                            etSTrq,   etNoType,    etCFrc,   etNoType, etSFrc};
  int32_t s = -1;
  if (const auto* sub = dynamic_cast<const TSubsystem*>(e))
    s = sub->fSubsType;
  else if (const auto* f = dynamic_cast<const TBiLinkElement*>(e))
    s = f->fElementType;
  const std::vector<TElementKindEntry>& list = ElementKindCatalogue(kTypes[Kind]);
  return s >= 0 && s < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(s)].Code : 0;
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
  // the list's scroll bars keep their pictures: a run greys the list and
  // its end brings it back without the style drawing the bars each time
  TScrollBarPictures::Keep(LIdentifierForm->StringGrid->horizontalScrollBar());
  TScrollBarPictures::Keep(LIdentifierForm->StringGrid->verticalScrollBar());
  // the list's panel fills its own ground: greyed or back, it is drawn
  // without the dock behind it
  LIdentifierForm->ParentPanel->setAutoFillBackground(true);
  LIdentifierForm->ONStayOnTop = [this](TIdentifierForm*) { IdentifiersOnTop(); };
  LIdentifierForm->btnSeparateWindow->setVisible(true);
  // the users of the selected identifier; the identifiers nothing uses
  GuardedConnect(LIdentifierForm->miShowIdentElements, &QAction::triggered, this, [this] {
    if (TIdentifier* id = LIdentifierForm->SelectedIdentifier()) ShowIdentInfo(id->Name);
  });
  GuardedConnect(LIdentifierForm->miUnUsedIdents, &QAction::triggered, this, [this] { ShowUnusedIdents(); });
  // the model records these as undo steps (its identifier scan)
  LIdentifierForm->OnDeleteIdentifier = [this](TIdentifier*) {
    if (fWizardProject) fWizardProject->SetModified(true);
    ElementUsesChanged();
  };
  LIdentifierForm->OnRenameIdentifier = [this](TIdentifier*) {
    if (fWizardProject) fWizardProject->SetModified(true);
    ElementUsesChanged();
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
  set(0, [](TWizardForm* w) -> TDataForm* { return new TMBSObjParamForm(w); }, {});
  set(1,
      [](TWizardForm* w) -> TDataForm* {
        auto* f = new TSubsystemsForm(w);
        f->DrawObjectType = kKinds[1].Draw;
        return f;
      },
      TEditList::Of(m->SubsList));
  set(2, [](TWizardForm* w) -> TDataForm* {
        auto* f = new TGOForm(w);
        f->DrawObjectType = kKinds[2].Draw;
        return f;
      }, TEditList::Of(m->GOList));
  set(3, [](TWizardForm* w) -> TDataForm* { return new TBodyForm(w); }, TEditList::Of(m->BodyList));
  set(4,
      [](TWizardForm* w) -> TDataForm* {
        auto* f = new TJointForm(w);
        f->DataClass = MakerOf<TJoint>();
        f->DrawObjectType = kKinds[4].Draw;
        return f;
      },
      TEditList::Of(m->JointList));
  set(5,
      [](TWizardForm* w) -> TDataForm* {
        auto* f = new TBFrcForm(w);
        f->DataClass = MakerOf<TBFrc>();
        f->DrawObjectType = kKinds[5].Draw;
        return f;
      },
      TEditList::Of(m->BFrcList));
  set(6,
      [](TWizardForm* w) -> TDataForm* {
        auto* f = new TsTrqForm(w);
        f->DrawObjectType = kKinds[6].Draw;
        return f;
      },
      TEditList::Of(m->STrqList));
  set(7,
      [](TWizardForm* w) -> TDataForm* {
        auto* f = new TLFrcForm(w);
        f->DrawObjectType = kKinds[7].Draw;
        return f;
      },
      TEditList::Of(m->LFrcList));
  set(8,
      [](TWizardForm* w) -> TDataForm* {
        auto* f = new TCFrcForm(w);
        f->DataClass = MakerOf<TContFrc>();
        f->DrawObjectType = kKinds[8].Draw;
        return f;
      },
      TEditList::Of(m->CFrcList));
  set(9,
      [](TWizardForm* w) -> TDataForm* {
        auto* f = new TAFrcForm(w);
        f->DataClass = MakerOf<TAFrc>();
        f->DrawObjectType = kKinds[9].Draw;
        return f;
      },
      TEditList::Of(m->AFrcList));
  set(10,
      [](TWizardForm* w) -> TDataForm* {
        auto* f = new TsFrcForm(w);
        f->DrawObjectType = kKinds[10].Draw;
        return f;
      },
      TEditList::Of(m->SFrcList));
  set(11, [](TWizardForm* w) -> TDataForm* { return new TConnectionForm(w); }, {});
  set(12, [](TWizardForm* w) -> TDataForm* { return new TCoordForm(w); }, {});
  set(13, [](TWizardForm* w) -> TDataForm* { return new TProtocolForm(w); }, {});
}

void TQWWizardForm::SetWizardProject(TQWCustomObject* Obj) {
  TWizardForm::SetWizardProject(Obj);
  if (!Obj) return;
  // the view tells the wizard about each drag step and the drag's end
  if (TInpAnimationWindow* view = InputWindow()) {
    view->OnBodyMove = [this](TBody* Body) { OnBodyMove(Body); };
    view->OnBodyDragEnd = [this](TBody* Body, const TVector3&) { OnBodyDragEnd(Body); };
    view->OnGEMove = [this](TGraphicElement* Element) { OnGEMove(Element); };
  }
  // a body dragged in the view leaves its chain's joints at the coordinates
  // of each drag step; without a handler the model puts them back
  if (auto* m = dynamic_cast<TQWMBSObject*>(Obj); m && !m->fOnDragCoordinatesCompute)
    m->fOnDragCoordinatesCompute = [](TQWMBSObject*) {};
  ChangeSubsList();
  FillTabTables();
  ReplaceAllData();
  FillDockL();
  // the view follows the model's scene size, from now on
  if (auto* m = dynamic_cast<TQWMBSObject*>(Obj)) {
    m->FOnSizeChanged = [this](double Size) { ObjectSizeChanged(Size); };
    ObjectSizeChanged(m->fObjectSize);
  }
  fWActiveTab = -1;
  SetActiveTab(0);
  ObjectDataModified(false);
  Obj->InpAWindow = InputWindow();
  Obj->Refresh();
}

void TQWWizardForm::ChangeSubsList() {
  if (!LIdentifierForm || !fWizardProject || !fWizardProject->IdentifierList) return;
  LIdentifierForm->SetIdentifierList(fWizardProject->IdentifierList.get());
  if (fWizardProject->SubsList.Count() > 0)
    LIdentifierForm->onAddIdentList = [this](TIdentifierForm*) { GetIdentifierFromSubsystem(); };
  else
    LIdentifierForm->onAddIdentList = nullptr;
  LIdentifierForm->UpdateMenuItems();
}

void TQWWizardForm::GetIdentifierFromSubsystem() {
  TQWCustomObject* m = fWizardProject;
  if (!m || IdentListForm) return;
  // the root, then a branch per subsystem of multibody dynamics with its identifiers
  QDialog picker(this);
  picker.setObjectName("IdentListForm");
  picker.setWindowTitle(QString::fromStdString(GetResText(697)));
  auto* tree = new QTreeWidget(&picker);
  tree->setObjectName("ElementTree");
  tree->setHeaderHidden(true);
  (new QVBoxLayout(&picker))->addWidget(tree);
  auto* root = new QTreeWidgetItem(tree, {QString::fromStdString(GetResText(697))});
  for (int32_t i = 0; i < m->SubsList.Count(); ++i) {
    TBasicElement* entry = m->SubsList[i];
    auto* sm = entry ? dynamic_cast<TQWMBSObject*>(entry->SubsystemModel()) : nullptr;
    if (!sm || !sm->IdentifierList) continue;
    auto* branch = new QTreeWidgetItem(root, {QString::fromStdString(entry->GetName())});
    for (int32_t k = 0; k < sm->IdentifierList->Count(); ++k)
      if (TIdentifier* id = sm->IdentifierList->GetItem(k)) {
        auto* item = new QTreeWidgetItem(branch, {QString::fromStdString(id->Name)});
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(id)));
      }
  }
  tree->expandAll();
  GuardedConnect(tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    if (auto* id = static_cast<TIdentifier*>(item->data(0, Qt::UserRole).value<void*>())) SelectIdentifier(id);
  });
  picker.resize(300, 400);
  picker.move(QCursor::pos());
  IdentListForm = &picker;
  picker.exec();
  IdentListForm = nullptr;
}

void TQWWizardForm::SelectIdentifier(TIdentifier* Ident) {
  TQWCustomObject* m = fWizardProject;
  if (!m || !Ident || !m->IdentifierList) return;
  TIdentifierList* list = m->IdentifierList.get();
  // a name the model has already stays as it is
  if (list->FindByName(Ident->Name)) return;
  auto copy = std::make_unique<TIdentifier>(list);
  copy->Assign(*Ident);
  list->Identifiers.Add(std::move(copy));
  list->RefreshNumeric();
  m->SetModified(true);
  ObjectDataModified(true);
  if (LIdentifierForm) LIdentifierForm->Init();
}

void TQWWizardForm::ObjectSizeChanged(double Size) {
  if (auto* view = dynamic_cast<TAnimationWindow*>(AllAnimationWindow); view && Size > 0) {
    view->SetCharactSize(Size);
    RepaintAnimation();
  }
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
  // whole model or current element, as the tab wants it
  if (TInpAnimationWindow* view = InputWindow()) {
    bool single = !view->fDrawFull;
    if (view->FCompDragMode) {
      // a component is dropped on an image, anywhere else on the model
      single = kind == 2;
    } else if (fWActiveTab >= 0 && fWActiveTab < static_cast<int32_t>(ObjectViewStyle.size())) {
      // the whole view stays while a body can be dragged in it
      if (!(view->fDrawFull && view->fMouseDragBodyMode)) single = ObjectViewStyle[static_cast<size_t>(fWActiveTab)];
    }
    if (single == view->fDrawFull) view->btnFull_SingleClick();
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
  if (kind == 3) return BodyImage(dynamic_cast<TBody*>(e));
  if (kind == 4) return JointImage(dynamic_cast<TJoint*>(e));
  if (kind == 7) {
    auto* f = dynamic_cast<TBiLinkElement*>(e);
    return f && f->fElementType >= 1 ? 51 : 52;
  }
  if (kind == 1 || kind == 5 || kind == 6 || kind == 8 || kind == 10) return SubKindImage(kind, e);
  return kKinds[kind].CategoryImage;
}

void TQWWizardForm::StartElementDeleting(TBasicElement* Element) {
  TQWMBSObject* m = Model();
  if (!m || !Element) return;
  if (auto* b = dynamic_cast<TBody*>(Element)) m->StartBodyDeleting(b, true);
  if (auto* g = dynamic_cast<TCustomGraphicObject*>(Element)) m->StartGODeleting(g);
}

void TQWWizardForm::ShowActiveElement(TBasicElement* Element) {
  if (!Element || !fWizardProject) return;
  if (Element->fElOwner && Element->fElOwner != fWizardProject) {
    // an element of a subsystem's model: its subsystem entry, also when the
    // model is a subsystem of one of the entries
    const TQWCustomObject* owner = Element->fElOwner;
    for (int32_t i = 0; i < fWizardProject->SubsList.Count(); ++i) {
      TBasicElement* entry = fWizardProject->SubsList[i];
      TQWCustomObject* sm = entry ? entry->SubsystemModel() : nullptr;
      if (!sm) continue;
      bool found = sm == owner;
      for (int32_t k = 0; k < sm->SubsList.Count() && !found; ++k)
        found = sm->SubsList[k] && sm->SubsList[k]->SubsystemModel() == owner;
      if (found) {
        TWizardForm::ShowActiveElement(entry);
        return;
      }
    }
  }
  // a user variable or a curve belongs to the model's own page
  if (Element->BasicElementType == etVariable || Element->BasicElementType == etCurve) {
    SetActiveTab(0);
    return;
  }
  TWizardForm::ShowActiveElement(Element);
}

void TQWWizardForm::ObjectDataModified(bool Modified) {
  TWizardForm::ObjectDataModified(Modified);
  if (TDataListForm* l = ActiveListForm()) l->MBSDescriptionEvent();
}

void TQWWizardForm::RefreshTree() {
  TWizardForm::RefreshTree();
  // the images of joints depend on each other through cut joints
  const int32_t joints = TabIndexOfKind(4);
  if (joints >= 0) ModifyIcon(-1, joints);
}

bool TQWWizardForm::ModifyIcon(int32_t Index, int32_t Tab) {
  const int32_t tab = Tab < 0 ? fWActiveTab : Tab;
  if (KindOfTab(tab) != 4) return TWizardForm::ModifyIcon(Index, tab);
  bool changed = false;
  for (int32_t i = 0; i < ElementLists[static_cast<size_t>(tab)].Count(); ++i)
    changed = TWizardForm::ModifyIcon(i, tab) || changed;
  return changed;
}

bool TQWWizardForm::FormClose() {
  // a pending edit in another field is committed first
  if (TDataListForm* l = ActiveListForm(); l && l->edName->isVisible()) l->edName->setFocus();
  if (!ParentObject) {
    if (!TWizardForm::FormClose()) return false;
    BeforeCloseProject();
    return true;
  }
  // the window of a subsystem's model: the changes may go back into the parent
  QuitProcess = true;
  if (fonDeleteWizard) fonDeleteWizard(this);
  // the parent is found through its open window (a closed one's model may be gone)
  TQWWizardForm* parentWindow = nullptr;
  for (QWidget* w : TWindowRegistry::Instance().Windows())
    if (auto* z = qobject_cast<TQWWizardForm*>(w); z && z != this && z->fWizardProject == ParentObject) parentWindow = z;
  auto* parent = parentWindow ? dynamic_cast<TQWMBSObject*>(ParentObject) : nullptr;
  TQWCustomObject* edited = fWizardProject;
  if (parent && edited && fEditedModel && (edited->fModified || edited->FWasModified)) {
    TSubsystem* entry = nullptr;
    int32_t index = -1;
    for (int32_t i = 0; i < parent->SubsList.Count() && !entry; ++i)
      if (auto* e = dynamic_cast<TSubsystem*>(parent->SubsList[i]); e && e->fSubSystem.get() == AncestorObject) {
        entry = e;
        index = i;
      }
    bool back = entry && CloseKey == 1;
    if (entry && CloseKey == -1)
      back = AppMessageDlg(FormatTwoStrings(GetResText(kMsgWriteBackSubsystem), edited->GetName(), parent->GetName()),
                           mtConfirmation, mbYes | mbNo) == mrYes;
    if (back) WriteBackSubsystem(parent, entry, index);
  }
  // the parent's window comes back
  if (parentWindow) parentWindow->SetFormEnabled(true);
  CloseActiveForm();
  FormClosed = true;
  BeforeCloseProject();
  return true;
}

void TQWWizardForm::SetSubsystemProject(TQWMBSObject* Parent, TSubsystem* Entry) {
  TMBSSubsystem* ancestor = Entry ? Entry->GetMBSModel() : nullptr;
  if (!Parent || !ancestor) return;
  // a copy with the handles of the original, so that the parent's links find it again
  auto copy = std::make_unique<TMBSSubsystem>(nullptr);
  copy->ElAssign(ancestor, true);
  // edited on its own: no owner until it goes back, and what the copy
  // through the text would change stays as the original has it
  copy->SetElOwner(nullptr);
  copy->fObjectIdentifier = ancestor->fObjectIdentifier;
  copy->EquationLanguage = ancestor->EquationLanguage;
  copy->IsMainObject = false;
  copy->SetModified(false);
  copy->FWasModified = false;
  ParentObject = Parent;
  AncestorObject = ancestor;
  fEditedModel = std::move(copy);
  SetWizardProject(fEditedModel.get());
}

void TQWWizardForm::WriteBackSubsystem(TQWMBSObject* Parent, TSubsystem* Entry, int32_t Index) {
  std::unique_ptr<TQWCustomObject> edited = std::move(fEditedModel);
  // the parent holds the model from now on; this window only closes
  edited->fWizardForm = nullptr;
  edited->fOnModified = nullptr;
  edited->fonShowActiveElement = nullptr;
  edited->FSaveDesktop = nullptr;
  edited->SetModified(false);
  std::unique_ptr<TQWCustomObject> replaced = RestoreSubsystem(Parent, AncestorObject, Entry, std::move(edited));
  AncestorObject = nullptr;
  if (!replaced) return;
  // one undo step of the parent, which holds the replaced model
  if (Parent->fUnDoPtr) {
    const int32_t from = Parent->UndoList.IndexOf(Parent->fUnDoPtr);
    if (from >= 0)
      while (Parent->UndoList.Count() > from) Parent->UndoList.Delete(Parent->UndoList.Count() - 1);
  }
  auto record = std::make_unique<TModifyItem>(meSubsystem, nullptr, replaced.release());
  record->OldIndex = Index;
  Parent->UndoList.Add(std::move(record));
  Parent->SetUnDoPtr(nullptr);
  if (auto* w = dynamic_cast<TQWWizardForm*>(Parent->fWizardForm)) w->ObjectDataModified(true);
}

std::unique_ptr<TQWCustomObject> TQWWizardForm::RestoreSubsystem(TQWMBSObject* Parent, TQWCustomObject* Ancestor,
                                                                 TSubsystem* Entry,
                                                                 std::unique_ptr<TQWCustomObject> Edited) {
  if (!Parent || !Entry || !Edited || !Ancestor || Entry->fSubSystem.get() != Ancestor) return nullptr;
  // the placement of the model it replaces
  Edited->AxisIndicies = Ancestor->AxisIndicies;
  Edited->Angles = Ancestor->Angles;
  Edited->baseOrientation = Ancestor->baseOrientation;
  // the parent's links to the old bodies keep their handles; the old model's
  // own elements keep their bodies (undo puts the model back whole)
  if (auto* old = dynamic_cast<TQWMBSObject*>(Ancestor)) {
    const TOwnBodyLinks own(old);
    for (int32_t i = 0; i < old->BodyList.Count(); ++i) Parent->BodyDeleteKeepHandle(old->BodyList[i]);
    own.Restore();
  }
  std::unique_ptr<TQWCustomObject> replaced = std::move(Entry->fSubSystem);
  Edited->SetElOwner(Parent);
  auto* now = dynamic_cast<TQWMBSObject*>(Edited.get());
  if (now) now->IsMainObject = false;
  Entry->SetSubSystem(std::move(Edited));
  if (auto* r = dynamic_cast<TQWMBSObject*>(replaced.get())) r->fOwnerSubsystem = nullptr;

  Parent->OnBodyListChanged(false, true);
  Parent->CorrectConnection(now);
  Parent->SetModified(true);
  Parent->CalcSSPosition();
  Parent->CalcSystemPosition(false);
  Parent->Refresh(true);
  // the parent's window shows its subsystems as they are now
  if (auto* w = dynamic_cast<TQWWizardForm*>(Parent->fWizardForm)) {
    const int32_t tab = w->TabIndexOfKind(1);
    if (tab >= 0 && tab < static_cast<int32_t>(w->ElementLists.size())) {
      w->ReplaceData(tab);
      if (TDataListForm* l = tab == w->fWActiveTab ? w->ActiveListForm() : nullptr)
        l->ReplaceData(w->ElementLists[static_cast<size_t>(tab)]);
    }
    w->RepaintAnimation();
  }
  return replaced;
}

void TQWWizardForm::UnDoSubsystem(TModifyItem* Record) {
  TQWMBSObject* m = Model();
  auto* model = dynamic_cast<TQWCustomObject*>(Record->OldElement);
  auto* entry = m && Record->OldIndex >= 0 && Record->OldIndex < m->SubsList.Count()
                    ? dynamic_cast<TSubsystem*>(m->SubsList[Record->OldIndex])
                    : nullptr;
  if (!model || !entry || !entry->fSubSystem) return;
  Record->OldElement = nullptr;
  std::unique_ptr<TQWCustomObject> other =
      RestoreSubsystem(m, entry->fSubSystem.get(), entry, std::unique_ptr<TQWCustomObject>(model));
  Record->OldElement = other.release();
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
  DiscardRedo();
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
    // the edited cell, which the user may have left for another one already
    TDataForm* f = ActiveForm();
    if (f && f->ModifiedCell.cModified) {
      const int row = f->ModifiedCell.cRow, col = f->ModifiedCell.cCol;
      r->DataArray = {row, col};
      QTableWidgetItem* cell = grid->item(row, col);
      r->cHint += "[" + IntToStr(row) + "," + IntToStr(col) + "]= \"" + (cell ? cell->text().toStdString() : "") + "\"";
    } else {
      r->DataArray = {grid->currentRow(), grid->currentColumn()};
    }
  }
}

void TQWWizardForm::DiscardRedo() {
  TQWCustomObject* m = fWizardProject;
  if (!m || !m->fUnDoPtr) return;
  const int32_t from = m->UndoList.IndexOf(m->fUnDoPtr);
  if (from >= 0)
    while (m->UndoList.Count() > from) m->UndoList.Delete(m->UndoList.Count() - 1);
}

void TQWWizardForm::ElementUsesChanged() {
  // after the identifier window renamed or deleted an identifier: the form
  // shows the uses as they are now and takes them as the state before its next change
  QPointer<TQWWizardForm> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    if (TDataForm* f = self->ActiveForm(); f && f->fData && !dynamic_cast<TQWCustomObject*>(f->fData)) {
      f->RefreshData();
      f->SetUnDoCopy(f->fData);
    }
  });
}

namespace {
// the identifier of an identifier record: its name, expression and comment
std::unique_ptr<TIdentifier> NewIdentifier(TIdentifierList* list, const TModifyItem* Record) {
  auto id = std::make_unique<TIdentifier>(list);
  id->Name = Record->ControlName;
  id->comment = Record->ControlParentName;
  id->SetExpression(Record->cHint);
  return id;
}
}  // namespace

void TQWWizardForm::UnDoIdentifier(TModifyItem* Record, bool Undo) {
  TQWCustomObject* m = fWizardProject;
  TIdentifierList* list = m ? m->IdentifierList.get() : nullptr;
  if (!list) return;
  if (Record->ModifyEvent == meIdentRename) {
    // between the record's two names, either way
    if (TIdentifier* id = list->FindByName(Record->ControlName))
      id->ChangeName(Record->cHint);
    else if (TIdentifier* id2 = list->FindByName(Record->cHint))
      id2->ChangeName(Record->ControlName);
  } else if (Record->ModifyEvent == meIdentAdd) {
    // a pasted identifier: undo takes it out, redo makes it again where it was
    if (Undo) {
      if (TIdentifier* id = list->FindByName(Record->ControlName)) list->Identifiers.Remove(id);
    } else if (!list->FindByName(Record->ControlName)) {
      list->Identifiers.Insert(std::min(std::max(Record->OldIndex, 0), list->Count()), NewIdentifier(list, Record));
    }
    list->RefreshNumeric();
  } else if (Record->ModifyEvent == meIdentDelete) {
    const int32_t n = Record->MList ? Record->MList->Count() : 0;
    if (Undo) {
      // the identifier again, then its uses as they were
      if (!list->FindByName(Record->ControlName)) {
        std::unique_ptr<TIdentifier> id = NewIdentifier(list, Record);
        if (Record->OldIndex >= 0 && Record->OldIndex < list->Count())
          list->Identifiers.Insert(Record->OldIndex, std::move(id));
        else
          list->Identifiers.Add(std::move(id));
        list->RefreshNumeric();
      }
      for (int32_t i = n - 1; i >= 0; --i)
        if (TModifyItem* sub = Record->MList->GetItem(i)) UnDoSwapElement(sub);
    } else {
      // the uses read the value again, and the identifier goes
      for (int32_t i = 0; i < n; ++i)
        if (TModifyItem* sub = Record->MList->GetItem(i)) UnDoSwapElement(sub);
      if (TIdentifier* id = list->FindByName(Record->ControlName)) list->Identifiers.Remove(id);
      list->RefreshNumeric();
    }
  }
  IdentifiersChanged();
}

void TQWWizardForm::IdentifiersChanged() {
  if (LIdentifierForm) LIdentifierForm->Init();
  if (TDataForm* f = ActiveForm()) {
    f->RefreshData();
    if (f->fData && !dynamic_cast<TQWCustomObject*>(f->fData)) f->SetUnDoCopy(f->fData);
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
  // the open connection editor shows the ties as they are now
  if (auto* c = dynamic_cast<TConnectionForm*>(ActiveForm())) c->RefreshConnections();
  ObjectDataModified(true);
  RepaintAnimation();
}

void TQWWizardForm::ApplyRecord(TModifyItem* Record, bool Undo, bool Nested) {
  // a connection leaves or rejoins the model's connection list with its tie
  if (auto* c = dynamic_cast<TConnection*>(Record->OldElement);
      c && (Record->ModifyEvent == meAdd || Record->ModifyEvent == meDelete)) {
    TQWMBSObject* m = Model();
    if (!m) return;
    const bool remove = (Record->ModifyEvent == meAdd) == Undo;
    const bool listed = m->ConnList.IndexOf(c) >= 0;
    if (remove && listed) {
      (void)m->ConnList.Extract(c).release();
      if (c->fElement && c->fElement->fExtConnectionPoint == c->fPoint.get()) c->fElement->SetExtConnectionPoint(nullptr);
    } else if (!remove && !listed) {
      m->ConnList.Add(std::unique_ptr<TBasicElement>(c));
      if (c->fElement) c->fElement->SetExtConnectionPoint(c->fPoint.get());
    }
    if (c->fElement) c->fElement->Refresh();
    m->TreeModified = true;
    return;
  }
  switch (Record->ModifyEvent) {
    case meAdd:
      // an element moved in its list comes back at its new place (OldIndex)
      if (Undo)
        UnDoRemoveElement(Record->OldElement);
      else
        UnDoRestoreElement(Record->OldElement, Record->OldIndex, Record->DataArray, !Nested);
      break;
    case meDelete:
      if (Undo)
        UnDoRestoreElement(Record->OldElement, Record->OldIndex, Record->DataArray, !Nested);
      else
        UnDoRemoveElement(Record->OldElement);
      break;
    case meElement: UnDoSwapElement(Record); break;
    case meMove:
      if (!Record->DataArray.empty()) {
        const int32_t to = Record->DataArray[0];
        if (Undo)
          UnDoMoveElement(Record->OldElement, to, Record->OldIndex);
        else
          UnDoMoveElement(Record->OldElement, Record->OldIndex, to);
      }
      break;
    case meList:
      if (Record->MList) {
        const int32_t n = Record->MList->Count();
        for (int32_t i = 0; i < n; ++i) {
          TModifyItem* sub = Record->MList->GetItem(Undo ? n - 1 - i : i);
          if (sub) ApplyRecord(sub, Undo, true);
        }
      }
      break;
    case meIdentRename:
    case meIdentDelete:
    case meIdentAdd: UnDoIdentifier(Record, Undo); break;
    case meSubsystem: UnDoSubsystem(Record); break;
    default: break;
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
  // a subsystem's bodies and joints leave the derived lists with it
  if (Element->BasicElementType == etBody || Element->BasicElementType == etJoint ||
      Element->BasicElementType == etSubsystem)
    m->OnBodyListChanged(false, true);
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
  auto* liveSub = dynamic_cast<TSubsystem*>(live);
  auto* copySub = dynamic_cast<TSubsystem*>(copy);
  if (liveSub && copySub) {
    // a subsystem's copy holds its placement only: the model stays
    SwapSubsystemBase(liveSub, copySub);
    m->OnBodyListChanged(false, true);
    m->CalcSSPosition();
    m->CalcSystemPosition(false);
  } else {
    // the record afterwards holds the state to go back to
    std::unique_ptr<TBasicElement> now = MakeElementCopy(live, live->fElOwner);
    if (!now) return;
    live->ElAssign(copy, true);
    copy->ElAssign(now.get(), true);
    // a body's look is no part of ElAssign: it changes places too
    if (auto* lb = dynamic_cast<TBody*>(live))
      if (auto* cb = dynamic_cast<TBody*>(copy)) {
        std::swap(lb->BodyVisible, cb->BodyVisible);
        std::swap(lb->Wired, cb->Wired);
      }
    if (auto* e = dynamic_cast<TBiLinkElement*>(live)) m->CorrectBiLinkElement(m, e);
    // a body's own joint is a new object after the swap: the model's joint
    // lists and tree must not keep the old one; a joint's weight, kind or
    // bodies decide the cut joints, which follow it back
    if (dynamic_cast<TBody*>(live) || dynamic_cast<TJoint*>(live)) {
      m->OnBodyListChanged(false, true);
      if (dynamic_cast<TJoint*>(live)) m->CalcSystemPosition(false);
    }
  }
  SetNodeName(tab, ElementLists[static_cast<size_t>(tab)].IndexOf(live), live->GetName());
  ModifyIcon(ElementLists[static_cast<size_t>(tab)].IndexOf(live), tab);
  RefreshElement(live);
  if (liveSub)
    if (auto* f = dynamic_cast<TSubsystemsForm*>(ActiveForm())) f->RefreshSubs();
  // the edited control has the focus again, on its page, at its cell
  if (TDataForm* f = ActiveForm())
    if (QWidget* c = f->GetControlByName(Record->ControlName, Record->ControlParentName)) {
      auto* grid = qobject_cast<QTableWidget*>(c);
      if (grid && Record->DataArray.size() == 2) {
        const forms::TFlagGuard quiet(f->NewDataInit);
        grid->setCurrentCell(Record->DataArray[0], Record->DataArray[1]);
      } else if (Record->DataArray.size() == 1) {
        for (QWidget* p = c->parentWidget(); p; p = p->parentWidget())
          if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            tabs->setCurrentIndex(Record->DataArray[0]);
            break;
          }
      }
      f->SetDataActiveControl(c);
    }
}


// ---------------------------------------------------------------- explorer pop-ups

bool TQWWizardForm::CategoryAdds(int32_t Tab) const {
  const int32_t kind = KindOfTab(Tab);
  return Tab >= 0 && Tab < static_cast<int32_t>(ElementLists.size()) && ElementLists[static_cast<size_t>(Tab)] &&
         (kind == 2 || kind == 3 || LinkCategory(kind) != etNoType);
}

QAction* TQWWizardForm::AddCategoryItems(QMenu* Menu, QAction* Add, int32_t Tab) {
  const int32_t kind = KindOfTab(Tab);
  // the add item of a category names it; its sub-menu holds the kinds
  auto kindMenu = [&](const std::vector<TElementTypeItem>& kinds) {
    auto* sub = new QMenu(Menu);
    sub->setObjectName("miAddElementKinds");
    for (size_t i = 0; i < kinds.size(); ++i) sub->addAction(QString::fromStdString(kinds[i].Text))->setData(static_cast<int>(i));
    Add->setMenu(sub);
    return sub;
  };
  Add->setText(QString::fromStdString(GetResText(kMsgAddTo) + " \"" + TabList[static_cast<size_t>(Tab)] + "\""));
  Add->setData({});
  Add->setVisible(true);
  if (kind == 2) {
    // one item per kind of graphic element
    kindMenu(ElementTypeList(etGO));
  } else if (kind != 3) {
    // joints and forces: one item per kind where the kind is chosen here, else
    // the add item itself adds an element
    const TElementType category = LinkCategory(kind);
    if (TTwoBodyForm::AddsByKind(category))
      kindMenu(ElementTypeList(category));
    else
      Add->setData(-1);
  } else {
    Add->setVisible(false);
    QAction* body = Menu->addAction(QString::fromStdString(GetResText(kMsgNewBody)));
    body->setObjectName("miNewBody");
    body->setData(-1);
    bool hidden = false;
    if (TQWMBSObject* m = Model())
      for (int32_t i = 0; i < m->BodyList.Count(); ++i) hidden = hidden || (m->BodyList[i] && !m->BodyList[i]->BodyVisible);
    if (hidden) {
      QAction* all = Menu->addAction(QString::fromStdString(GetResText(kMsgShowAllBodies)));
      all->setObjectName("miShowAllBodies");
      GuardedConnect(all, &QAction::triggered, this, [this] { ShowAllBodies(); });
    }
    return body;
  }
  return Add;
}

void TQWWizardForm::FillAddElementMenu(QTreeWidgetItem* Node) {
  QTreeWidgetItem* root = ObjectView->topLevelItem(0);
  const int32_t tab = Node && Node->parent() == root ? root->indexOfChild(Node) : -1;
  if (!CategoryAdds(tab)) return;
  QMenu* menu = ExplorerForm->PopupMenuCreate;
  QAction* add = ExplorerForm->miAddElement;
  for (QAction* a : menu->actions())
    if (a != add) {
      menu->removeAction(a);
      a->deleteLater();
    }
  if (QMenu* sub = add->menu()) {
    add->setMenu(nullptr);
    sub->deleteLater();
  }
  (void)AddCategoryItems(menu, add, tab);
  menu->popup(ExplorerForm->PopupPos);
}

void TQWWizardForm::AddElementMenuItemClick(QAction* Item) {
  // the menu's category is the tab that adds
  // (the node the menu was opened on; choosing it may have moved the tree's current node on)
  QTreeWidgetItem* root = ObjectView->topLevelItem(0);
  QTreeWidgetItem* node = ExplorerForm->NodeAtCursor ? ExplorerForm->NodeAtCursor : ObjectView->currentItem();
  while (node && node->parent() && node->parent() != root) node = node->parent();
  if (!Item) return;
  AddElementOfTab(root && node && node->parent() == root ? root->indexOfChild(node) : fWActiveTab, Item->data().toInt());
}

void TQWWizardForm::AddElementOfTab(int32_t Tab, int32_t Tag) {
  if (Tab < 0) return;
  SetActiveTab(Tab);
  TDataListForm* l = ActiveListForm();
  if (!l) return;
  if (auto* link = dynamic_cast<TTwoBodyForm*>(l); link && LinkCategory(KindOfTab(fWActiveTab)) != etNoType) {
    link->AddElementOfKind(Tag);
  } else {
    if (Tag >= 0) l->btnAddClick();
    l->SetElementTypeByIndex(Tag);
  }
  ObjectView->setFocus();
}

TBody* TQWWizardForm::BodyAtCursor() const {
  QTreeWidgetItem* n = ExplorerForm->NodeAtCursor;
  if (!n || TExplorerForm::Level(n) != 2) return nullptr;
  QTreeWidgetItem* cat = n->parent();
  const int32_t tab = cat->parent()->indexOfChild(cat);
  if (KindOfTab(tab) != 3) return nullptr;
  return dynamic_cast<TBody*>(ElementLists[static_cast<size_t>(tab)].Item(cat->indexOfChild(n)));
}

void TQWWizardForm::FillElementMenu() {
  QMenu* menu = ExplorerForm->PopupMenu;
  const QList<QAction*> actions = menu->actions();
  for (int i = 3; i < actions.size(); ++i) {
    menu->removeAction(actions[i]);
    if (QMenu* sub = actions[i]->menu()) sub->deleteLater();
    actions[i]->deleteLater();
  }
  // what the node's list page offers: adding to its category
  if (QTreeWidgetItem* n = ExplorerForm->NodeAtCursor; n && TExplorerForm::Level(n) == 2) {
    QTreeWidgetItem* cat = n->parent();
    const int32_t tab = cat->parent() ? cat->parent()->indexOfChild(cat) : -1;
    if (CategoryAdds(tab)) {
      menu->addSeparator();
      QAction* add = menu->addAction(QString());
      add->setObjectName("miAddToCategory");
      QAction* item = AddCategoryItems(menu, add, tab);
      if (!add->isVisible()) {
        menu->removeAction(add);
        add->deleteLater();
      }
      auto chosen = [this, tab](QAction* a) {
        if (a && a->data().isValid()) AddElementOfTab(tab, a->data().toInt());
      };
      if (QMenu* sub = add->menu())
        GuardedConnect(sub, &QMenu::triggered, this, chosen);
      else
        GuardedConnect(item, &QAction::triggered, this, [chosen, item] { chosen(item); });
    }
  }
  TBody* b = BodyAtCursor();
  if (!b) return;
  QAction* visible = menu->addAction(QString::fromStdString(FormatOneString(GetResText(kMsgMenuBodyVisible), b->GetName())));
  visible->setObjectName("miBodyVisible");
  visible->setCheckable(true);
  visible->setChecked(b->BodyVisible);
  GuardedConnect(visible, &QAction::triggered, this, [this, b] { ToggleBodyVisible(b); });
  QAction* wired = menu->addAction(QString::fromStdString(FormatOneString(GetResText(kMsgMenuBodyWired), b->GetName())));
  wired->setObjectName("miBodyWired");
  wired->setCheckable(true);
  wired->setChecked(b->Wired);
  GuardedConnect(wired, &QAction::triggered, this, [this, b] { ToggleBodyWired(b); });
}

void TQWWizardForm::RefreshBodyState(TBody* Body) {
  const int32_t tab = TabIndexOfKind(3);
  if (tab >= 0 && Body) RefreshNodeImage(tab, ElementLists[static_cast<size_t>(tab)].IndexOf(Body));
}

void TQWWizardForm::OnBodyMove(TBody* Body) {
  if (!Body) return;
  // the bodies tab shows the element as the drag step left it
  if (KindOfTab(fWActiveTab) == 3)
    if (TDataForm* f = ActiveForm(); f && f->fData) f->RefreshData();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TQWWizardForm::OnGEMove(TGraphicElement* Element) {
  if (!Element) return;
  // the element editor of the images tab shows the moved element
  if (auto* f = dynamic_cast<TGOForm*>(ActiveForm()); f && f->GrEForm && f->GrEForm->FDataList) {
    const int32_t i = f->GrEForm->FDataList.IndexOf(Element);
    if (i >= 0) {
      f->GrEForm->SetActiveData(i);
      f->GrEForm->RefreshData();
    }
  }
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TQWWizardForm::OnBodyDragEnd(TBody* Body) {
  if (!Body) return;
  // the form's element, moved by the drag, is the state before its next change
  TDataForm* f = ActiveForm();
  if (!f || !f->fData) return;
  if (dynamic_cast<TBody*>(f->fData) || dynamic_cast<TJoint*>(f->fData)) {
    f->SetUnDoCopy(f->fData);
    f->RefreshData();
  }
  RefreshBodyState(Body);
}

void TQWWizardForm::ToggleBody(TBody* Body, bool Wired) {
  TQWMBSObject* m = Model();
  if (!m || !Body || m->BodyList.IndexOf(Body) < 0) return;
  // the state before, for the undo step
  std::unique_ptr<TBasicElement> before = MakeElementCopy(Body, Body->fElOwner);
  if (Wired)
    Body->Wired = !Body->Wired;
  else
    Body->BodyVisible = !Body->BodyVisible;
  if (before) {
    AddModifyEvent(meElement, before.get(), nullptr);
    if (m->UndoList.Count() > 0)
      m->UndoList.Items(m->UndoList.Count() - 1)->cHint =
          FormatOneString(GetResText(Wired ? kMsgMenuBodyWired : kMsgMenuBodyVisible), Body->GetName());
  }
  // the form that shows the body takes its new state as the state before its next change
  if (TDataListForm* l = ActiveListForm(); l && l->fData == Body) l->SetUnDoCopy(Body);
  m->SetModified(true);
  ObjectDataModified(true);
  RepaintAnimation();
  RefreshBodyState(Body);
}

void TQWWizardForm::ToggleBodyVisible(TBody* Body) { ToggleBody(Body, false); }

void TQWWizardForm::ToggleBodyWired(TBody* Body) { ToggleBody(Body, true); }

void TQWWizardForm::ShowAllBodies() {
  TQWMBSObject* m = Model();
  if (!m) return;
  TModifyItem* record = nullptr;
  for (int32_t i = 0; i < m->BodyList.Count(); ++i) {
    TBody* b = m->BodyList[i];
    if (!b || b->BodyVisible) continue;
    if (!record) {
      AddModifyEvent(meList, m, nullptr);
      record = m->UndoList.Count() > 0 ? m->UndoList.Items(m->UndoList.Count() - 1) : nullptr;
      if (record) record->OperationName = GetResText(kMsgShowAllBodies);
    }
    if (std::unique_ptr<TBasicElement> before = MakeElementCopy(b, b->fElOwner); before && record)
      record->AddToList(meElement, before.get(), nullptr);
    b->BodyVisible = true;
    RefreshBodyState(b);
  }
  if (!record) return;
  if (TDataListForm* l = ActiveListForm(); l && dynamic_cast<TBody*>(l->fData)) l->SetUnDoCopy(l->fData);
  RepaintAnimation();
  m->SetModified(true);
  ObjectDataModified(true);
}

// ---------------------------------------------------------------- mouse mode

void TQWWizardForm::SetMouseMode(int32_t Mode) {
  TInpAnimationWindow* view = InputWindow();
  TWizardForm::SetMouseMode(Mode);
  // a gear pair dragged in is dropped on the model's CAD gears: they are drawn meanwhile
  if (TQWMBSObject* m = Model(); m && (Mode == 0 || Mode == 1 || Mode == 2)) {
    TComponentDrag* drag = Mode == 1 ? ComponentDrag() : nullptr;
    auto* pair = drag && drag->Element ? dynamic_cast<TSpecialFrc*>(drag->Element->fElement) : nullptr;
    m->fDrawCadGear = pair && pair->SFrcType == sfrcGearing &&
                      !CallService(model::Services().CadGearsOfModel, {}, *m).empty();
  }
  if (!view) return;
  // a drag in selection mode draws the other way for its length, then as before
  if (Mode == 1 && !fDragToggled && view->SelectionMode == smElement) {
    view->btnFull_SingleClick();
    fDragToggled = true;
  } else if ((Mode == 0 || Mode == 2) && fDragToggled) {
    view->btnFull_SingleClick();
    fDragToggled = false;
  }
  RepaintAnimation();
}

// ---------------------------------------------------------------- keys

bool TQWWizardForm::FormKeyDown(QKeyEvent* Key) {
  if (TWizardForm::FormKeyDown(Key)) return true;
  const auto mods = Key->modifiers();
  if (Key->key() == Qt::Key_F4 && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
    // whole model or current element
    if (TInpAnimationWindow* view = InputWindow()) {
      view->btnFull_SingleClick();
      return true;
    }
    return false;
  }
  if (!(mods & Qt::ControlModifier) || !(mods & Qt::AltModifier)) return false;
  auto* form = dynamic_cast<TTwoBodyForm*>(ActiveForm());
  if (!form || !form->fData || form->GetDataIndex() < 0) return false;
  switch (Key->key()) {
    case Qt::Key_1:
    case Qt::Key_2: {
      const int32_t end = Key->key() == Qt::Key_1 ? 0 : 1;
      QWidget* picker = end == 0 ? form->ceBody1 : form->ceBody2;
      if (picker->hasFocus()) return false;
      form->ceBody1ButtonClick(end);
      return true;
    }
    case Qt::Key_T: form->DropType(); return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- pasting

void TQWWizardForm::PasteElement(const std::string& Text, const std::string& Hint) {
  if (!Model()) return;
  SetActiveTab(TabIndexOfKind(0));
  auto source = std::make_unique<TQWMBSObject>(nullptr);
  if (!source->ReadFromString(Text)) return;  // the reader said why
  PasteModel(source.get(), Hint);
}

void TQWWizardForm::AddFromDrop(TQWMBSObject* Dragged, const std::string& Hint) {
  if (!Model() || !Dragged) return;
  SetActiveTab(TabIndexOfKind(0));
  PasteModel(Dragged, Hint);
  SetMouseMode(0);
}

void TQWWizardForm::PasteModel(TQWMBSObject* source, const std::string& Hint) {
  TQWMBSObject* m = Model();
  source->IdentsFromDrop(m->fObjectSize);
  source->CorrectIdentsBeforeDrop();
  // the identifiers this model lacks get their values from the user
  std::vector<TIdentifier*> fresh;
  for (int32_t i = 0; i < source->IdentifierList->Count(); ++i)
    if (TIdentifier* id = source->IdentifierList->GetItem(i); id && !m->IdentifierList->FindByName(id->Name))
      fresh.push_back(id);
  if (!fresh.empty()) {
    TNewSymbolsFrm dialog(this);
    dialog.SetWizardProject(source);
    dialog.AssignIdentifiers(fresh);
    dialog.exec();
    m->SetModified(true);
  }
  source->RefreshFromDropWithNewIdents();
  // one undo step that holds every element added
  AddModifyEvent(meList, m, nullptr);
  TModifyItem* record = m->UndoList.Count() > 0 ? m->UndoList.Items(m->UndoList.Count() - 1) : nullptr;
  if (record) {
    record->OperationName = GetResText(kMsgInsert);
    record->cHint = Hint;
  }
  // the identifiers the source brings in, so that undo takes them out again
  std::vector<std::string> brought;
  for (int32_t i = 0; i < source->IdentifierList->Count(); ++i)
    if (TIdentifier* id = source->IdentifierList->GetItem(i); id && !m->IdentifierList->FindByName(id->Name))
      brought.push_back(id->Name);
  {
    const forms::TFlagGuard undo(m->UnDoProcess);
    m->Append(source, record && record->MList ? record->MList.get() : nullptr);
  }
  // they come first in the record: redo makes them before the elements that use them
  if (record && record->MList) {
    int32_t at = 0;
    for (const std::string& name : brought)
      if (TIdentifier* id = m->IdentifierList->FindByName(name)) {
        auto sub = std::make_unique<TModifyItem>(meIdentAdd, nullptr, id);
        sub->OldIndex = m->IdentifierList->IndexOf(id);
        record->MList->Insert(at++, std::move(sub));
      }
  }
  TBasicDragElement* added = m->LastAdded;
  if (LIdentifierForm) LIdentifierForm->Init();
  if (added) added->RefreshFromDrop();
  m->OnBodyListChanged(false, true);
  RefreshTree();
  m->Refresh();
  m->ClearFictitious();
  m->OnBodyListChanged(false, true);
  m->SetModified(true);
  ObjectDataModified(true);
  if (added) ShowActiveElement(added);
  RepaintAnimation();
  // a pasted subsystem offers its identifiers
  ChangeSubsList();
}

}  // namespace qw
