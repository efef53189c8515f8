/*
 * Runs three modal dialogs around identifiers: editing one, confirming a batch of new ones, and
 * asking for a line of text. The edit dialog tries the new name and expression on the real
 * identifier, looks at the errors and puts the old state back, so the edits reach the caller
 * through the boxes and not through the identifier. The batch dialog works the other way: closing
 * it writes the grid into the caller's identifiers and, when accepted, carries renames and values
 * on to the model. Both turn down bad input with a message and stay open.
 */
#include "model/forms/identifier_dialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

#include "foundation/forms/event_guard.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/expressions/interpreter.h"

namespace qw {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
std::string Msg1(int32_t Id, const std::string& Arg) { return FormatOneString(GetResText(Id), Arg); }

// a window below or right of the screen comes back into it
void KeepOnScreen(QWidget* w) {
  QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  QPoint p = w->pos();
  if (p.y() > area.height() || p.y() + w->height() > area.height()) p.setY(area.height() - 200);
  if (p.x() + w->width() > area.width()) p.setX(area.width() - 400);
  if (p != w->pos()) w->move(p);
}

// removes the identifiers that a failed check left pending in the list
void DropPending(TIdentifierList& List) {
  while (List.NewIdentifiers.Count() > 0) {
    TIdentifier* p = List.NewIdentifiers[0];
    // An identifier that is already in the list is removed there, and the loop relies on that
    // removal also taking it out of NewIdentifiers, since entry 0 is not deleted in this branch. A
    // pending one that is not in the list is only dropped from NewIdentifiers.
    if (List.Identifiers.IndexOf(p) >= 0) {
      List.Identifiers.Remove(p);
    } else {
      List.NewIdentifiers.Delete(0);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------- edit dialog

TIdenEditForm::TIdenEditForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Edit identifier"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  Label1 = new QLabel(Q(GetResText(736)), this);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(Q(GetResText(335)), this);
  Label2->setObjectName("Label2");
  Label3 = new QLabel(Q(GetResText(408)), this);
  Label3->setObjectName("Label3");
  EditName = new QLineEdit(this);
  EditName->setObjectName("EditName");
  EditExpr = new TQwEdit(this);
  EditExpr->setObjectName("EditExpr");
  EditExpr->SetExpressionType(etAdvancedConst);
  EditExpr->OnButtonClick = nullptr;
  EditExpr->OnDblClick = nullptr;
  EditComment = new QLineEdit(this);
  EditComment->setObjectName("EditComment");
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  auto* grid = new QGridLayout(this);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(EditName, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(EditExpr, 1, 1);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(EditComment, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 3, 0, 1, 2);
  // OK runs the check instead of accept(), so it closes the dialog only once everything has
  // passed.
  GuardedConnect(Button1, &QPushButton::clicked, this, [this] { ChooseIdentifier(); });
  GuardedConnect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TIdenEditForm::SetIdentifier(TIdentifier* Value) {
  fIden = Value;
  if (!fIden) return;
  EditName->setText(Q(fIden->Name));
  EditExpr->setText(Q(fIden->GetExpression()));
  EditComment->setText(Q(fIden->comment));
  hValue = fIden->GetValue();
  EditExpr->setEnabled(!fIden->InternalComputation);
  if (fIden->InternalComputation) Label2->setText(Q(GetResText(1648)));
}

bool TIdenEditForm::Refuse(const std::string& Msg, QLineEdit* Field, int32_t CaretPos) {
  AppMessageDlg(Msg, mtError, mbOK);
  Field->setFocus();
  if (CaretPos >= 0) Field->setCursorPosition(CaretPos);
  return false;
}

// The checks run from simple to costly: the form of the name, clashes with the list and the model,
// the syntax of the expression, and last two trial evaluations that change the identifier for a
// moment. Both trials write the old expression and value back, also when they fail, so after OK
// the identifier still holds its old data. What can remain is a set of new identifiers that the
// expression named, told by NewWereAdded.
bool TIdenEditForm::ChooseIdentifier() {
  if (!fIden) return false;
  const std::string name = Trim(S(EditName->text()));
  const std::string expr = S(EditExpr->text());
  TIdentifierList* list = fIden->Owner;
  TQWCustomObject* model = list ? list->Owner : nullptr;

  int32_t pos = 0;
  // The position from the check counts from 1 and the cursor from 0: a bad third character gives
  // pos 3 and cursor 2, and pos 0 puts the cursor at the start.
  if (!IsValidName(name, pos)) return Refuse(Msg1(330, name), EditName, pos > 0 ? pos - 1 : 0);
  if (IsReservedWord(name, true)) return Refuse(Msg1(332, name), EditName, -1);
  const std::string lower = LowerCase(name);
  if (lower == "e") return Refuse(Msg1(1193, name), EditName, -1);
  if (lower == "pi") return Refuse(Msg1(1194, name), EditName, -1);
  if (list) {
    const bool wasEnabled = fIden->fEnabled;
    // Switched off during the lookup so that the identifier does not find itself; otherwise
    // keeping the old name would count as a duplicate.
    fIden->fEnabled = false;
    TIdentifier* other = list->FindByName(name);
    fIden->fEnabled = wasEnabled;
    if (other) return Refuse(Msg1(331, name), EditName, -1);
  }
  if (model) {
    TComputeSource* variable = nullptr;
    TQWCustomObject* owner = nullptr;
    // Here 0 is the answer that the name already leads to a variable of the model, so it means
    // refusal and not success.
    if (model->GetVariableReference(name, variable, owner) == 0) return Refuse(Msg1(1510, name), EditName, -1);
  }
  {
    TErrorRecord record(model);
    record.ExprType = etAdvancedConst;
    if (!TranslateExpression(expr, record)) {
      std::string text = InterpreterErrorText(record.error, record.ErrorString);
      if (!record.ErrorMessage.empty()) text += "\n" + record.ErrorMessage;
      return Refuse(text, EditExpr, record.place > 0 ? record.place - 1 : 0);
    }
  }
  if (!list) {
    accept();
    return true;
  }

  // a new number must still let every expression below evaluate
  double number = 0;
  // Runs only for a plain number that really differs: with a value of 5, typing 5.0 gives a
  // difference of 0 and skips the trial, while 5.1 runs it.
  if (TryStrToFloat(Trim(expr), number) && std::fabs(number - fIden->GetValue()) > 1e-10) {
    const std::string keptExpr = fIden->GetExpression();
    const double keptValue = fIden->StoredValue();
    fIden->SetValue(number);
    int32_t errCode = 0;
    std::string failing;
    const bool ok = list->SolveAllBelow(fIden, errCode, failing);
    // The expression goes back first and the stored value after it, so that the value written last
    // is the one that stays.
    fIden->SetExpression(keptExpr);
    fIden->SetValueRapid(keptValue);
    if (!ok) {
      list->RefreshNumeric();
      return Refuse(InterpreterErrorText(errCode, "") + " \"" + failing + "\"", EditExpr, -1);
    }
    list->RefreshNumeric();
  }

  // the edited expression, with this identifier and those below marked
  const std::string keptName = fIden->Name;
  const std::string keptExpr = fIden->GetExpression();
  const double keptValue = fIden->StoredValue();
  fIden->Name = name;
  fIden->SetExpression(expr);
  // This identifier and the ones after it are marked before the evaluation, so that an expression
  // reaching one of them shows up as an error: an identifier may build only on those above it.
  list->MarkAllBelow(fIden);
  fIden->fMarked = true;
  // The result is not needed; the call fills fErrorCode and fErrorPlace, which are copied before
  // restore() clears them.
  fIden->GetValue();
  const int32_t code = fIden->fErrorCode;
  const int32_t place = fIden->fErrorPlace;
  list->EraseAllMarks();
  auto restore = [&] {
    fIden->Name = keptName;
    fIden->SetExpression(keptExpr);
    fIden->SetValueRapid(keptValue);
    fIden->fErrorCode = 0;
    fIden->fErrorPlace = 0;
  };
  if (code == ieNewIdentifiers) {
    restore();
    // The expression names identifiers that do not exist yet. They go in front of this one because
    // it depends on them, and restore() comes first so that the list is changed with the old state
    // in place.
    list->InsertNewBefore(fIden);
    fNewWereAdded = true;
  } else if (code != 0) {
    restore();
    DropPending(*list);
    list->RefreshNumeric();
    return Refuse(InterpreterErrorText(code, ""), EditExpr, place > 0 ? place - 1 : 0);
  } else {
    restore();
  }
  accept();
  return true;
}

void TIdenEditForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (parentWidget()) {
    const QPoint c = parentWidget()->geometry().center();
    move(c.x() - width() / 2, c.y() - height() / 2);
  }
  KeepOnScreen(this);
}

// ---------------------------------------------------------- new symbols

TNewSymbolsFrm::TNewSymbolsFrm(QWidget* parent) : QDialog(parent) {
  StringGrid = new QTableWidget(0, 3, this);
  StringGrid->setObjectName("StringGrid");
  StringGrid->setHorizontalHeaderLabels({Q(GetResText(736)), Q(GetResText(335)), Q(GetResText(408))});
  StringGrid->verticalHeader()->hide();
  StringGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  StringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid->installEventFilter(this);
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  cbSheets = new QComboBox(this);
  cbSheets->setObjectName("cbSheets");
  auto* v = new QVBoxLayout(this);
  v->addWidget(StringGrid);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Button1);
  bottom->addWidget(Label1);
  bottom->addWidget(cbSheets, 1);
  v->addLayout(bottom);
  GuardedConnect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Leaving a cell checks the one left behind; pr + 1 turns the table's row into the 1-based row
  // of CheckCell. A refused cell becomes current again, and fInCellCheck keeps that jump, which
  // fires this same signal, from starting another check.
  GuardedConnect(StringGrid, &QTableWidget::currentCellChanged, this, [this](int cr, int cc, int pr, int pc) {
    if (fInCellCheck || pr < 0 || pc < 0) return;
    if (cr == pr && cc == pc) return;
    if (!CheckCell(pc, pr + 1)) {
      fInCellCheck = true;
      StringGrid->setCurrentCell(pr, pc);
      fInCellCheck = false;
    }
  });
}

std::string TNewSymbolsFrm::CellText(int32_t ACol, int32_t ARow) const {
  QTableWidgetItem* item = StringGrid->item(ARow - 1, ACol);
  return item ? Trim(S(item->text())) : std::string();
}

// SetWizardProject has to come first, since the page names are taken from the project here. Entry
// i of nList and sList belongs to table row i, and sList keeps the names as they came in, which
// FormClose compares with the edited ones to find renames.
void TNewSymbolsFrm::AssignIdentifiers(const std::vector<TIdentifier*>& List) {
  nList = List;
  sList.clear();
  StringGrid->setRowCount(static_cast<int>(nList.size()));
  for (size_t i = 0; i < nList.size(); ++i) {
    TIdentifier* id = nList[i];
    const int r = static_cast<int>(i);
    StringGrid->setItem(r, 0, new QTableWidgetItem(Q(id->Name)));
    StringGrid->setItem(r, 1, new QTableWidgetItem(Q(FloatToStrGeneral(id->GetValue(), 14))));
    StringGrid->setItem(r, 2, new QTableWidgetItem(Q(id->comment)));
    sList.push_back(id->Name);
  }
  SetCanRenameSymbols(FCanRenameSymbols);
  cbSheets->clear();
  cbSheets->addItem(Q(GetResText(976)));
  if (fWizardProject && fWizardProject->IdentifierList)
    for (const TIdentifierPage& p : fWizardProject->IdentifierList->Pages) cbSheets->addItem(Q(p.Name));
  cbSheets->setCurrentIndex(0);
}

void TNewSymbolsFrm::SetCanRenameSymbols(bool Value) {
  FCanRenameSymbols = Value;
  for (int r = 0; r < StringGrid->rowCount(); ++r) {
    QTableWidgetItem* item = StringGrid->item(r, 0);
    if (!item) continue;
    Qt::ItemFlags f = item->flags();
    item->setFlags(Value ? (f | Qt::ItemIsEditable) : (f & ~Qt::ItemIsEditable));
  }
}

// An empty value passes and later counts as 0; comments and rows outside the grid pass without a
// test. With renaming off, names pass too, as the user could not correct them.
bool TNewSymbolsFrm::CheckCell(int32_t ACol, int32_t ARow) {
  if (ARow < 1 || ARow > StringGrid->rowCount()) return true;
  const std::string text = CellText(ACol, ARow);
  if (ACol == 0) {
    if (!FCanRenameSymbols) return true;
    if (!IsValidIdentName(text)) {
      AppMessageDlg(Msg1(214, text), mtInformation, mbOK);
      return false;
    }
    if (IsReservedWord(text, true)) {
      AppMessageDlg(Msg1(212, text), mtInformation, mbOK);
      return false;
    }
    for (int32_t r = 1; r <= StringGrid->rowCount(); ++r)
      if (r != ARow && SameText(CellText(0, r), text)) {
        AppMessageDlg(Msg1(737, text), mtInformation, mbOK);
        return false;
      }
  } else if (ACol == 1) {
    double v = 0;
    if (!text.empty() && !TryStrToFloat(text, v)) {
      AppMessageDlg(Msg1(215, text), mtInformation, mbOK);
      return false;
    }
  }
  return true;
}

// Runs for OK and for a cancel alike: the caller's identifiers get the grid texts in both cases,
// but with fDeclined set the renames and values are not carried into the model.
bool TNewSymbolsFrm::FormClose() {
  // The signal checks a cell only when it is left, so the current one still needs its check here.
  if (StringGrid->currentRow() >= 0 && StringGrid->currentColumn() >= 0 &&
      !CheckCell(StringGrid->currentColumn(), StringGrid->currentRow() + 1))
    return false;
  TIdentifierList* modelList = fWizardProject ? fWizardProject->IdentifierList.get() : nullptr;
  const int32_t rows = std::min<int32_t>(StringGrid->rowCount(), static_cast<int32_t>(nList.size()));
  // every row is checked before anything changes
  std::vector<double> values(rows, 0.0);
  for (int32_t r = 1; r <= rows; ++r) {
    const std::string text = CellText(1, r);
    if (!text.empty() && !TryStrToFloat(text, values[r - 1])) {
      AppMessageDlg(Msg1(317, text), mtError, mbOK);
      return false;
    }
  }
  bool noted = false;
  OldNewSymbols.clear();
  for (int32_t r = 1; r <= rows; ++r) {
    TIdentifier* id = nList[r - 1];
    const std::string name = CellText(0, r);
    if (modelList && modelList->FindByName(name)) {
      noted = true;
      OldNewSymbols.push_back(name);
    }
    id->Name = name;
    // An empty value cell was left at 0.0 above, so it sets a numerical identifier to 0; an
    // identifier with an expression keeps it.
    if (id->Numerical()) id->SetValue(values[r - 1]);
    id->comment = CellText(2, r);
  }
  if (FCanRenameSymbols && !fDeclined) {
    for (int32_t r = 1; r <= rows; ++r) {
      const std::string& oldName = sList[r - 1];
      const std::string newName = CellText(0, r);
      if (SameText(oldName, newName)) continue;
      // r counts from 1, so as an index it already points at the identifier after the renamed one:
      // for row 1 the search starts at nList[1]. Later ones that hold a plain number have no
      // expression to rewrite.
      for (int32_t j = r; j < static_cast<int32_t>(nList.size()); ++j) {
        TIdentifier* later = nList[j];
        if (later->Numerical()) continue;
        std::string expr = later->GetExpression();
        if (ReplaceSymbol(oldName, newName, expr) > 0) later->SetExpression(expr);
      }
      if (OnRenameIdentifier) {
        std::string protocol;
        OnRenameIdentifier(oldName, newName, protocol, nullptr);
      }
      if (OnReplaceSymbol) OnReplaceSymbol(oldName, newName);
    }
  }
  if (noted && modelList && !fDeclined) {
    for (TIdentifier* id : nList) {
      TIdentifier* m = modelList->FindByName(id->Name);
      // The model's identifier of the same name takes over number and comment, unless the lookup
      // found the new identifier itself.
      if (!m || m == id) continue;
      if (id->Numerical()) m->SetValue(id->StoredValue());
      m->comment = id->comment;
    }
  }
  return true;
}

void TNewSymbolsFrm::Button1Click() {
  TIdentifierList* modelList = fWizardProject ? fWizardProject->IdentifierList.get() : nullptr;
  if (modelList && cbSheets->currentIndex() > 0) {
    const std::string pageName = S(cbSheets->currentText());
    auto findPage = [&]() -> TIdentifierPage* {
      for (TIdentifierPage& p : modelList->Pages)
        if (SameText(p.Name, pageName)) return &p;
      return nullptr;
    };
    TIdentifierPage* page = findPage();
    if (!page && AppMessageDlg(Msg1(982, pageName), mtConfirmation, mbYes | mbNo) == mrYes) {
      modelList->Pages.push_back(TIdentifierPage{pageName, {}});
      page = &modelList->Pages.back();
    }
    if (page)
      for (TIdentifier* id : nList)
        if (!modelList->FindByName(id->Name)) page->Identifiers.push_back(id);
  }
  accept();
}

// Accept, cancel and Escape all pass here. fClosing stops a second close while FormClose shows a
// message, and fDeclined has to be set before FormClose reads it. A failed check keeps the dialog
// open.
void TNewSymbolsFrm::done(int r) {
  if (fClosing) return;
  fClosing = true;
  fDeclined = r != QDialog::Accepted;
  const bool ok = FormClose();
  fClosing = false;
  if (ok) QDialog::done(r);
}

bool TNewSymbolsFrm::eventFilter(QObject* o, QEvent* e) {
  if (o == StringGrid && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TNewSymbolsFrm::showEvent(QShowEvent* e) {
  setWindowTitle(Q(GetResText(1549)));
  QDialog::showEvent(e);
  raise();
  KeepOnScreen(this);
  FitLastColumn();
}

void TNewSymbolsFrm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FitLastColumn();
}

void TNewSymbolsFrm::FitLastColumn() {
  int used = 0;
  for (int c = 0; c < StringGrid->columnCount() - 1; ++c) used += StringGrid->columnWidth(c);
  const int rest = StringGrid->viewport()->width() - used;
  if (rest > 20) StringGrid->setColumnWidth(StringGrid->columnCount() - 1, rest);
}

// ---------------------------------------------------------- text input

TStringEditForm::TStringEditForm(QWidget* parent) : QDialog(parent) {
  AboutL = new QLabel(this);
  AboutL->setObjectName("AboutL");
  Edit = new QLineEdit(this);
  Edit->setObjectName("Edit");
  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton("Cancel", this);
  BitBtn2->setObjectName("BitBtn2");
  auto* v = new QVBoxLayout(this);
  v->addWidget(AboutL);
  v->addWidget(Edit);
  auto* h = new QHBoxLayout;
  h->addStretch();
  h->addWidget(BitBtn1);
  h->addWidget(BitBtn2);
  v->addLayout(h);
  GuardedConnect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
  GuardedConnect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// A text set alone serves as both: after SetFormCaption alone the prompt says the same, and a
// later SetPrompt then changes only the prompt.
void TStringEdit::SetPrompt(const std::string& Value) {
  fPrompt = Value;
  if (fFormCaption.empty()) fFormCaption = Value;
}

void TStringEdit::SetFormCaption(const std::string& Value) {
  fFormCaption = Value;
  if (fPrompt.empty()) fPrompt = Value;
}

bool TStringEdit::Modify() {
  TStringEditForm form;
  form.StringEdit = this;
  form.setWindowTitle(Q(fFormCaption));
  form.AboutL->setText(Q(fPrompt));
  form.Edit->setText(Q(Value));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    form.adjustSize();
    const QRect a = screen->availableGeometry();
    form.move(a.center() - QPoint(form.width() / 2, form.height() / 2));
  }
  if (form.exec() != QDialog::Accepted) return false;
  // Value changes only here, after OK; RenamePage counts on a cancel leaving it alone.
  Value = S(form.Edit->text());
  return true;
}

}  // namespace qw
