/*
 * Shows the variables of the current model in a grid and writes the user's edits back to the
 * model's VarList. SetCurrentData picks the model and FillGrid copies its list into the grid, so
 * that grid row i stands for VarList[i]. CellChanged and the button handlers check a request,
 * change the list, mark the data as modified and fill the grid anew. A refused cell edit is undone
 * by the same refill, since the model still holds the old value. While FillGrid runs, fFilling
 * keeps its own cell changes from being taken for edits.
 */
#include "input/forms/variable_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "foundation/messages.h"
#include "input/forms/form_util.h"
#include "modeltext/error_code_messages.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "model/variables.h"
#include "modeltext/error_code_messages.h"

namespace qw {
namespace {

// without white space, in lower case
std::string Compact(const std::string& s) {
  // The result serves for comparison alone: " M 1" and "m1" both give "m1". The casts to unsigned
  // char are needed because isspace and tolower are undefined for negative char values.
  std::string r;
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string Trim(const std::string& s) {
  // For "  m1 " the first kept position is 2 and the last is 3, so 3 - 2 + 1 = 2 characters are
  // taken. A text of white space alone has no first position and gives an empty string.
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// the %s of a text in turn
std::string FormatTexts(std::string Text, std::initializer_list<std::string> Args) {
  // The search goes on behind each inserted text, so a "%s" inside an argument is not filled in
  // turn. Arguments without a place of their own are dropped.
  size_t at = 0;
  for (const std::string& a : Args) {
    at = Text.find("%s", at);
    if (at == std::string::npos) break;
    Text.replace(at, 2, a);
    at += a.size();
  }
  return Text;
}

void Refuse(const std::string& Text) { AppMessageDlg(Text, mtError, mbOK); }

}  // namespace

TVarForm::TVarForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("VarForm");
  auto* layout = new QVBoxLayout(PanelData);
  layout->setContentsMargins(4, 2, 4, 2);
  sgVariables = new QTableWidget(0, 3, PanelData);
  sgVariables->setObjectName("sgVariables");
  sgVariables->setHorizontalHeaderLabels({forms::ResQ(40271), forms::ResQ(261), forms::ResQ(130)});
  sgVariables->verticalHeader()->hide();
  sgVariables->setColumnWidth(0, 55);
  sgVariables->setColumnWidth(1, 80);
  sgVariables->horizontalHeader()->setStretchLastSection(true);
  sgVariables->setSelectionBehavior(QAbstractItemView::SelectRows);
  layout->addWidget(sgVariables);
  auto* buttons = new QHBoxLayout;
  auto button = [&](const char* name, const char* caption) {
    auto* b = new QPushButton(caption, PanelData);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  btnAddVariable = button("btnAddVariable", "+");
  btnInsert = button("btnInsert", "^+");
  btnDeleteVariable = button("btnDeleteVariable", "-");
  layout->addLayout(buttons);
  connect(btnAddVariable, &QPushButton::clicked, this, [this] { btnAddVariableClick(); });
  connect(btnInsert, &QPushButton::clicked, this, [this] { btnInsertClick(); });
  connect(btnDeleteVariable, &QPushButton::clicked, this, [this] { btnDeleteVariableClick(); });
  // Qt sends cellChanged for items set by code as well as for typed text, which is why CellChanged
  // has to test fFilling.
  connect(sgVariables, &QTableWidget::cellChanged, this, [this](int r, int c) { CellChanged(r, c); });
}

void TVarForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  // Any element that is not a TQWCustomObject, null included, leaves the model chosen before in
  // place.
  if (auto* m = dynamic_cast<TQWCustomObject*>(E)) QWObject = m;
  FillGrid();
}

void TVarForm::FillGrid() {
  fFilling = true;
  const int n = QWObject ? QWObject->VarList.Count() : 0;
  sgVariables->setRowCount(n);
  for (int i = 0; i < n; ++i) {
    TQWVariable* v = QWObject->VarList[i];
    auto* kind = new QTableWidgetItem(forms::QStr(v->GetNickName()));
    // The kind cannot be typed over, so CellChanged has to deal with columns 1 and 2 alone.
    kind->setFlags(kind->flags() & ~Qt::ItemIsEditable);
    sgVariables->setItem(i, 0, kind);
    sgVariables->setItem(i, 1, new QTableWidgetItem(forms::QStr(v->GetName())));
    sgVariables->setItem(i, 2, new QTableWidgetItem(forms::QStr(v->GetExpression())));
  }
  sgVariables->setVisible(n > 0);
  btnDeleteVariable->setEnabled(n > 0);
  btnInsert->setEnabled(n > 0);
  sgVariables->resizeColumnToContents(0);
  sgVariables->setColumnWidth(0, sgVariables->columnWidth(0) + 10);
  fFilling = false;
}

void TVarForm::CellChanged(int Row, int Col) {
  // NewDataInit is set while the wizard hands the form its data; changes made then are not the
  // user's.
  if (fFilling || NewDataInit || !QWObject || Row < 0 || Row >= QWObject->VarList.Count()) return;
  TQWVariable* v = QWObject->VarList[Row];
  const std::string text = sgVariables->item(Row, Col)->text().toStdString();
  if (Col == 1) {
    const std::string name = Trim(text);
    const std::string old = v->GetName();
    // A name that differs only in case or white space counts as the same one, and no expression is
    // rewritten for it.
    if (Compact(name) == Compact(old)) return;
    bool refused = false;
    for (int i = 0; i < QWObject->VarList.Count() && !refused; ++i)
      if (i != Row && Compact(QWObject->VarList[i]->GetName()) == Compact(name)) {
        Refuse(FormatOneString(GetResText(1510), name));
        refused = true;
      }
    if (!refused && QWObject->IdentifierList && QWObject->IdentifierList->FindByName(name)) {
      Refuse(FormatOneString(GetResText(331), name));
      refused = true;
    }
    if (refused) {
      FillGrid();
      return;
    }
    std::string protocol;
    // The uses in the expressions are rewritten from the old name to the new one, and then the
    // variable takes the new name itself. Both steps belong together: without the first,
    // expressions would go on using a name that no variable has.
    QWObject->ReplaceIdentifiers(old, name, nullptr, protocol);
    v->SetName(name);
    SetDataModification(true);
    FillGrid();
  } else if (Col == 2) {
    const std::string expr = Trim(text);
    if (expr == Trim(v->GetExpression())) return;
    // A text that fails the check never reaches the variable; the refill brings its stored
    // expression back into the cell.
    if (!VerifyExpressionText(expr, etAllTypeExpression, QWObject, this)) {
      FillGrid();
      return;
    }
    v->SetExpression(expr);
    SetDataModification(true);
    FillGrid();
  }
}

void TVarForm::btnAddVariableClick() {
  if (!QWObject) return;
  QWObject->VarList.Add(std::make_unique<TQWVariable>(QWObject, QWObject));
  SetDataModification(true);
  FillGrid();
}

void TVarForm::btnInsertClick() {
  if (!QWObject) return;
  // The current row is -1 when no cell has been chosen; the new variable is then appended instead
  // of going in before a row.
  const int row = sgVariables->currentRow();
  if (row < 0 || row >= QWObject->VarList.Count()) {
    btnAddVariableClick();
    return;
  }
  QWObject->VarList.Insert(row, std::make_unique<TQWVariable>(QWObject, QWObject));
  SetDataModification(true);
  FillGrid();
}

void TVarForm::btnDeleteVariableClick() {
  const int row = sgVariables->currentRow();
  if (!QWObject || row < 0 || row >= QWObject->VarList.Count()) {
    QApplication::beep();
    return;
  }
  TQWVariable* v = QWObject->VarList[row];
  // the uses of the name: a rename to itself counts them and changes nothing
  std::string uses;
  const int32_t count = QWObject->ReplaceIdentifiers(v->GetName(), v->GetName(), nullptr, uses);
  if (count > 0) {
    // The message names the variable, the number of its uses and the places listed in uses, in the
    // order of the text's three %s.
    Refuse(FormatTexts(GetResText(1511), {v->GetName(), std::to_string(count), uses}));
    return;
  }
  QWObject->VarList.Extract(v);
  SetDataModification(true);
  FillGrid();
}

}  // namespace qw
