/*
 * Gives data forms their shared machinery for taking a user's input into the model. A bound
 * control remembers its text on entry; on exit or Enter the new text is checked, handed to the
 * form's callback and reported through SetDataModification, which runs up to the root form for the
 * undo record and then redraws once. NewDataInit is the switch between filling controls from an
 * element and editing by the user: while it is set, the handlers write nothing. InputError carries
 * the verdict of the last check from one method to the next, and fDataOwner is the scope in which
 * names are looked up.
 */
#include "input/forms/data_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolTip>
#include <QKeyEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/forms/qw_edit.h"
#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/data_list_form.h"
#include "input/forms/form_util.h"
#include "input/forms/simple_edit_form.h"
#include "input/forms/wizard_form.h"
#include "model/custom_object.h"
#include "model/mbs_object.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/undo.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/expressions/interpreter.h"

namespace qw {

// Counts the SetDataModification calls now nested in each other, so that a change passed from form
// to owner repaints the animation once.
int32_t ModificationDepth = 0;

namespace {

constexpr int32_t kMsgValue = 335;
constexpr int32_t kMsgNotAName = 212;
constexpr int32_t kMsgExpressionIdentifiers = 1383;
// Marks the menu item that IdentifierPopup makes; items with a smaller number, or with no data at
// all, belong to others and survive its cleanup.
constexpr int kIdentItemTag = 1001;
// The Bind methods set these dynamic properties on controls, and eventFilter tells by them how to
// treat a watched control.
constexpr const char* kIdentPopupProperty = "qwIdentPopup";
constexpr const char* kFocusLabelProperty = "qwFocusLabel";
constexpr const char* kConstGridProperty = "qwConstGrid";

// ModificationDepth for the length of one call
struct TDepthGuard {
  // The destructor lowers the count on an early return or an exception too. A copy would lower it
  // a second time, hence no copying.
  TDepthGuard() { ++ModificationDepth; }
  ~TDepthGuard() { --ModificationDepth; }
  TDepthGuard(const TDepthGuard&) = delete;
  TDepthGuard& operator=(const TDepthGuard&) = delete;
};

// Moves a control horizontally only, keeping its top and height. A null control is skipped, so the
// Align methods can be called with gaps, and an unchanged position causes no new layout.
void Place(QWidget* c, int left, int width) {
  if (!c) return;
  if (c->x() != left || c->width() != width) c->setGeometry(left, c->y(), width, c->height());
}

}  // namespace

// Checks a text and lets the user define the names it introduces. For a text with new names a and
// b, defining a but not b refuses the whole text. The result is returned and also left in
// InputError, which the exit handlers read.
bool VerifyExpressionText(const std::string& Text, TExpressionType Kind, TQWCustomObject* Scope,
                          TDataForm* Requester) {
  int32_t position = 0;
  bool ok = VerifyExpression(Text, Kind, Scope, true, position);  // sets InputError
  if (Scope && Scope->IdentifierList && Scope->IdentifierList->NewIdentifiers.Count() > 0) {
    TIdentifierList& list = *Scope->IdentifierList;
    std::vector<std::string> names;
    // The names are copied before the dialog, so the lookup afterwards does not depend on what the
    // dialog leaves in the pending list.
    for (int32_t i = 0; i < list.NewIdentifiers.Count(); ++i) names.push_back(list.NewIdentifiers.Items(i)->Name);
    // the user defines the names the text introduced
    if (Scope->fWizardForm) Scope->fWizardForm->AddNewIdentifiers(true);
    // declined: the text names what the model does not know and is refused
    bool declined = false;
    // One name that is still unknown is enough to refuse the text.
    for (const std::string& n : names) declined = declined || !list.FindByName(n);
    if (declined) {
      // Names of a refused text must not stay pending, or a later check would meet them again.
      list.NewIdentifiers.Clear();
      ok = false;
    } else if (Requester && Requester->fonAddIdentifiers) {
      // Runs once the new names are in the model, so the requesting form can react to them.
      Requester->fonAddIdentifiers();
    }
  }
  // the new-identifier dialog runs checks of its own
  InputError = !ok;
  return ok;
}

// Picks the message for an error code and inserts Arg into it; codes without a line of their own
// here get text 272.
void ShowModelDataError(int32_t Code, const std::string& Arg) {
  int32_t id = 272;
  if (Code == 206) id = 303;
  if (Code == 208) id = 2;
  if (Code == 221) id = 287;
  AppMessageDlg(FormatOneString(GetResText(id), Arg), mtError, mbOK);
}

// ---------------------------------------------------------------- TDataForm

TDataForm::TDataForm(TWizardForm* Wizard, TDataForm* Owner)
    : QWidget(Owner ? static_cast<QWidget*>(Owner) : static_cast<QWidget*>(Wizard)), fWizardForm(Wizard),
      OwnerForm(Owner) {
  // the form is a holder: only its data panel is ever shown
  setAttribute(Qt::WA_DontShowOnScreen);
  hide();
  // The panel starts as a child of the hidden form; whoever shows the data takes the panel, not
  // the form.
  PanelData = new QWidget(this);
  PanelData->setObjectName("PanelData");
  // the scope: the enclosing form's, else the wizard's model
  if (OwnerForm)
    fDataOwner = OwnerForm->fDataOwner;
  else if (fWizardForm)
    fDataOwner = fWizardForm->fWizardProject;
}

TDataForm::~TDataForm() {
  // Set before the panel goes, so that a handler reached while its controls disappear finds the
  // form closing and records no change.
  fDestroying = true;
  // the data panel may live in the property panel: it goes with its form
  delete PanelData;
}

// Takes the scope again with each element, since the owner form's scope may have changed since
// construction. A null element leaves the panel's visibility as it was.
void TDataForm::SetCurrentData(TBasicElement* E) {
  fData = E;
  if (fWizardForm) SetDataOwner(OwnerForm ? OwnerForm->fDataOwner : fWizardForm->fWizardProject);
  if (E) PanelData->setVisible(true);
}

// Fills the controls with NewDataInit raised, so their change signals are not taken for edits. The
// former value is put back rather than false, also on an exception, which keeps an outer fill in
// force when calls are nested.
void TDataForm::ReplaceCurrentData(TBasicElement* E) {
  const bool old = NewDataInit;
  NewDataInit = true;
  try {
    SetCurrentData(E);
  } catch (...) {
    NewDataInit = old;
    throw;
  }
  NewDataInit = old;
}

// Writes a check box into its flag and returns true only if the flag changed. The control is named
// before SetDataModification because that call stores it in the undo record.
bool TDataForm::StoreCheck(QCheckBox* Box, bool& Flag) {
  if (NewDataInit || Box->isChecked() == Flag) return false;
  SetModifiedControl(Box);
  Flag = Box->isChecked();
  SetDataModification(true);
  return true;
}

void TDataForm::HideData(bool B) { PanelData->setVisible(!B); }

// Keeps a copy of the element as it is now, to serve as the state before the next change. A null
// element just drops the old copy.
void TDataForm::SetUnDoCopy(TBasicElement* E) {
  fUnDoCopy.reset();
  if (!E) return;
  fUnDoCopy = MakeElementCopy(E, E->fElOwner);
  if (fUnDoCopy && fDataOwner) fDataOwner->CorrectUNDOCopy(fUnDoCopy.get());
}

// Reports a change after it has been written to the element. An embedded form first passes it to
// its owner, so only the root deals with undo; then each level marks the project modified. Does
// nothing while controls are being filled, while the form is closing or without a scope.
void TDataForm::SetDataModification(bool Value) {
  if (NewDataInit || fDestroying || !fDataOwner) return;
  fModified = Value;
  TDepthGuard depth;
  if (OwnerForm) {
    // the root form keeps the undo records
    OwnerForm->SetDataModification(Value);
  } else if (!dynamic_cast<TQWCustomObject*>(fData)) {
    // The stored copy still holds the state before this change, so it goes into the undo record
    // first and is renewed afterwards. With values 1, 2, 3 in turn, the record of the second
    // change holds 2. With fCancelModified set no record is made, but the copy is still renewed.
    if (!fCancelModified) {
      // The control named by the handler comes first, because the focus may already have moved on
      // when the change is reported.
      QWidget* control = fModifiedControl ? fModifiedControl : GetEditedControl();
      if (fWizardForm && fUnDoCopy) fWizardForm->AddModifyEvent(meElement, fUnDoCopy.get(), control);
      fModifiedControl = nullptr;
    }
    SetUnDoCopy(fData);
  }
  if (fWizardForm) {
    SetProjectModified(Value);
    fWizardForm->ObjectDataModified(Value);
    // Depth 1 is the form where the change began. With three nested forms the root runs at depth 3
    // and its child at 2, so the repaint comes last, after the owners have finished.
    if (ModificationDepth == 1 && CanRedraw) fWizardForm->RepaintAnimation();
  }
}

void TDataForm::SetProjectModified(bool B) {
  if (fWizardForm && fWizardForm->fWizardProject) fWizardForm->fWizardProject->SetModified(B);
}

bool TDataForm::DestroyingProcess() {
  if (!fWizardForm) return false;
  return fWizardForm->QuitProcess;
}

TDataForm* TDataForm::GetRootForm() {
  TDataForm* f = this;
  // The limit of 100 steps ends the walk even if the chain of owners should loop.
  for (int guard = 0; f->OwnerForm && guard < 100; ++guard) f = f->OwnerForm;
  return f;
}

// Returns the focused control, or null when the focus is outside the panel's window. The window is
// tested, not the panel, so controls beside the panel count too.
QWidget* TDataForm::GetEditedControl() {
  QWidget* w = QApplication::focusWidget();
  if (!w || !PanelData->window()->isAncestorOf(w)) return nullptr;
  // the in-place editor of a grid stands for its grid
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<QAbstractItemView*>(p)) return p;
  return w;
}

// Brings a control to the front and focuses it, for which its tab pages must be turned first. Does
// nothing while the wizard is hidden.
void TDataForm::SetDataActiveControl(QWidget* C) {
  if (!C || (fWizardForm && !fWizardForm->isVisible())) return;
  // A control that already has the focus gets no entry event, so its entry text is taken here.
  if (auto* e = qobject_cast<TQwEdit*>(C)) OldTextData = e->text().toStdString();
  // pages of tab widgets on the way become current, outermost first
  for (QWidget* p = C; p && p != PanelData; p = p->parentWidget()) {
    // A page's parent is the stack inside the tab widget, so the tab widget itself is two levels
    // above the page.
    QWidget* stack = p->parentWidget();
    if (auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr)) tabs->setCurrentWidget(p);
  }
  if (C->isEnabled() && C->isVisibleTo(C->window()) && !C->hasFocus()) C->setFocus(Qt::OtherFocusReason);
}

// Object names may repeat in different containers, so the name of the direct parent decides.
// Returns null when no pair matches.
QWidget* TDataForm::GetControlByName(const std::string& Name, const std::string& ParentName) {
  for (QWidget* w : PanelData->findChildren<QWidget*>(forms::QStr(Name))) {
    const std::string parent = w->parentWidget() ? w->parentWidget()->objectName().toStdString() : std::string();
    if (parent == ParentName) return w;
  }
  return nullptr;
}

// ---------------------------------------------------------------- expression edits

void TDataForm::edExprEnter(TQwEdit* Edit) { OldTextData = Edit->text().toStdString(); }

// Keeps the user in an edit whose text was refused. A hidden or disabled edit cannot take the
// focus, so its text is cleared instead.
void TDataForm::KeepFocus(TQwEdit* Edit) {
  // the focus goes back after the focus change that left the edit is over
  if (Edit->isEnabled() && Edit->isVisibleTo(Edit->window())) {
    // The edit may be deleted before the timer fires; the guarded pointer is then null.
    QPointer<TQwEdit> e(Edit);
    QTimer::singleShot(0, Edit, [e] {
      if (e) e->setFocus(Qt::OtherFocusReason);
    });
  } else {
    Edit->clear();
  }
}

// Checks the text of an edit against the edit's own expression type and leaves the verdict in
// InputError. Without an element there is nothing to check and the input counts as good.
void TDataForm::edConstExprExit(TQwEdit* Edit) {
  // Cleared first, so that a refused or unchanged text does not leave the control of an earlier
  // edit to be recorded.
  SetModifiedControl(nullptr);
  if (!fData) {
    InputError = false;
    return;
  }
  const std::string text = Edit->text().toStdString();
  if (VerifyExpressionText(text, Edit->GetExpressionType(), fDataOwner, this)) {
    if (text != OldTextData) SetModifiedControl(Edit);
    const TExpressionType t = Edit->GetExpressionType();
    // Only these kinds get the value hint here.
    if (t == etConstant || t == etTimeFunction || t == etAdvancedConst) SetCExprHint(Edit);
    return;
  }
  // A closing form must not pull the focus back, so the refused text is dropped.
  if (fDestroying || (OwnerForm && OwnerForm->fDestroying)) {
    Edit->clear();
    return;
  }
  KeepFocus(Edit);
}

// Like edConstExprExit, but the caller gives the expression kind, no value hint is made, and an
// absent element does not skip the check. With the wizard hidden, a refused text gets the focus
// back only if AlwaysAct is set.
void TDataForm::ExprExit(TQwEdit* Edit, TExpressionType Kind, bool AlwaysAct) {
  SetModifiedControl(nullptr);
  const std::string text = Edit->text().toStdString();
  if (VerifyExpressionText(text, Kind, fDataOwner, this)) {
    if (text != OldTextData) SetModifiedControl(Edit);
    return;
  }
  if (fDestroying) return;
  if (AlwaysAct || (fWizardForm && fWizardForm->isVisible())) KeepFocus(Edit);
}

// Connects an edit to the element: Apply receives a text only after it passed the check and
// differs from the text on entry. Going from 2 to 3 and pressing Enter calls Apply once; leaving
// the edit afterwards finds 3 equal to OldTextData and does nothing.
void TDataForm::BindExpressionEdit(TQwEdit* Edit, std::function<void(const std::string& Text)> Apply) {
  auto exitHandler = [this, Apply](TQwEdit* e) {
    if (NewDataInit || !fData) return;
    edConstExprExit(e);
    const std::string text = e->text().toStdString();
    // InputError was just set by edConstExprExit. The order matters from here: Apply writes the
    // element, and only then may the change be reported.
    if (InputError || text == OldTextData) return;
    Apply(text);
    SetDataModification(true);
    // a second exit with the same text writes nothing
    OldTextData = text;
  };
  Edit->OnEnter = [this](TQwEdit* e) { edExprEnter(e); };
  Edit->OnExit = exitHandler;
  // a text shown anew (an undo, another element) in the edit that has the focus is
  // its text on entry: leaving it unchanged then writes nothing
  connect(Edit, &QLineEdit::textChanged, this, [this, Edit](const QString& text) {
    if (NewDataInit && Edit->hasFocus()) OldTextData = text.toStdString();
  });
  // the right button shows the identifiers of the expression
  Edit->setContextMenuPolicy(Qt::PreventContextMenu);
  // With the edit's own menu switched off, eventFilter finds this property on a right press and
  // opens the identifier pop-up.
  Edit->setProperty(kIdentPopupProperty, true);
  Edit->installEventFilter(this);
  // the edit's button, or Alt+Down in the edit, writes the text in the expression
  // editor; clicks only place the caret and select, so typing stays in the field
  auto editor = [this, exitHandler](TQwEdit* e) {
    if (NewDataInit || !fData || e->isReadOnly()) return;
    OldTextData = e->text().toStdString();
    std::string text = OldTextData;
    // A false result leaves the edit as it was; an accepted text takes the same path as a typed
    // one.
    if (!EditExpressionText(e->window(), text, e->GetExpressionType(), fDataOwner)) return;
    e->setText(forms::QStr(text));
    exitHandler(e);
  };
  Edit->OnDblClick = nullptr;
  Edit->OnButtonClick = editor;
  Edit->OnKeyDown = [this, exitHandler, editor](TQwEdit* e, int& Key, Qt::KeyboardModifiers Shift) {
    if (Key == Qt::Key_Down && (Shift & Qt::AltModifier)) {
      Key = 0;
      editor(e);
    } else if (Key == Qt::Key_Backspace && (Shift & Qt::AltModifier)) {
      e->undo();
      Key = 0;
    } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      // Enter applies the text without leaving the edit and makes it the new entry text.
      exitHandler(e);
      OldTextData = e->text().toStdString();
      Key = 0;
    }
  };
}

// Shows the evaluated expression in the tool tip with six significant digits, so 2/3 reads
// 0.666667. Works on the project's identifiers and does nothing without a project.
void TDataForm::SetCExprHint(TQwEdit* Edit) {
  if (!fWizardForm || !fWizardForm->fWizardProject) return;
  std::string error;
  const double v = EvalExpression(fWizardForm->fWizardProject->IdentifierList.get(), Edit->text().toStdString(), error);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  const std::string label = GetResText(kMsgValue) + " = ";
  std::string hint = Edit->toolTip().toStdString();
  // A tip that starts with the value label holds only an earlier value and is replaced whole.
  // Otherwise the old value line is cut off before the new one is added, so values do not pile up
  // under the description.
  if (!hint.empty() && hint.rfind(label, 0) != 0) {
    // a description set by the form keeps its first lines
    const size_t cut = hint.find("\n\r" + label);
    if (cut != std::string::npos) hint.erase(cut);
    hint += "\n\r" + label + buf;
  } else {
    hint = label + buf;
  }
  Edit->setToolTip(forms::QStr(hint));
}


// ---------------------------------------------------------------- function names

void TDataForm::edFunctionNameExit(QLineEdit* Edit) {
  // Reports through InputError, which FunctionNameDone reads right after the call. A good name is
  // one that is well formed and not a reserved word.
  InputError = false;
  const std::string text = Edit->text().toStdString();
  int32_t pos = 0;
  if (IsValidName(text, pos) && !IsReservedWord(text, true)) return;
  // An empty text does not hold the user in the edit; the focus is taken back only for a wrong
  // name that was typed.
  if (!text.empty() && fWizardForm && fWizardForm->isVisible()) {
    if (Edit->isEnabled() && Edit->isVisibleTo(Edit->window())) {
      QPointer<QLineEdit> e(Edit);
      QTimer::singleShot(0, Edit, [e] {
        if (e) e->setFocus(Qt::OtherFocusReason);
      });
    } else {
      Edit->clear();
    }
  }
  AppMessageDlg(FormatOneString(GetResText(kMsgNotAName), text), mtError, mbOK);
  InputError = true;
}

// A plain QLineEdit has no exit callbacks, so the event filter watches it and finds Apply in a map
// by the edit's address. Binding the same edit again replaces its callback.
void TDataForm::BindFunctionNameEdit(QLineEdit* Edit, std::function<void(const std::string& Name)> Apply) {
  Edit->setProperty("qwFunctionName", true);
  Edit->installEventFilter(this);
  fFunctionNameApply[Edit] = std::move(Apply);
}

// Handles Enter and the loss of focus alike, applying a name that passed the check and differs
// from the text on entry.
void TDataForm::FunctionNameDone(QLineEdit* Edit) {
  if (NewDataInit || !fData) return;
  const std::string text = Edit->text().toStdString();
  // The entry text lives in a property of the edit, written on FocusIn, separately from the
  // OldTextData of expression edits.
  const std::string old = Edit->property("qwOldText").toString().toStdString();
  edFunctionNameExit(Edit);
  if (InputError || text == old) return;
  auto it = fFunctionNameApply.find(Edit);
  if (it != fFunctionNameApply.end() && it->second) it->second(text);
  // Enter followed by leaving the edit would otherwise apply the same name twice.
  Edit->setProperty("qwOldText", Edit->text());
  SetModifiedControl(Edit);
  SetDataModification(true);
}

// ---------------------------------------------------------------- identifier pop-up

std::vector<std::string> TDataForm::IdentifierNames(const std::string& Text) {
  // quoted texts name nothing
  std::string bare;
  // Each quote turns the skipping on or off, so an unclosed one drops the rest of the text. It
  // leaves a blank behind, which keeps names on both sides apart: a"x"b becomes a and b, not ab.
  bool quoted = false;
  for (char c : Text) {
    if (c == '"') {
      quoted = !quoted;
      bare += ' ';
    } else if (!quoted) {
      bare += c;
    }
  }
  std::vector<std::string> names;
  AddExpressionNames(bare, names);
  // the run's own variables are no identifiers
  static const char* const kRunNames[] = {"t", "x", "v", "p1", "p", "p2"};
  // Whole names are compared without regard to case: T goes just as t does, while x1 stays.
  std::erase_if(names, [](const std::string& n) {
    const std::string l = LowerCase(n);
    return std::find(std::begin(kRunNames), std::end(kRunNames), l) != std::end(kRunNames);
  });
  return names;
}

// Offers the names in a text as a submenu whose items lead to the identifier. The menu is kept
// between calls and only the submenu's item is made anew.
void TDataForm::IdentifierPopup(const std::string& Text, const QPoint& GlobalPos) {
  const std::vector<std::string> names = IdentifierNames(Text);
  if (names.empty() && !PopUpMenu) return;
  if (!PopUpMenu) {
    PopUpMenu = new QMenu(this);
    PopUpMenu->setObjectName("PopUpMenu");
  }
  // The loop runs over a copy of the action list, so removing entries is possible. Deletion waits
  // for the event loop, as an action may still be in use.
  for (QAction* a : PopUpMenu->actions())
    if (a->data().toInt() >= kIdentItemTag) {
      PopUpMenu->removeAction(a);
      a->deleteLater();
    }
  // Without names nothing pops up, and a menu left with no items is given up.
  if (names.empty()) {
    if (PopUpMenu->actions().isEmpty()) {
      PopUpMenu->deleteLater();
      PopUpMenu = nullptr;
    }
    return;
  }
  auto* sub = new QMenu(forms::ResQ(kMsgExpressionIdentifiers), PopUpMenu);
  sub->setObjectName("miExpressionIdentifiers");
  QAction* item = PopUpMenu->addMenu(sub);
  item->setData(kIdentItemTag);
  for (const std::string& n : names) {
    QAction* a = sub->addAction(forms::QStr(n));
    // The name is captured by value because the list is gone when the user clicks.
    GuardedConnect(a, &QAction::triggered, this, [this, n] {
      if (fWizardForm) fWizardForm->FindIdentifier(n);
    });
  }
  PopUpMenu->popup(GlobalPos);
}


// ---------------------------------------------------------------- identifier grids

int TDataForm::GridFixedRows(QTableWidget* Grid) const { return Grid->property("qwFixedRows").toInt(); }

// Sets up checking, hints and the expression editor for a grid. Cell edits are marked in
// ModifiedCell by cellChanged and checked when the editor closes, the current cell changes, Enter
// is pressed or the focus leaves.
void TDataForm::BindConstStringGrid(QTableWidget* Grid, int FixedRows) {
  Grid->setProperty("qwFixedRows", FixedRows);
  Grid->setProperty(kConstGridProperty, true);
  Grid->setMouseTracking(true);
  Grid->installEventFilter(this);
  // Both are watched because mouse and tool tip events arrive at the viewport, keys and focus
  // changes at the grid.
  Grid->viewport()->installEventFilter(this);
  Grid->viewport()->setProperty(kConstGridProperty, true);
  // a cell typed by the user is the edited cell
  GuardedConnect(Grid, &QTableWidget::cellChanged, this, [this](int row, int col) {
    // Cells written by the program, during a fill or with sgEnabled off, are no edits.
    if (NewDataInit || !sgEnabled) return;
    ModifiedCell.cRow = row;
    ModifiedCell.cCol = col;
    ModifiedCell.cModified = true;
  });
  // the editor closed (Enter, Tab): the cell is checked
  GuardedConnect(Grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                 [this, Grid](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                   // RevertModelCache means the user gave up the edit, so there is nothing to
                   // check.
                   if (hint != QAbstractItemDelegate::RevertModelCache && sgEnabled) ConstStringGridVerifyCell(Grid);
                 });
  // another cell only when the edited one passes
  GuardedConnect(Grid, &QTableWidget::currentCellChanged, this, [this, Grid](int row, int col, int, int) {
    if (!sgEnabled || NewDataInit) return;
    if (ModifiedCell.cModified && (row != ModifiedCell.cRow || col != ModifiedCell.cCol))
      ConstStringGridVerifyCell(Grid);
  });
  GuardedConnect(Grid, &QTableWidget::cellDoubleClicked, this,
                 [this, Grid](int row, int col) { ConstStringGridDblClick(Grid, row, col); });
}

// Checks the marked cell and, if it passes, lets the form take over the grid and removes the mark.
// Returns true at once when no cell is marked, so repeated calls from several events do no harm.
bool TDataForm::ConstStringGridVerifyCell(QTableWidget* Grid) {
  AModifiedCell& mc = ModifiedCell;
  bool ok = true;
  if (mc.cModified) {
    // Columns without a declared type get etExprNoType, which keeps the index below in range.
    if (static_cast<int>(mc.ExprTypes.size()) <= mc.cCol) mc.ExprTypes.resize(static_cast<size_t>(mc.cCol) + 1, etExprNoType);
    // Header rows and columns outside 0 to 255, the range of NumericCols, are not checked and
    // count as passed.
    if (mc.cRow >= GridFixedRows(Grid) && mc.cCol >= 0 && mc.cCol < 256) {
      QTableWidgetItem* item = Grid->item(mc.cRow, mc.cCol);
      const std::string text = item ? item->text().toStdString() : std::string();
      const TExpressionType t = mc.ExprTypes[static_cast<size_t>(mc.cCol)];
      // A numeric column must pass as a constant expression first; one that also has a listed type
      // is then checked a second time.
      if (mc.NumericCols.test(static_cast<size_t>(mc.cCol))) ok = VerifyExpressionText(text, etAdvancedConst, fDataOwner, this);
      if (ok && (t == etTimeFunction || t == etBFrcExpression || t == etAllTypeExpression))
        ok = VerifyExpressionText(text, t, fDataOwner, this);
    }
    if (!ok) {
      // the refused cell is selected again and keeps the focus
      {
        // Going back to the refused cell must not look like a move by the user; the handlers of
        // the grid stay quiet meanwhile.
        const forms::TFlagGuard quiet(NewDataInit);
        sgEnabled = false;
        Grid->setCurrentCell(mc.cRow, mc.cCol);
        sgEnabled = true;
      }
      if (!fWizardForm || fWizardForm->isVisible()) Grid->setFocus();
    } else {
      // The mark is still set here, so the form can see which cell was edited.
      ApplyConstSTringGridData(Grid);
      mc.cModified = false;
    }
  }
  return ok;
}

// In a numeric column an expression shows its value, so 2*3 gives 6, and a plain number shows
// nothing since the cell already says it. Other columns show their full text, which may be cut off
// in the cell. Header rows and empty cells have no hint.
std::string TDataForm::ConstStringGridCellHint(QTableWidget* Grid, int Row, int Col) {
  if (Row < GridFixedRows(Grid) || Row < 0 || Col < 0) return {};
  QTableWidgetItem* item = Grid->item(Row, Col);
  const std::string text = item ? Trim(item->text().toStdString()) : std::string();
  if (text.empty()) return {};
  if (Col < 256 && ModifiedCell.NumericCols.test(static_cast<size_t>(Col))) {
    double v = 0;
    if (TryStrToFloat(text, v)) {
      // The number is kept in Value even though no hint appears.
      ModifiedCell.Value = v;
      return {};
    }
    if (!fWizardForm || !fWizardForm->fWizardProject) return {};
    std::string error;
    v = EvalExpression(fWizardForm->fWizardProject->IdentifierList.get(), text, error);
    ModifiedCell.Value = v;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return GetResText(kMsgValue) + " = " + buf;
  }
  return text;
}

// Opens the expression editor for a cell whose column has an expression type; other columns ignore
// the double click.
void TDataForm::ConstStringGridDblClick(QTableWidget* Grid, int Row, int Col) {
  if (!fData || Row < GridFixedRows(Grid) || Col < 0) return;
  AModifiedCell& mc = ModifiedCell;
  if (static_cast<int>(mc.ExprTypes.size()) <= Col) mc.ExprTypes.resize(static_cast<size_t>(Col) + 1, etExprNoType);
  const TExpressionType t = mc.ExprTypes[static_cast<size_t>(Col)];
  if (t == etExprNoType) return;
  QTableWidgetItem* item = Grid->item(Row, Col);
  const std::string old = item ? item->text().toStdString() : std::string();
  std::string text = old;
  if (!EditExpressionText(Grid->window(), text, t, fDataOwner)) return;
  // A text that differs only in case or outer blanks counts as unchanged.
  if (LowerCase(Trim(text)) == LowerCase(Trim(old))) return;
  // A cell that was never filled has no item in a QTableWidget and needs one before it can hold
  // text.
  if (!item) {
    item = new QTableWidgetItem;
    Grid->setItem(Row, Col, item);
  }
  item->setText(forms::QStr(text));
  // Writing the text marks the cell through cellChanged only while that handler is active; setting
  // the mark here makes the check run in either case.
  mc.cRow = Row;
  mc.cCol = Col;
  mc.cModified = true;
  ConstStringGridVerifyCell(Grid);
  mc.cModified = true;
  ApplyConstSTringGridData(Grid);
}

// ---------------------------------------------------------------- spin edits and labels

void TDataForm::BindSpinEdit(QAbstractSpinBox* Spin, bool Angular) {
  // 1 stands for linear and 2 for angular; an unbound control reads as 0, which the event filter
  // passes over.
  Spin->setProperty("qwSpin", Angular ? 2 : 1);
  Spin->installEventFilter(this);
}

void TDataForm::BindLabel(QLabel* Label) {
  Label->setProperty(kFocusLabelProperty, true);
  Label->installEventFilter(this);
}

// Focuses the control a label belongs to by name: a click on LabelWidth goes to the sibling named
// Width. Only controls with the same parent are looked at, and case is ignored.
void TDataForm::LabelSetFocus(QLabel* Label) {
  const QString name = Label->objectName();
  if (name.size() <= 5 || !name.startsWith("Label", Qt::CaseInsensitive) || !Label->parentWidget()) return;
  const QString target = name.mid(5);
  for (QObject* o : Label->parentWidget()->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w == Label || w->objectName().compare(target, Qt::CaseInsensitive) != 0) continue;
    // The first sibling of that name ends the search, even if it is not an input control or cannot
    // take the focus.
    const bool kind = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w);
    if (kind && w->isVisible() && w->isEnabled()) w->setFocus(Qt::MouseFocusReason);
    return;
  }
}

bool TDataForm::eventFilter(QObject* Watched, QEvent* Event) {
  bool swallow = false;
  const QEvent::Type t = Event->type();
  // the controls' own events: paints, enabling, layout and the like pass
  // without a look at the controls' properties
  if (t != QEvent::ToolTip && t != QEvent::MouseButtonPress && t != QEvent::KeyPress && t != QEvent::FocusIn &&
      t != QEvent::FocusOut)
    return QWidget::eventFilter(Watched, Event);
  // A return inside this block leaves only the block; the last line still passes the event on
  // unless swallow was set.
  GuardedEvent([&] {
    auto* w = qobject_cast<QWidget*>(Watched);
    if (!w) return;
    if (w->property(kConstGridProperty).toBool()) {
      auto* grid = qobject_cast<QTableWidget*>(w);
      // For an event at the viewport the grid is its parent.
      if (!grid) grid = qobject_cast<QTableWidget*>(w->parentWidget());
      if (!grid) return;
      if (t == QEvent::ToolTip && w == grid->viewport()) {
        // the cell's hint
        auto* h = static_cast<QHelpEvent*>(Event);
        QTableWidgetItem* item = grid->itemAt(h->pos());
        const int row = item ? item->row() : -1, col = item ? item->column() : -1;
        // Stored as column, then row; -1 for both means the pointer is over no item.
        ModifiedCell.GridCoordOld = {static_cast<double>(col), static_cast<double>(row)};
        const std::string hint = item ? ConstStringGridCellHint(grid, row, col) : std::string();
        if (hint.empty())
          QToolTip::hideText();
        else
          QToolTip::showText(h->globalPos(), forms::QStr(hint), grid->viewport());
        swallow = true;
      } else if (t == QEvent::MouseButtonPress && w == grid->viewport() &&
                 static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) {
        auto* m = static_cast<QMouseEvent*>(Event);
        if (QTableWidgetItem* item = grid->itemAt(m->position().toPoint()))
          IdentifierPopup(item->text().toStdString(), m->globalPosition().toPoint());
        swallow = true;
      } else if (t == QEvent::KeyPress && w == grid) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // Enter reaches the grid only when the edited cell passes.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) swallow = !ConstStringGridVerifyCell(grid);
      } else if (t == QEvent::FocusOut && w == grid) {
        // leaving the grid, not for its own cell editor
        QWidget* to = QApplication::focusWidget();
        // The in-place editor is a descendant of the grid, so opening it is not leaving. On a real
        // exit the data are applied even with no cell marked, because the check then returns true.
        if (!to || !grid->isAncestorOf(to))
          if (ConstStringGridVerifyCell(grid)) ApplyConstSTringGridData(grid);
      }
    } else if (t == QEvent::MouseButtonPress && w->property(kIdentPopupProperty).toBool()) {
      auto* m = static_cast<QMouseEvent*>(Event);
      if (m->button() == Qt::RightButton) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) IdentifierPopup(e->text().toStdString(), m->globalPosition().toPoint());
        swallow = true;
      }
    } else if (t == QEvent::MouseButtonPress && w->property(kFocusLabelProperty).toBool()) {
      // The press is not swallowed, so the label still receives it.
      if (auto* l = qobject_cast<QLabel*>(w)) LabelSetFocus(l);
    } else if (w->property("qwFunctionName").toBool()) {
      auto* e = qobject_cast<QLineEdit*>(w);
      if (!e) return;
      // The baseline that FunctionNameDone compares with.
      if (t == QEvent::FocusIn) e->setProperty("qwOldText", e->text());
      if (t == QEvent::FocusOut) FunctionNameDone(e);
      if (t == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          FunctionNameDone(e);
          swallow = true;
        }
      }
    } else if (const int spin = w->property("qwSpin").toInt(); spin > 0) {
      auto* s = qobject_cast<QAbstractSpinBox*>(w);
      if (!s) return;
      // Read at each entry, so a changed increment works from the next visit on. Integer boxes
      // keep their own step.
      if (t == QEvent::FocusIn) {
        // the step of the model's linear or angular increments
        if (auto* d = qobject_cast<QDoubleSpinBox*>(s); d && fWizardForm && fWizardForm->fWizardProject)
          d->setSingleStep(spin == 2 ? fWizardForm->fWizardProject->AngleIncrement
                                     : fWizardForm->fWizardProject->LinearIncrement);
      }
      const bool enter = t == QEvent::KeyPress && (static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Return ||
                                                   static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Enter);
      // The root form's flag counts too, since an owner may be filling its controls while this
      // embedded form's own flag is off. There is no comparison with an old value: SpinEditChanged
      // is called on each exit and must cope with an unchanged one.
      if ((enter || t == QEvent::FocusOut) && !NewDataInit && !GetRootForm()->NewDataInit) {
        // Turns typed text into the box's value before the handler reads it.
        s->interpretText();
        const forms::TFlagGuard entered(SpinEntered);
        SpinEditChanged(s);
        // Enter ends here, but a focus change must go on to the box.
        swallow = enter;
      }
    }
  });
  return swallow || QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- helpers of concrete forms

void TDataForm::AddComboItems(QComboBox* Combo, const TEditList& List, const std::string& First) {
  // First, if given, takes index 0 and moves the list's entries down by one. Null entries are left
  // out, so a combo index matches a list position only while the list has none.
  Combo->clear();
  if (!First.empty()) Combo->addItem(forms::QStr(First));
  for (int32_t i = 0; i < List.Count(); ++i)
    if (TBasicElement* e = List.Item(i)) Combo->addItem(forms::QStr(e->GetName()));
}

// Base0 takes index 0, so Names[i] stands at i + 1.
void TDataForm::AddComboFirstBody(QComboBox* Combo, const std::vector<std::string>& Names) {
  Combo->clear();
  Combo->addItem("Base0");
  for (const std::string& n : Names) Combo->addItem(forms::QStr(n));
}

// Two fixed entries come first, so Names[i] stands at i + 2, one further than in the first body's
// combo.
void TDataForm::AddComboSecondBody(QComboBox* Combo, const std::vector<std::string>& Names) {
  Combo->clear();
  Combo->addItem("External");
  Combo->addItem("Base0");
  for (const std::string& n : Names) Combo->addItem(forms::QStr(n));
}

// Returns the focused widget inside Parent, or null; Parent itself having the focus also gives
// null.
QWidget* TDataForm::FocusedControl(QWidget* Parent) {
  QWidget* f = QApplication::focusWidget();
  return f && Parent && Parent->isAncestorOf(f) ? f : nullptr;
}

// Runs the exit handler of the edit in use by hand, so its text is checked and stored when the
// page changes.
void TDataForm::DoTabChanging() {
  if (auto* e = qobject_cast<TQwEdit*>(GetEditedControl()); e && e->OnExit) e->OnExit(e);
}

// Looks at the enclosing forms only, not at this one. IsListForm must be asked first, as it is
// what makes the static cast valid.
bool TDataForm::OwnerDeleting() const {
  for (const TDataForm* f = OwnerForm; f; f = f->OwnerForm)
    if (f->IsListForm() && static_cast<const TDataListForm*>(f)->ElementDeleting) return true;
  return false;
}

// Null when the scope is not an object of this type, so callers must test it.
TQWMBSObject* TDataForm::GetMBSOwner() const { return dynamic_cast<TQWMBSObject*>(fDataOwner); }

void TDataForm::EditExpression(QWidget* Sender) {
  auto* e = qobject_cast<TQwEdit*>(Sender);
  // The sender may be a button instead of the edit; its qwEdit property then leads to the edit.
  if (!e && Sender) e = qobject_cast<TQwEdit*>(Sender->property("qwEdit").value<QWidget*>());
  if (!e || e->isReadOnly()) return;
  std::string text = e->text().toStdString();
  if (!EditExpressionText(e->window(), text, e->GetExpressionType(), fDataOwner)) return;
  e->setText(forms::QStr(text));
  if (e->OnExit) e->OnExit(e);
}

// ---------------------------------------------------------------- layout

void TDataForm::AlignHorz3(int W, QWidget* C1, QWidget* C2, QWidget* C3) {
  const int w = (W - 16) / 3;
  Place(C1, 4, w + 1);
  Place(C2, w + 8, w + 1);
  Place(C3, 2 * w + 12, w + 1);
}

// Two equal columns in the same manner; Mode 1 starts at the present left edge of C1 instead of 4.
// For W = 212 and x = 4, d is 100 and the columns start at 4 and 108. C1 is required, C2 may be
// null.
void TDataForm::AlignHorz2(int W, int Mode, QWidget* C1, QWidget* C2) {
  if (!C1) return;
  const int x = Mode == 1 ? C1->x() : 4;
  const int d = (W - x - 8) / 2;
  Place(C1, x, d + 1);
  Place(C2, x + d + 4, d + 1);
}

void TDataForm::AlignHorz1(int W, int Pos, QWidget* C) {
  // Uses the columns of AlignHorz3, so rows line up: 0 spans all three, 1 the first two, 2 the
  // last two, and 3 to 5 are single columns. For W = 316, case 1 is 205 wide and ends at 209,
  // where the second column ends.
  const int w = (W - 16) / 3;
  switch (Pos) {
    case 0: Place(C, 4, 3 * w + 9); break;
    case 1: Place(C, 4, 2 * w + 5); break;
    case 2: Place(C, w + 8, 2 * w + 5); break;
    case 3: Place(C, 4, w + 1); break;
    case 4: Place(C, w + 8, w + 1); break;
    case 5: Place(C, 2 * w + 12, w + 1); break;
    default: break;
  }
}

// Gives stacked controls one left edge and a width that ends 3 pixels before W. With Mode 1 the
// first control sets the left edge.
void TDataForm::AlignVert(int W, int Mode, std::initializer_list<QWidget*> Controls) {
  if (Controls.size() == 0 || !*Controls.begin()) return;
  QWidget* first = *Controls.begin();
  const int x = Mode == 1 ? first->x() : 4;
  const int width = Mode == 1 ? W - x - 3 : W - 7;
  if (width <= 0) return;
  int n = 0;
  for (QWidget* c : Controls) {
    // The list ends at the first null, and controls after the eighth are not placed.
    if (!c || ++n > 8) break;
    Place(c, x, width);
  }
}

// Stretches the panel's direct edits, combos and spin boxes to one column; labels and buttons stay
// where they are. Without a width of at least 1 the panel's own inner width is used.
void TDataForm::AlignCol1(QWidget* Panel, QWidget* Ref, int Width, int Mode) {
  if (!Panel) return;
  const int w = Width < 1 ? Panel->contentsRect().width() : Width;
  const int x = Mode == 1 && Ref ? Ref->x() : 4;
  const int width = Mode == 1 ? w - x - 3 : w - 7;
  if (width <= 0) return;
  for (QObject* o : Panel->children()) {
    auto* c = qobject_cast<QWidget*>(o);
    if (!c) continue;
    if (qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractSpinBox*>(c))
      Place(c, x, width);
    else if (qobject_cast<QGroupBox*>(c))
      AlignCol1(c, Ref, Width, Mode);
  }
}

// Replaces a combo's keyboard handling: Enter opens or confirms the list, and the arrows move only
// while it is open. The result is true on all paths, so the key goes no further.
bool TDataForm::ComboBoxKeyDown(QComboBox* Combo, QKeyEvent* Key) {
  const bool open = Combo->view() && Combo->view()->isVisible();
  switch (Key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (open) {
        Combo->hidePopup();
        Combo->setCurrentIndex(Combo->currentIndex());
        // Setting the index it already has emits no signal, so the choice is announced by hand.
        emit Combo->activated(Combo->currentIndex());
      } else {
        Combo->showPopup();
      }
      return true;
    case Qt::Key_Up:
      // With the list closed, Up is consumed without effect, so the value cannot change by
      // accident.
      if (open && Combo->currentIndex() > 0) Combo->setCurrentIndex(Combo->currentIndex() - 1);
      return true;
    case Qt::Key_Down:
      // With the list closed, Down only opens it; the selection moves from the next press on and
      // stops at the last item.
      if (!open)
        Combo->showPopup();
      else if (Combo->currentIndex() < Combo->count() - 1)
        Combo->setCurrentIndex(Combo->currentIndex() + 1);
      return true;
    default: return true;  // every other key is discarded
  }
}

}  // namespace qw
