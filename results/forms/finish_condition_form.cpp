/*
 * Builds a dialog for up to three finish conditions joined by "or" and writes each edit straight
 * into the linked TFinishConditions. Link stores the set and fills the controls through Init;
 * after that the click, change and drop handlers update one condition each and mark the set as
 * modified. They share fSet, which may be null, in which case they do nothing, while fFilling
 * keeps the box, operator and value handlers quiet during Init. Variables arrive by drag and drop
 * through eventFilter, and whole sets are loaded or saved as files.
 */
#include "results/forms/finish_condition_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/drag_object.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "results/finish_conditions.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/graph_var.h"
#include "results/variable_info.h"

namespace qw {

namespace finish_form_detail {

constexpr int32_t kMsgCaption = 5801, kMsgOpenHint = 5802, kMsgSaveHint = 5803, kMsgClose = 5804, kMsgOr = 5805;
constexpr int32_t kMsgVariableHint = 20112;
constexpr const char* kLastFinishFile = "last.fin";

QString FinishRes(int32_t id) { return QString::fromStdString(GetResText(id)); }

// the variable description a dragged item carries; null when it carries none
// or may not be dropped on finish conditions
const TVariableInfo* DroppedVariable(const TObject* item) {
  // dynamic_cast of a null item gives null, so an empty entry ends here too. The mask test lets
  // through only variables that list dtGRAPHIC_WINDOW among their drop targets.
  const auto* v = dynamic_cast<const TCustomVariable*>(item);
  if (!v || (v->GetAvailDropTargets() & dtGRAPHIC_WINDOW) == 0) return nullptr;
  // The result points into the dragged item's own data and is not owned, so it is usable only
  // while that item keeps its Element.
  const auto* data = dynamic_cast<const TElementData*>(v->Data());
  return data ? dynamic_cast<const TVariableInfo*>(data->Element.get()) : nullptr;
}

// One suitable item is enough to accept the drag; the drop then skips the items that carry no
// variable.
bool CarriesVariable(const QMimeData* mime) {
  const TQWCustomDragObject* drag = DragObjectOf(mime);
  if (!drag) return false;
  for (const TObject* item : drag->Items)
    if (DroppedVariable(item)) return true;
  return false;
}

}  // namespace finish_form_detail

using finish_form_detail::FinishRes;
using finish_form_detail::DroppedVariable;
using finish_form_detail::CarriesVariable;
namespace fd = finish_form_detail;


std::string FinishValueText(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.10f", v);
  std::string s = b;
  // up to ten decimals, no trailing zeros
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The dot ends the zero stripping, so 100.0000000000 becomes 100. and then 100, keeping the
    // zeros of the whole part.
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A tiny negative such as -1e-12 prints as -0.0000000000, which the stripping leaves as -0.
  return s == "-0" ? "0" : s;
}

TFormFinishCondition::TFormFinishCondition(QWidget* parent) : QDialog(parent) {
  setObjectName("FormFinishCondition");
  setWindowTitle(FinishRes(fd::kMsgCaption));
  resize(407, 170);
  auto* outer = new QVBoxLayout(this);
  PanelMain = new QWidget(this);
  PanelMain->setObjectName("PanelMain");
  auto* main = new QVBoxLayout(PanelMain);
  main->setContentsMargins(0, 0, 0, 0);
  PanelBottomFinish = new QWidget(PanelMain);
  PanelBottomFinish->setObjectName("PanelBottomFinish");
  auto* files = new QHBoxLayout(PanelBottomFinish);
  files->setContentsMargins(0, 0, 0, 0);
  btnOpen = new QToolButton(PanelBottomFinish);
  btnOpen->setObjectName("btnOpen");
  btnOpen->setText("...");
  btnOpen->setToolTip(FinishRes(fd::kMsgOpenHint));
  btnSave = new QToolButton(PanelBottomFinish);
  btnSave->setObjectName("btnSave");
  btnSave->setText("S");
  btnSave->setToolTip(FinishRes(fd::kMsgSaveHint));
  files->addWidget(btnOpen);
  files->addWidget(btnSave);
  files->addStretch(1);
  main->addWidget(PanelBottomFinish);
  auto* rows = new QGridLayout();
  main->addLayout(rows);
  for (int32_t k = 0; k < 3; ++k) {
    const int line = 2 * k;
    if (k > 0) {
      QLabel*& label = k == 1 ? Label0 : Label1;
      label = new QLabel(FinishRes(fd::kMsgOr), PanelMain);
      label->setObjectName(k == 1 ? "Label0" : "Label1");
      rows->addWidget(label, line - 1, 1);
      QCheckBox*& box = k == 1 ? CheckBox1 : CheckBox2;
      box = new QCheckBox(PanelMain);
      box->setObjectName(k == 1 ? "CheckBox1" : "CheckBox2");
      rows->addWidget(box, line, 0);
      connect(box, &QCheckBox::clicked, this, [this, k] { CheckBoxClick(k); });
    }
    auto* var = new QLineEdit(PanelMain);
    var->setObjectName(QString("ComboEditVar%1").arg(k));
    // The text is never typed: ShowName writes it from the set, and the event filter handles drags
    // over the field before the line edit does.
    var->setReadOnly(true);
    var->setAcceptDrops(true);
    var->installEventFilter(this);
    ComboEditVar[static_cast<size_t>(k)] = var;
    auto* button = new QToolButton(PanelMain);
    button->setObjectName(QString("ComboEditVar%1Button").arg(k));
    button->setText("...");
    button->setToolTip(FinishRes(fd::kMsgVariableHint));
    ComboEditVarButton[static_cast<size_t>(k)] = button;
    connect(button, &QToolButton::clicked, this, [this, k] { VarButtonClick(k); });
    auto* opr = new QComboBox(PanelMain);
    opr->setObjectName(QString("ComboBoxOpr%1").arg(k));
    // The position in this list is the value stored in fLogicalOperation, so the order must match
    // the lo constants.
    opr->addItems({">", ">=", "<", "<="});
    ComboBoxOpr[static_cast<size_t>(k)] = opr;
    connect(opr, &QComboBox::currentIndexChanged, this, [this, k](int) { OprChange(k); });
    auto* value = new QLineEdit(PanelMain);
    value->setObjectName(QString("CalcEdit%1").arg(k));
    value->installEventFilter(this);
    CalcEdit[static_cast<size_t>(k)] = value;
    // textEdited follows typing only, not setText, so filling the form does not come through here.
    connect(value, &QLineEdit::textEdited, this, [this, k](const QString&) { ValueChange(k); });
    connect(value, &QLineEdit::editingFinished, this, [this, k] { ValueChange(k); });
    auto* varLine = new QHBoxLayout();
    varLine->setSpacing(0);
    varLine->addWidget(var, 1);
    varLine->addWidget(button);
    rows->addLayout(varLine, line, 1);
    rows->addWidget(opr, line, 2);
    rows->addWidget(value, line, 3);
  }
  rows->setColumnStretch(1, 1);
  outer->addWidget(PanelMain, 1);
  PanelBottom = new QWidget(this);
  PanelBottom->setObjectName("PanelBottom");
  auto* bottom = new QHBoxLayout(PanelBottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addStretch(1);
  btnClose = new QPushButton(FinishRes(fd::kMsgClose), PanelBottom);
  btnClose->setObjectName("btnClose");
  // As an auto-default button of a dialog it could react to Enter and close the form.
  btnClose->setAutoDefault(false);
  bottom->addWidget(btnClose);
  outer->addWidget(PanelBottom);
  // The edits are already in the set by now, so closing has nothing left to apply.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnOpen, &QToolButton::clicked, this, [this] { OpenClick(); });
  connect(btnSave, &QToolButton::clicked, this, [this] { SaveClick(); });
}

// fSet is assigned first because SetReadOnly and Init work through it. The set is not owned and
// must outlive the link; Link(nullptr) detaches the form and leaves the last shown values in the
// controls.
void TFormFinishCondition::Link(TFinishConditions* Set) {
  fSet = Set;
  if (fSet) SetReadOnly(fSet->fReadOnly);
  Init();
}

// The flag is kept in the set as well as in the controls, since eventFilter reads it there before
// accepting a drag. btnClose lies outside PanelMain and stays usable.
void TFormFinishCondition::SetReadOnly(bool ReadOnly) {
  if (fSet) fSet->fReadOnly = ReadOnly;
  PanelMain->setEnabled(!ReadOnly);
  btnOpen->setEnabled(!ReadOnly);
  btnSave->setEnabled(!ReadOnly);
}

void TFormFinishCondition::Init() {
  if (!fSet) return;
  // setCurrentIndex emits currentIndexChanged, which runs OprChange; fFilling makes it return at
  // once while the rows are filled.
  fFilling = true;
  for (int32_t k = 0; k < 3; ++k) {
    const TFinishCondition& c = *fSet->Items(k);
    ShowName(k);
    const uint8_t op = c.fLogicalOperation;
    // An operation code above loLessEqual shows as no selection, and OprChange ignores index -1,
    // so the stored code stays until the user picks an operator.
    ComboBoxOpr[static_cast<size_t>(k)]->setCurrentIndex(op <= loLessEqual ? op : -1);
    CalcEdit[static_cast<size_t>(k)]->setText(QString::fromStdString(FinishValueText(c.fNumericalConstant)));
  }
  // setChecked emits no clicked signal, so the row states have to be applied by the explicit call
  // below.
  CheckBox1->setChecked(fSet->Items(1)->fEnabled);
  CheckBox2->setChecked(fSet->Items(2)->fEnabled);
  ApplyRowStates();
  fFilling = false;
}

void TFormFinishCondition::ShowName(int32_t Row) {
  const QString name = QString::fromStdString(fSet->Items(Row)->Name());
  ComboEditVar[static_cast<size_t>(Row)]->setText(name);
  ComboEditVar[static_cast<size_t>(Row)]->setToolTip(name);
}

// a row's controls follow its box; the third row's box only while the second is on
void TFormFinishCondition::ApplyRowStates() {
  auto row = [this](int32_t k, bool on) {
    ComboEditVar[static_cast<size_t>(k)]->setEnabled(on);
    ComboEditVarButton[static_cast<size_t>(k)]->setEnabled(on);
    ComboBoxOpr[static_cast<size_t>(k)]->setEnabled(on);
    CalcEdit[static_cast<size_t>(k)]->setEnabled(on);
  };
  // Row 0 has no box and is left alone. Disabling CheckBox2 changes neither its tick nor the third
  // condition's fEnabled.
  const bool second = CheckBox1->isChecked(), third = CheckBox2->isChecked();
  row(1, second);
  Label0->setEnabled(second);
  CheckBox2->setEnabled(second);
  row(2, third);
  Label1->setEnabled(third);
}

void TFormFinishCondition::CheckBoxClick(int32_t Row) {
  if (!fSet || fFilling) return;
  fSet->Items(Row)->fEnabled = (Row == 1 ? CheckBox1 : CheckBox2)->isChecked();
  fSet->fModified = true;
  ApplyRowStates();
}

void TFormFinishCondition::VarButtonClick(int32_t Row) {
  if (!fSet) return;
  TFinishCondition& c = *fSet->Items(Row);
  if (c.fVariableInfo) {
    c.fVariableInfo.reset();
    fSet->fModified = true;
  }
  ShowName(Row);
}

void TFormFinishCondition::OprChange(int32_t Row) {
  if (!fSet || fFilling) return;
  const int index = ComboBoxOpr[static_cast<size_t>(Row)]->currentIndex();
  if (index < 0) return;
  TFinishCondition& c = *fSet->Items(Row);
  if (c.fLogicalOperation != index) {
    c.fLogicalOperation = static_cast<uint8_t>(index);
    fSet->fModified = true;
  }
}

void TFormFinishCondition::ValueChange(int32_t Row) {
  if (!fSet || fFilling) return;
  double v = 0.0;
  // a text that is no number yet changes nothing
  if (!TryStrToFloat(CalcEdit[static_cast<size_t>(Row)]->text().trimmed().toStdString(), v)) return;
  TFinishCondition& c = *fSet->Items(Row);
  // Typing and leaving the field both call this method; a call that finds the same number does not
  // mark the set.
  if (c.fNumericalConstant != v) {
    c.fNumericalConstant = v;
    fSet->fModified = true;
  }
}

bool TFormFinishCondition::eventFilter(QObject* Watched, QEvent* Event) {
  for (int32_t k = 0; k < 3; ++k) {
    // Enter takes the value and is swallowed here, so the dialog does not see it as a command for
    // a button.
    if (Watched == CalcEdit[static_cast<size_t>(k)] && Event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(Event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        ValueChange(k);
        return true;
      }
    }
    if (Watched != ComboEditVar[static_cast<size_t>(k)]) continue;
    switch (Event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* d = static_cast<QDragMoveEvent*>(Event);
        if (fSet && !fSet->fReadOnly && CarriesVariable(d->mimeData()))
          d->acceptProposedAction();
        else
          d->ignore();
        // Returning true even for a refused drag keeps the line edit's own text drop handling out.
        return true;
      }
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(Event);
        TQWCustomDragObject* drag = DragObjectOf(d->mimeData());
        bool taken = false;
        if (fSet && drag)
          for (TObject* item : drag->Items)
            if (const TVariableInfo* info = DroppedVariable(item)) {
              // Every suitable item is put into the same row, so with several dragged variables
              // the last one stays.
              fSet->SetVariable(k, *info);
              fSet->fModified = true;
              taken = true;
              if (drag->OnDragDrop) drag->OnDragDrop(*drag, this);
            }
        if (taken) {
          ShowName(k);
          d->acceptProposedAction();
        }
        return true;
      }
      default: break;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TFormFinishCondition::OpenClick() {
  if (!fSet) return;
  std::string folder = Folder, name;
  if (!ChooseOpenFile(folder, name, "*.fin")) return;
  // a file that does not read is reported and leaves the set as it was
  if (fSet->LoadFromFile(JoinFolderFile(folder, name))) fSet->fModified = true;
  Init();
}

void TFormFinishCondition::SaveClick() {
  if (!fSet) return;
  // the file the next opening of the model reads
  std::string folder = Folder, name = fd::kLastFinishFile;
  if (!ChooseSaveFile(folder, name, "*.fin")) return;
  // the default extension
  if (name.find('.') == std::string::npos) name += ".fin";
  // A name without a dot has got the extension by now: run becomes run.fin, while run.1 is kept.
  fSet->SaveToFile(JoinFolderFile(folder, name));
}

}  // namespace qw
