/*
 * Builds and drives the input page for elements that link two bodies, with a subclass that also
 * edits the three coordinates of the attachment point at each end. SetCurrentData loads the chosen
 * element into the controls; from there clicks, keys and menus write back to the element and then
 * flag the change through SetModifiedControl and SetDataModification. Bodies come from a popup
 * picker, whose target end is kept in sBodyIndex until its callback arrives, or from a menu over a
 * clicked body or point. NewDataInit is raised while controls are being filled, so that their
 * change signals are not taken for user input. The subclass adds a pick mode, fFromImageMode, in
 * which the next point selected in the image supplies an end's coordinates.
 */
#include "input/forms/two_body_form.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

#include "foundation/forms/event_guard.h"
#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/elem_list_form.h"
#include "input/forms/form_util.h"
#include "input/forms/qw_wizard_form.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/element_catalogue.h"
#include "model/expression_checks.h"
#include "model/forms/element_type_items.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/two_body_element.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/function_library.h"

namespace qw {

// Carries P from body 1's frame to the common frame, then into body 2's frame. With both
// orientations unit matrices, P = (1,0,0), body 1 at (2,0,0) and body 2 at (5,0,0), g is (3,0,0)
// and the result is (-2,0,0). For the external body P comes back unchanged, in body 1's frame.
TVector3 Body1PointInBody2(const TVector3& P, const TBody& B1, const TBody& B2) {
  if (&B2 == ExternalBody.get()) return P;
  TVector3 g, d, p;
  Mat3MulVec(B1.Orientation, P, false, g);
  Vec3Add(g, B1.Position, g);
  // The position has to come off before body 2's orientation is applied; the reverse order would
  // turn the offset between the bodies wrongly.
  Vec3Sub(g, B2.Position, d);
  Mat3MulVec(B2.Orientation, d, true, p);
  return p;
}

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kMsgNoBody = 334, kMsgPoint1 = 626, kMsgPoint2 = 627, kMsgBody1 = 671, kMsgBody2 = 672,
                  kMsgAsBody1 = 693, kMsgAsBody2 = 694, kMsgAsPoint = 695, kMsgTypeChange = 720,
                  kMsgNoType = 723, kMsgNoGO = 724, kMsgNoBody1 = 726, kMsgNoBody2 = 727, kMsgNotConstant = 870,
                  kMsgRefBody = 902, kMsgGoToBody = 939;
constexpr int32_t kTabImages = 2, kTabBodies = 3;

// End is the character '1' or '2' that is put into the text, so both ends share one message.
std::string Placeholder(char End) { return FormatOneString(GetResText(kMsgNoBody), std::string(1, End)); }

// True when the trimmed text is one number and nothing else: "2.5" is read to its end, while "2*a"
// stops at the asterisk and fails.
bool IsConstantText(const std::string& S) {
  const std::string t = Trim(S);
  // An empty text needs its own test: strtod would stop at once on the terminating zero, which the
  // last line would accept as a full read.
  if (t.empty()) return false;
  char* end = nullptr;
  std::strtod(t.c_str(), &end);
  return end && *end == '\0';
}

}  // namespace

// ---------------------------------------------------------------- TTwoBodyForm

TTwoBodyForm::TTwoBodyForm(TWizardForm* Wizard, TElementType Category, TDataForm* Owner)
    : TDataListForm(Wizard, Owner), eType(Category) {
  setObjectName("TwoBodyForm");
  PanelForBodies = new QWidget(PanelHeader);
  PanelForBodies->setObjectName("PanelForBodies");
  auto* grid = new QGridLayout(PanelForBodies);
  grid->setContentsMargins(2, 2, 2, 2);
  lbElementType = new QLabel(PanelForBodies);
  lbElementType->setObjectName("lbElementType");
  cbElementTypeEx = new TQWComboBoxEx(PanelForBodies);
  cbElementTypeEx->setObjectName("cbElementTypeEx");
  // activated comes only from a choice by the user, so setting the index in code does not run the
  // change of kind; ChooseKindByIndex therefore calls the handler itself.
  connect(cbElementTypeEx, &QComboBox::activated, this, [this](int) { cbElementTypeChange(); });
  PanelForLabel = new QWidget(PanelForBodies);
  PanelForLabel->setObjectName("PanelForLabel");
  lbBody_1 = new QLabel(ResQ(kMsgBody1), PanelForLabel);
  lbBody_1->setObjectName("lbBody_1");
  lbBody_2 = new QLabel(ResQ(kMsgBody2), PanelForLabel);
  lbBody_2->setObjectName("lbBody_2");
  auto* labels = new QHBoxLayout(PanelForLabel);
  labels->setContentsMargins(0, 0, 0, 0);
  labels->addWidget(lbBody_1);
  labels->addWidget(lbBody_2);
  // Makes a read-only body field. The tag (0 and 1 for the bodies, 4 and 5 for the reference
  // bodies) is what ceBody1ButtonClick stores and SelectBody switches on, so the numbers must
  // agree in all three places.
  auto makeBodyEdit = [this](QWidget* parent, const char* name, int32_t tag) {
    auto* e = new TQwEdit(parent);
    e->setObjectName(name);
    e->setProperty("Tag", tag);
    e->setReadOnly(true);
    e->OnButtonClick = [this, tag](TQwEdit*) { ceBody1ButtonClick(tag); };
    e->installEventFilter(this);
    return e;
  };
  ceBody1 = makeBodyEdit(PanelForBodies, "ceBody1", 0);
  ceBody2 = makeBodyEdit(PanelForBodies, "ceBody2", 1);
  grid->addWidget(lbElementType, 0, 0);
  grid->addWidget(cbElementTypeEx, 0, 1);
  grid->addWidget(PanelForLabel, 1, 0, 1, 2);
  grid->addWidget(ceBody1, 2, 0);
  grid->addWidget(ceBody2, 2, 1);

  PanelForRefBodies = new QWidget(PanelForBodies);
  PanelForRefBodies->setObjectName("PanelForRefBodies");
  auto* refs = new QGridLayout(PanelForRefBodies);
  refs->setContentsMargins(0, 0, 0, 0);
  lbBody3 = new QLabel(ResQ(kMsgRefBody).replace("%d", "1"), PanelForRefBodies);
  lbBody3->setObjectName("lbBody3");
  lbBody4 = new QLabel(ResQ(kMsgRefBody).replace("%d", "2"), PanelForRefBodies);
  lbBody4->setObjectName("lbBody4");
  ceBodyRef1 = makeBodyEdit(PanelForRefBodies, "ceBodyRef1", 4);
  ceBodyRef2 = makeBodyEdit(PanelForRefBodies, "ceBodyRef2", 5);
  refs->addWidget(lbBody3, 0, 0);
  refs->addWidget(lbBody4, 0, 1);
  refs->addWidget(ceBodyRef1, 1, 0);
  refs->addWidget(ceBodyRef2, 1, 1);
  grid->addWidget(PanelForRefBodies, 3, 0, 1, 2);
  PanelForRefBodies->hide();

  PanelForAutodetection = new QWidget(PanelForBodies);
  PanelForAutodetection->setObjectName("PanelForAutodetection");
  PanelForAutodetection->hide();
  PanelForGO = new QWidget(PanelForBodies);
  PanelForGO->setObjectName("PanelForGO");
  auto* go = new QHBoxLayout(PanelForGO);
  go->setContentsMargins(0, 0, 0, 0);
  lbElementGO = new QLabel(PanelForGO);
  lbElementGO->setObjectName("lbElementGO");
  cbElementGO = new QComboBox(PanelForGO);
  cbElementGO->setObjectName("cbElementGO");
  cbElementGO->installEventFilter(this);
  // Unlike activated, currentIndexChanged also fires when code sets the index, which is why
  // cDataModified tests NewDataInit first.
  connect(cbElementGO, &QComboBox::currentIndexChanged, this, [this](int) { cDataModified(); });
  go->addWidget(lbElementGO);
  go->addWidget(cbElementGO, 1);
  grid->addWidget(PanelForGO, 4, 0, 1, 2);
  PanelForGO->hide();
  if (auto* header = qobject_cast<QBoxLayout*>(PanelHeader->layout())) header->addWidget(PanelForBodies);

  // menus
  puSelectBody = new QMenu(this);
  puSelectBody->setObjectName("puSelectBody");
  miBody1 = puSelectBody->addAction(QString());
  miBody1->setObjectName("miBody1");
  // The numbers 1 and 2 double as the End argument of SetBody; 3 marks the point entry, which only
  // the subclass acts on.
  miBody1->setData(1);
  miBody2 = puSelectBody->addAction(QString());
  miBody2->setObjectName("miBody2");
  miBody2->setData(2);
  miPoint = puSelectBody->addAction(QString());
  miPoint->setObjectName("miPoint");
  miPoint->setData(3);
  miPoint->setVisible(false);
  for (QAction* a : {miBody1, miBody2, miPoint}) connect(a, &QAction::triggered, this, [this, a] { puPointClick(a); });
  puToBody = new QMenu(this);
  puToBody->setObjectName("puToBody");
  miGoToBody = puToBody->addAction(QString());
  miGoToBody->setObjectName("miGoToBody");
  // Selects the body's row by its position in the owner's BodyList. BodyTo was set by the right
  // click that opened this menu.
  connect(miGoToBody, &QAction::triggered, this, [this] {
    auto* mbs = dynamic_cast<TQWMBSObject*>(fDataOwner);
    if (!mbs || !BodyTo || !fWizardForm) return;
    fWizardForm->SetSelectedNode(kTabBodies, mbs->BodyList.IndexOf(BodyTo));
  });
  puGO = new QMenu(this);
  puGO->setObjectName("puGO");
  miRemoveGOAssignment = puGO->addAction(QString());
  miRemoveGOAssignment->setObjectName("miRemoveGOAssignment");
  miToGO = puGO->addAction(QString());
  miToGO->setObjectName("miToGO");
  // The state is worked out at each opening because the image assignment can change while the menu
  // exists.
  connect(puGO, &QMenu::aboutToShow, this, [this] {
    TBiLinkElement* e = Element();
    miToGO->setEnabled(e && e->fGoIndex >= 0);
    miRemoveGOAssignment->setEnabled(e && e->fGoIndex >= 0);
  });
  connect(miRemoveGOAssignment, &QAction::triggered, this, [this] { RemoveGOAssignment(); });
  connect(miToGO, &QAction::triggered, this, [this] {
    if (TBiLinkElement* e = Element(); e && fWizardForm) fWizardForm->SetSelectedNode(kTabImages, e->fGoIndex);
  });
  cbElementGO->setContextMenuPolicy(Qt::CustomContextMenu);
  // The box's standard context menu is replaced by puGO; the position arrives in the box's own
  // coordinates and must be mapped to the screen.
  connect(cbElementGO, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { puGO->popup(cbElementGO->mapToGlobal(p)); });

  // the placeholders and the picker's name trees
  for (auto [edit, end, hint] : {std::tuple{ceBody1, '1', kMsgBody1}, std::tuple{ceBody2, '2', kMsgBody2}}) {
    edit->setText(QStr(Placeholder(end)));
    edit->setToolTip(ResQ(hint) + "\n\r" + edit->text());
  }
  ceBodyRef1->setText(QStr(Placeholder('1')));
  ceBodyRef2->setText(QStr(Placeholder('2')));
  ceBodyRef1->setToolTip(QStr(FormatResText(kMsgRefBody, {"1"})));
  ceBodyRef2->setToolTip(QStr(FormatResText(kMsgRefBody, {"2"})));
  if (fDataOwner) {
    // Names are added in GOList order, so an index in this box is the element's fGoIndex; sorting
    // or filtering the box would break that.
    for (int32_t i = 0; i < fDataOwner->GOList.Count(); ++i) cbElementGO->addItem(QStr(fDataOwner->GOList[i]->fName));
    // The list is fetched anew for each of the four members because the result is moved out of its
    // holder.
    for (TNamedList* l : {&BodyNameList1, &BodyNameList2, &BodyRefNameList1, &BodyRefNameList2})
      if (auto named = fDataOwner->GetElementNameList(etBody, false, false)) *l = std::move(*named);
    // only body 2 may be the external body of a subsystem
    TNamedEntry external;
    external.Text = "External#";
    external.Object = ExternalBody.get();
    // The entry goes second, after the list's first one: with five entries it lands at index 1.
    // The min lets it go to index 0 when the list is empty.
    BodyNameList2.insert(BodyNameList2.begin() + std::min<size_t>(1, BodyNameList2.size()), std::move(external));
  }
  cbElementGO->setPlaceholderText(ResQ(kMsgNoGO));
  lbElementType->hide();
  cbElementTypeEx->hide();
  // a list of the model's elements adds them here, as every list page does;
  // where the category has kinds, the button's arrow offers them (a plain
  // click adds an element without a kind)
  btnAdd->setVisible(!Owner);
  if (!Owner && AddsByKind(eType)) {
    puAddKind = new QMenu(this);
    puAddKind->setObjectName("puAddKind");
    // The menu is rebuilt each time it opens, so its entries take the add button's enabled state
    // of that moment.
    connect(puAddKind, &QMenu::aboutToShow, this, [this] {
      puAddKind->clear();
      const std::vector<TElementTypeItem> kinds = ElementTypeList(eType);
      for (size_t i = 0; i < kinds.size(); ++i) {
        QAction* a = puAddKind->addAction(QStr(kinds[i].Text));
        a->setObjectName(QString("miAddKind%1").arg(i));
        // The stored position is later used as an index into cbElementTypeEx and as the kind
        // itself, so both lists must keep the same order.
        a->setData(static_cast<int>(i));
        a->setEnabled(btnAdd->isEnabled());
      }
    });
    connect(puAddKind, &QMenu::triggered, this, [this](QAction* a) {
      GuardedEvent([&] { AddElementOfKind(a->data().toInt()); });
    });
    btnAdd->setMenu(puAddKind);
    btnAdd->setPopupMode(QToolButton::MenuButtonPopup);
  }
  FillElementTypeItems(cbElementTypeEx, eType);
  cbElementTypeEx->setPlaceholderText(ResQ(kMsgNoType));
}

TTwoBodyForm::~TTwoBodyForm() { DeleteLists(); }

void TTwoBodyForm::DeleteLists() {
  BodyNameList1.clear();
  BodyNameList2.clear();
  BodyRefNameList1.clear();
  BodyRefNameList2.clear();
}

// Null when nothing is selected or the data is not a two-body link; the handlers below rely on
// this test before they touch the element.
TBiLinkElement* TTwoBodyForm::Element() const { return dynamic_cast<TBiLinkElement*>(fData); }

// Empty for a null body. Where the owner is not a TQWMBSObject, the body's plain name has to do.
std::string TTwoBodyForm::FullName(TBody* Body) const {
  if (!Body) return {};
  if (auto* mbs = dynamic_cast<TQWMBSObject*>(fDataOwner)) return mbs->GetBodyFullName(Body);
  return Body->fName;
}

// A null Body shows the placeholder Ph. HintText 0 leaves the tooltip alone, as the reference body
// fields need, since theirs is set once in the constructor.
void TTwoBodyForm::ShowBodyEdit(TQwEdit* Edit, TBody* Body, int32_t HintText, const std::string& Ph) {
  Edit->setText(QStr(Body ? FullName(Body) : Ph));
  if (HintText > 0) Edit->setToolTip(ResQ(HintText) + "\n\r" + Edit->text());
}

void TTwoBodyForm::ShowBodies() {
  TBiLinkElement* e = Element();
  if (!e) return;
  ShowBodyEdit(ceBody1, e->GetBody1(), kMsgBody1, Placeholder('1'));
  ShowBodyEdit(ceBody2, e->ActualBody2(), kMsgBody2, Placeholder('2'));
  ShowBodyEdit(ceBodyRef1, e->fAutoDetectionRefBody1, 0, Placeholder('1'));
  ShowBodyEdit(ceBodyRef2, e->fAutoDetectionRefBody2, 0, Placeholder('2'));
}

// Loads E into the controls without marking anything as modified. With no link element the kind is
// cleared, and the body panel is hidden only if the list is empty too.
void TTwoBodyForm::SetCurrentData(TBasicElement* E) {
  // Taken before the base call, after which fData can no longer tell whether E was already on
  // display.
  const bool shown = E && E == fData;
  TDataListForm::SetCurrentData(E);
  if (FDataList && FDataList.Count() > 0 && !shown) PanelForBodies->show();
  // The former value is put back at the end instead of false, so a call made while an outer load
  // is running does not end that load's protection.
  const bool old = NewDataInit;
  NewDataInit = true;
  if (TBiLinkElement* e = Element()) {
    ShowBodies();
    // This may fire currentIndexChanged; with NewDataInit set, cDataModified returns before it
    // writes to the element.
    cbElementGO->setCurrentIndex(e->fGoIndex);
    SetElementType(e->GetElementType());
    SetAutoDetectionVisible(e->CanAutoDetection());
  } else {
    SetElementType(-1);
    if (!FDataList || FDataList.Count() == 0) PanelForBodies->hide();
    PanelForAutodetection->hide();
    PanelForGO->hide();
  }
  NewDataInit = old;
}

// The categories whose elements come in kinds. The constructor gives the add button its drop-down
// menu for these alone.
bool TTwoBodyForm::AddsByKind(TElementType Category) {
  return Category == etJoint || Category == etBFrc || Category == etSTrq || Category == etLFrc || Category == etCFrc ||
         Category == etSFrc;
}

// Adds an element through the normal button path, then gives it the kind at Index. A negative
// Index leaves it without a kind.
void TTwoBodyForm::AddElementOfKind(int32_t Index) {
  TBasicElement* before = fData;
  btnAddClick();
  // An unchanged fData means that no element was added; going on would give the kind to the
  // element selected before.
  if (!fData || fData == before || Index < 0) return;
  // the new element with its kind is the one step of the add
  SetCancelModified(true);
  SetElementTypeByIndex(Index);
  SetCancelModified(false);
  // The undo copy is taken after the kind is set, so it holds the finished element. A form inside
  // another form leaves this step out.
  if (!OwnerForm) SetUnDoCopy(fData);
}

// The panel may be hidden from the time when the list was empty, so it is shown again after the
// add.
void TTwoBodyForm::btnAddClick() {
  TDataListForm::btnAddClick();
  PanelForBodies->show();
}

// Called both to display the element's own kind and to apply a newly chosen one. A number past the
// end of the box clears its selection: with five items, 5 shows as -1 while fElementType keeps 5.
void TTwoBodyForm::SetElementType(int32_t i) {
  fElementType = i;
  const QSignalBlocker mute(cbElementTypeEx);
  cbElementTypeEx->setCurrentIndex(i < cbElementTypeEx->count() ? i : -1);
}

// Sets the kind without the confirmation that cbElementTypeChange asks for, which suits an element
// that has just been added.
void TTwoBodyForm::SetElementTypeByIndex(int32_t Index) {
  // no kind: the wizard's menu adds an element
  if (Index < 0) {
    btnAddClick();
    return;
  }
  SetElementType(Index);
  MarkElementModified();
}

// Does what a choice in the box by the user does, including the question before an existing kind
// is replaced.
void TTwoBodyForm::ChooseKindByIndex(int32_t Index) {
  if (Index < 0) {
    btnAddClick();
    return;
  }
  {
    const QSignalBlocker mute(cbElementTypeEx);
    cbElementTypeEx->setCurrentIndex(Index);
  }
  cbElementTypeChange();
}

// Compares the kind in the box with the element's own. Replacing an existing kind needs a Yes; any
// other answer puts the old entry back in the box.
void TTwoBodyForm::cbElementTypeChange() {
  TBiLinkElement* e = Element();
  if (!e) return;
  const int32_t old = e->GetElementType();
  // A box left without a selection falls back to the element's kind, so the comparison below then
  // finds nothing to change.
  if (cbElementTypeEx->currentIndex() < 0) {
    const QSignalBlocker mute(cbElementTypeEx);
    cbElementTypeEx->setCurrentIndex(old);
  }
  const int32_t chosen = cbElementTypeEx->currentIndex();
  if (chosen == old) return;
  if (old >= 0) {
    if (AppMessageDlg(GetResText(kMsgTypeChange), mtConfirmation, mbYes | mbCancel) != mrYes) {
      const QSignalBlocker mute(cbElementTypeEx);
      cbElementTypeEx->setCurrentIndex(old);
    } else {
      SetModifiedControl(cbElementTypeEx);
      // The data panel stays hidden while the kind is switched and waiting events are handled, so
      // the user does not see its controls half changed.
      PanelForData->hide();
      SetElementType(chosen);
      QApplication::processEvents();
      PanelForData->show();
      SetNodeChildren();
      MarkElementModified();
      SetDataModification(true);
    }
  }
  SetAutoDetectionVisible(e->CanAutoDetection());
}

// Sets the body at End 1 or 2 and shows it; other values of End and a null Body do nothing.
// Marking the change as a modification is left to the caller.
void TTwoBodyForm::SetBody(TBody* Body, int32_t End) {
  TBiLinkElement* e = Element();
  if (!Body || !e) return;
  if (End == 1) {
    e->SetBody1(Body);
    ShowBodyEdit(ceBody1, Body, kMsgBody1, Placeholder('1'));
  } else if (End == 2) {
    e->SetBody2(Body);
    ShowBodyEdit(ceBody2, Body, kMsgBody2, Placeholder('2'));
  }
}

// Opens the body picker under the field that Tag stands for, with the present body selected. It
// returns at once; the choice arrives later through fOnSelectElement.
void TTwoBodyForm::ceBody1ButtonClick(int32_t Tag) {
  TBiLinkElement* e = Element();
  if (!e) return;
  // Only one picker exists at a time: one still open is destroyed before its successor is made.
  delete BodyList;
  BodyList = new TElemListFrm(this);
  BodyList->setObjectName("BodyList");
  // SelectBody runs after this method has returned and learns only from this member which field
  // the choice is for.
  sBodyIndex = Tag;
  TQwEdit* edit = ceBody1;
  const TNamedList* list = &BodyNameList1;
  TBasicElement* current = e->GetBody1();
  switch (Tag) {
    case 1: list = &BodyNameList2; current = e->ActualBody2(); edit = ceBody2; break;
    // Tag 3 uses body 1's list with nothing selected; SelectBody changes no field for it.
    case 3: current = nullptr; break;
    case 4: list = &BodyRefNameList1; current = e->fAutoDetectionRefBody1; edit = ceBodyRef1; break;
    case 5: list = &BodyRefNameList2; current = e->fAutoDetectionRefBody2; edit = ceBodyRef2; break;
    default: break;
  }
  BodyList->fOnSelectElement = [this](QTreeWidget*, bool& ShouldClose) {
    // The result is not used here: the picker closes whatever was chosen, even an entry that is
    // not a body.
    bool accepted = false;
    SelectBody(BodyList->SelectedElement(), accepted);
    ShouldClose = true;
  };
  BodyList->FOnListFormDestroy = [this](TElemListFrm* Sender) {
    // The comparison keeps a late notice from an earlier picker from clearing the pointer to the
    // one now open.
    if (BodyList == Sender) BodyList = nullptr;
  };
  // The list has to be filled before the current body can be selected in it.
  BodyList->SetElemList(list);
  BodyList->SelectElement(current);
  BodyList->PlaceUnderControl(edit);
  BodyList->show();
  BodyList->raise();
  BodyList->activateWindow();
  BodyList->TreeView1->setFocus();
}

// Writes the picked body to the end named by sBodyIndex. Picking the body already set is accepted
// but marks no modification. An object that is not a body leaves the element's bodies as they are
// and Accepted untouched.
void TTwoBodyForm::SelectBody(TBasicElement* Obj, bool& Accepted) {
  TBiLinkElement* e = Element();
  auto* body = dynamic_cast<TBody*>(Obj);
  if (!e) return;
  if (body) {
    switch (sBodyIndex) {
      case 0:
        if (body != e->GetBody1()) {
          e->SetBody1(body);
          ShowBodyEdit(ceBody1, body, kMsgBody1, Placeholder('1'));
          SetModifiedControl(ceBody1);
          MarkElementModified();
          SetDataModification(true);
          // Called for its override too: in TbiBdbiPtForm it rewrites the captions over the point
          // coordinates with the new body's name.
          cDataModified();
          ShowBodies();
        }
        break;
      case 1:
        // The comparison uses ActualBody2, the same value ShowBodies displays, so "unchanged"
        // means unchanged for the user.
        if (body != e->ActualBody2()) {
          e->SetBody2(body);
          ShowBodyEdit(ceBody2, body, kMsgBody2, Placeholder('2'));
          cDataModified();
          ShowBodies();
          SetModifiedControl(ceBody2);
          MarkElementModified();
          SetDataModification(true);
        }
        break;
      case 4:
        if (body != e->fAutoDetectionRefBody1) {
          e->SetAutoDetectionRefBody1(body);
          ShowBodyEdit(ceBodyRef1, body, 0, Placeholder('1'));
          SetModifiedControl(ceBodyRef1);
          SetDataModification(true);
          cDataModified();
        }
        break;
      case 5:
        if (body != e->fAutoDetectionRefBody2) {
          e->SetAutoDetectionRefBody2(body);
          ShowBodyEdit(ceBodyRef2, body, 0, Placeholder('2'));
          SetModifiedControl(ceBodyRef2);
          SetDataModification(true);
          cDataModified();
        }
        break;
      default: break;
    }
    Accepted = true;
    SetAutoDetectionVisible(e->CanAutoDetection());
  }
  // Runs for every choice while an element is loaded, including one that changed nothing.
  e->Refresh();
}

// Remembers what was clicked in the image and offers its uses in a menu at the mouse. A point also
// brings its parent body.
void TTwoBodyForm::OnSelectPoint(TBasicElement* Obj) {
  TBiLinkElement* e = Element();
  if (!e) return;
  if (auto* p = dynamic_cast<TQW3DPoint*>(Obj)) {
    SelectedPoint = p;
    SelectedBody = p->ParentBody();
  } else if (auto* b = dynamic_cast<TBody*>(Obj)) {
    // A point from an earlier click must be dropped, or the menu would offer it together with the
    // newly clicked body.
    SelectedPoint = nullptr;
    SelectedBody = b;
  }
  if (!SelectedBody) return;
  RefreshBodyMenu();
  puSelectBody->popup(QCursor::pos());
}

// Hides the entries that would change nothing. If the clicked body is body 1 but not body 2, "as
// body 1" disappears, "as body 2" stays, and the point entry shows if a point was clicked.
void TTwoBodyForm::RefreshBodyMenu() {
  TBiLinkElement* e = Element();
  if (!e || !SelectedBody) return;
  const std::string n = FullName(SelectedBody);
  miBody1->setText(QStr(FormatOneString(GetResText(kMsgAsBody1), n)));
  miBody1->setVisible(SelectedBody != e->GetBody1());
  miBody2->setText(QStr(FormatOneString(GetResText(kMsgAsBody2), n)));
  miBody2->setVisible(SelectedBody != e->ActualBody2());
  miPoint->setText(QStr(FormatOneString(GetResText(kMsgAsPoint), n)));
  // A point's coordinates belong to its own body, so the entry is offered only when that body is
  // already at one of the ends.
  miPoint->setVisible(SelectedPoint && (SelectedBody == e->GetBody1() || SelectedBody == e->ActualBody2()));
}

// Handles entries 1 and 2, the change of a body. Entry 3 passes through without a change here and
// is completed by the subclass's override.
void TTwoBodyForm::puPointClick(QAction* Item) {
  TBiLinkElement* e = Element();
  if (!e || !Item || !SelectedBody) return;
  const int tag = Item->data().toInt();
  if (tag == 1 || tag == 2) {
    SetModifiedControl(tag == 1 ? ceBody1 : ceBody2);
    SetBody(SelectedBody, tag);
    MarkElementModified();
    SetDataModification(true);
  }
  SetAutoDetectionVisible(e->CanAutoDetection());
}

void TTwoBodyForm::SetAutoDetectionVisible(bool) {
  // automatic detection of the attachment points is not offered in these forms
  PanelForAutodetection->hide();
}

// Opens the list of kinds for the user, but only when a row is selected and the box is visible,
// enabled and not yet focused.
void TTwoBodyForm::DropType() {
  if (GetDataIndex() < 0 || cbElementTypeEx->hasFocus() || !cbElementTypeEx->isVisible() ||
      !cbElementTypeEx->isEnabled())
    return;
  cbElementTypeEx->setFocus(Qt::OtherFocusReason);
  cbElementTypeEx->showPopup();
}

// Writes the chosen image to the element only if it differs, so a call made for another control's
// sake does not mark the image as modified.
void TTwoBodyForm::cDataModified() {
  TBiLinkElement* e = Element();
  if (NewDataInit || !e) return;
  if (cbElementGO->currentIndex() != e->fGoIndex) {
    e->SetGOIndex(cbElementGO->currentIndex());
    SetModifiedControl(cbElementGO);
    SetDataModification(true);
  }
}

void TTwoBodyForm::RemoveGOAssignment() {
  TBiLinkElement* e = Element();
  if (!e) return;
  {
    // Muted so that clearing the box does not run cDataModified, which would already write the
    // index and mark the change; the lines below do it once.
    const QSignalBlocker mute(cbElementGO);
    cbElementGO->setCurrentIndex(-1);
  }
  e->SetGOIndex(-1);
  SetModifiedControl(cbElementGO);
  SetDataModification(true);
}

// Gives the read-only body fields their mouse and keyboard behaviour and the image box its Delete
// key. Returning true stops the event before the control sees it.
bool TTwoBodyForm::eventFilter(QObject* Watched, QEvent* Event) {
  auto* edit = qobject_cast<TQwEdit*>(Watched);
  if (edit && (edit == ceBody1 || edit == ceBody2 || edit == ceBodyRef1 || edit == ceBodyRef2)) {
    const int32_t tag = edit->property("Tag").toInt();
    if (Event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(Event);
      if (m->button() == Qt::RightButton) {
        TBiLinkElement* e = Element();
        BodyTo = e ? (edit == ceBody1 ? e->GetBody1() : e->ActualBody2()) : nullptr;
        auto* mbs = dynamic_cast<TQWMBSObject*>(fDataOwner);
        // The base and external bodies get no "go to" menu, nor does a body absent from the
        // owner's list, because the command needs a row to select.
        if (BodyTo && BodyTo != BaseBody.get() && BodyTo != ExternalBody.get() && mbs &&
            mbs->BodyList.IndexOf(BodyTo) >= 0) {
          miGoToBody->setText(QStr(FormatOneString(GetResText(kMsgGoToBody), BodyTo->fName)));
          puToBody->popup(m->globalPosition().toPoint());
        }
        return true;
      }
      if (m->button() == Qt::LeftButton) {
        ceBody1ButtonClick(tag);
        return true;
      }
    }
    if (Event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(Event);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Down)
        ceBody1ButtonClick(tag);
      // nothing is typed into a body edit
      return k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab;
    }
  }
  if (Watched == cbElementGO && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    // Delete removes the assignment only if there is one; otherwise the key goes on to the common
    // combo box handling.
    if (k->key() == Qt::Key_Delete && cbElementGO->currentIndex() >= 0) {
      RemoveGOAssignment();
      return true;
    }
    return ComboBoxKeyDown(cbElementGO, k);
  }
  return TDataListForm::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- TbiBdbiPtForm

TbiBdbiPtForm::TbiBdbiPtForm(TWizardForm* Wizard, TElementType Category, TDataForm* Owner)
    : TTwoBodyForm(Wizard, Category, Owner) {
  setObjectName("biBdbiPtForm");
  PanelForPoints = new QWidget(PanelForData);
  PanelForPoints->setObjectName("PanelForPoints");
  // The next line uses the panel's layout without a test, so one is made here if the panel has
  // none.
  if (!PanelForData->layout()) new QVBoxLayout(PanelForData);
  PanelForData->layout()->addWidget(PanelForPoints);
  auto* outer = new QVBoxLayout(PanelForPoints);
  outer->setContentsMargins(0, 0, 0, 0);
  gbAttachmentPoints = new QGroupBox(PanelForPoints);
  gbAttachmentPoints->setObjectName("gbAttachmentPoints");
  outer->addWidget(gbAttachmentPoints);
  auto* grid = new QGridLayout(gbAttachmentPoints);
  lbBody1 = new QLabel(gbAttachmentPoints);
  lbBody1->setObjectName("lbBody1");
  lbBody2 = new QLabel(gbAttachmentPoints);
  lbBody2->setObjectName("lbBody2");
  // Addresses of the members, so that the loop can both create the six edits and store them in
  // their fields.
  TQwEdit** edits[] = {&edX1, &edY1, &edZ1, &edX2, &edY2, &edZ2};
  const char* names[] = {"edX1", "edY1", "edZ1", "edX2", "edY2", "edZ2"};
  for (int i = 0; i < 6; ++i) {
    auto* e = new TQwEdit(gbAttachmentPoints);
    e->setObjectName(names[i]);
    e->setProperty("Tag", i + 1);
    e->SetExpressionType(etAdvancedConst);
    // Six edits run as two ends of three axes: i = 4 gives end 2 and axis 2, which is edY2.
    const int end = i / 3 + 1, axis = i % 3 + 1;
    BindExpressionEdit(e, [this, end, axis](const std::string& text) {
      // The element is looked up when the text arrives, not captured, so the text goes to the one
      // selected then.
      if (TBiLinkElement* el = Element()) el->SetPointExpression(end, axis, text);
    });
    *edits[i] = e;
  }
  // The tags 0 and 1 are the values fFromImageMode takes, one less than the number of the end.
  auto makeFromImage = [this](const char* name, int32_t tag) {
    auto* b = new QToolButton(gbAttachmentPoints);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setText("+");
    connect(b, &QToolButton::clicked, this, [this, tag] { btnFromImageClick(tag); });
    return b;
  };
  btnFromImage1 = makeFromImage("btnFromImage1", 0);
  btnFromImage2 = makeFromImage("btnFromImage2", 1);
  grid->addWidget(lbBody1, 0, 0, 1, 3);
  grid->addWidget(btnFromImage1, 0, 3);
  grid->addWidget(edX1, 1, 0);
  grid->addWidget(edY1, 1, 1);
  grid->addWidget(edZ1, 1, 2);
  grid->addWidget(lbBody2, 2, 0, 1, 3);
  grid->addWidget(btnFromImage2, 2, 3);
  grid->addWidget(edX2, 3, 0);
  grid->addWidget(edY2, 3, 1);
  grid->addWidget(edZ2, 3, 2);
  gbAttachmentPoints->hide();
}

// Both arguments count from 1: (2, 3) gives edZ2. Anything outside 1 to 2 and 1 to 3 gives null,
// which the callers here do not test for, so they must stay in range.
TQwEdit* TbiBdbiPtForm::PointEdit(int32_t End, int32_t Axis) const {
  TQwEdit* e[2][3] = {{edX1, edY1, edZ1}, {edX2, edY2, edZ2}};
  return End >= 1 && End <= 2 && Axis >= 1 && Axis <= 3 ? e[End - 1][Axis - 1] : nullptr;
}

// Fills the six coordinate edits from the element and drops a point pick begun for the former one.
// Without a link element the whole group is hidden.
void TbiBdbiPtForm::SetCurrentData(TBasicElement* E) {
  fonSelectPointEx = nullptr;
  TTwoBodyForm::SetCurrentData(E);
  TBiLinkElement* e = Element();
  if (!e) {
    gbAttachmentPoints->hide();
    return;
  }
  gbAttachmentPoints->show();
  const bool old = NewDataInit;
  NewDataInit = true;
  for (int end = 1; end <= 2; ++end)
    for (int axis = 1; axis <= 3; ++axis) {
      TQwEdit* edit = PointEdit(end, axis);
      edit->setText(QStr(e->GetPointExpression(end, axis)));
      edit->setToolTip(ResQ(end == 1 ? kMsgPoint1 : kMsgPoint2));
      SetCExprHint(edit);
    }
  NewDataInit = old;
  SetBodyNames();
  RefreshFromImageButtons();
  // setChecked does not emit clicked, so releasing the buttons here does not start
  // btnFromImageClick.
  static_cast<QToolButton*>(btnFromImage1)->setChecked(false);
  static_cast<QToolButton*>(btnFromImage2)->setChecked(false);
  if (OnSetPointCallback) OnSetPointCallback(nullptr);
  fFromImageMode = -1;
}

// After a change of kind the element is asked again whether its points may come from the image.
void TbiBdbiPtForm::SetElementType(int32_t i) {
  TTwoBodyForm::SetElementType(i);
  RefreshFromImageButtons();
}

void TbiBdbiPtForm::SetBodyNames() {
  TBiLinkElement* e = Element();
  if (!e) return;
  lbBody1->setText(e->GetBody1() ? QStr(FullName(e->GetBody1())) : ResQ(kMsgNoBody1));
  lbBody2->setText(e->ActualBody2() ? QStr(FullName(e->ActualBody2())) : ResQ(kMsgNoBody2));
}

void TbiBdbiPtForm::RefreshFromImageButtons() {
  TBiLinkElement* e = Element();
  if (!e) return;
  btnFromImage1->setVisible(e->fCanPointsFromImage);
  btnFromImage2->setVisible(e->fCanPointsFromImage);
}

// The base part returns early while data is loading, but the captions and buttons are refreshed in
// any case.
void TbiBdbiPtForm::cDataModified() {
  TTwoBodyForm::cDataModified();
  SetBodyNames();
  RefreshFromImageButtons();
}

// A click on the active button ends the pick; a click on the other one moves it to that end. In
// mode 0, tag 0 gives -1 and tag 1 gives 1.
void TbiBdbiPtForm::btnFromImageClick(int32_t Tag) { SetFromImageMode(fFromImageMode == Tag ? -1 : Tag); }

// Mode is -1 for no pick, 0 for end 1 and 1 for end 2. Both buttons are set from it, so at most
// one is down, and the callback is installed only while a pick is on.
void TbiBdbiPtForm::SetFromImageMode(int32_t Mode) {
  const bool was = fFromImageMode != -1;
  fFromImageMode = Mode;
  static_cast<QToolButton*>(btnFromImage1)->setChecked(Mode == 0);
  static_cast<QToolButton*>(btnFromImage2)->setChecked(Mode == 1);
  if (OnSetPointCallback) {
    if (Mode != -1)
      OnSetPointCallback([this](TBasicElement* Obj) { PointSelectedFromImage(Obj); });
    else
      OnSetPointCallback(nullptr);
  }
  // Repaints only when picking starts or stops; going from end 1 to end 2 does not.
  if (was != (Mode != -1) && fWizardForm) fWizardForm->RepaintAnimation();
}

// Receives the object clicked during a pick. Anything but a point is ignored and the pick goes on
// waiting.
void TbiBdbiPtForm::PointSelectedFromImage(TBasicElement* Obj) {
  auto* p = dynamic_cast<TQW3DPoint*>(Obj);
  if (!p || fFromImageMode < 0) return;
  SelectedPoint = p;
  SelectedBody = p->ParentBody();
  const int32_t end = fFromImageMode + 1;
  if (fonSelectPointEx) fonSelectPointEx(p, end);
  // Must come before the mode is reset: TakePoint reads fFromImageMode to decide whether the
  // point's body also becomes the body of that end.
  TakePoint(end);
  SetFromImageMode(-1);
}

// With a null Item the base part is skipped and the selected point is taken directly. Entries 1
// and 2 stop after the base has changed the body.
void TbiBdbiPtForm::puPointClick(QAction* Item) {
  if (Item) TTwoBodyForm::puPointClick(Item);
  TBiLinkElement* e = Element();
  if (!e || !SelectedPoint) return;
  if (Item && Item->data().toInt() != 3) return;
  // If the point's body sits at both ends, end 1 receives the point.
  TakePoint(e->GetBody1() == SelectedBody ? 1 : 2);
}

// Copies the coordinate expressions of SelectedPoint to End, which must be 1 or 2. Outside a pick
// the bodies of the element stay as they are.
void TbiBdbiPtForm::TakePoint(int32_t End) {
  TBiLinkElement* e = Element();
  TQW3DPoint* p = SelectedPoint;
  if (!e || !p) return;
  // a point picked from the image: its body becomes the body of that end
  if (fFromImageMode >= 0 && p->ParentBody()) {
    if (End == 1 && e->GetBody1() != p->ParentBody()) e->SetBody1(p->ParentBody());
    if (End == 2 && e->ActualBody2() != p->ParentBody()) e->SetBody2(p->ParentBody());
  }
  // a point of another model (a subsystem): its expressions must hold in ours
  if (p->GetElOwner() != e->GetElOwner())
    for (int axis = 1; axis <= 3; ++axis)
      VerifyExpressionText(p->GetCoordExpression(axis), etAdvancedConst, e->GetElOwner(), this);
  std::string text[3];
  for (int axis = 1; axis <= 3; ++axis) text[axis - 1] = p->GetCoordExpression(axis);
  // The constructor makes these edits etAdvancedConst, so the check matters only after they have
  // been switched to plain constants.
  if (PointEdit(End, 1)->GetExpressionType() == etConstant) {
    std::string bad;
    // Collects the texts that are not plain numbers for the question: "1", "a" and "b*2" give " a
    // b*2".
    for (const std::string& t : text)
      if (!IsConstantText(t)) bad += " " + t;
    if (!bad.empty()) {
      if (AppMessageDlg(FormatOneString(GetResText(kMsgNotConstant), bad), mtConfirmation, mbYes | mbCancel) != mrYes)
        return;
      // After a Yes all three coordinates become numbers, including those that were constant
      // already, with six significant digits: 0.12345678 turns into 0.123457.
      for (int axis = 0; axis < 3; ++axis) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.6g", p->NumericValue(axis + 1));
        text[axis] = buf;
      }
    }
  }
  SetModifiedControl(PointEdit(End, 1));
  // The expressions are written only after the question is settled, so a Cancel leaves the
  // coordinates as they were.
  for (int axis = 1; axis <= 3; ++axis) e->SetPointExpression(End, axis, text[axis - 1]);
  SetDataModification(true);
  ReplaceCurrentData(e);
}

void TbiBdbiPtForm::edConstExprExit(TQwEdit* Edit) { TTwoBodyForm::edConstExprExit(Edit); }

bool TbiBdbiPtForm::eventFilter(QObject* Watched, QEvent* Event) { return TTwoBodyForm::eventFilter(Watched, Event); }

}  // namespace qw
