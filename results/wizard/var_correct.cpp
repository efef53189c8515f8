/*
 * Asks the user what should become of an output variable whose element is missing, and hands the
 * answer back through a service callback. InstallVarCorrectForm registers a function that builds a
 * dialog per call, sets the element kind, then the message, runs it modally and returns WhatDo.
 * SetElementType puts a default name into the edit and keeps the name list for the picker, whose
 * choice comes back through ElementSelected. WhatDo starts as cancel and changes only in the
 * button handlers, so closing the dialog in another way counts as a cancel.
 */
#include "results/wizard/var_correct.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "input/forms/elem_list_form.h"
#include "model/mbs_object.h"
#include "results/services.h"
#include "results/variable_info.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"

namespace qw {

namespace {
// the model opened for simulation (its first subsystem's model); null when none
TQWMBSObject* OpenedModel() {
  // Subsystems are numbered from 1, so the count is checked before number 1 is asked for.
  TSimGeneralSubsystem* g = OwnRunData().State.SubsystemCount() > 0 ? OwnRunData().State.GeneralSubsystem(1) : nullptr;
  return g ? g->Owner : nullptr;
}
}  // namespace

TVarCorrectForm::TVarCorrectForm(QWidget* parent) : QDialog(parent), WhatDo(TVarWhatDo::vwdCancel) {
  setObjectName("VarCorrectForm");
  setWindowTitle(tr("Variable correction"));
  auto* lay = new QVBoxLayout(this);
  Memo = new QTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  Memo->setTextColor(Qt::red);
  Memo->setAlignment(Qt::AlignCenter);
  Memo->setFocusPolicy(Qt::NoFocus);
  lay->addWidget(Memo);
  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setObjectName("RadioGroup1");
  auto* rl = new QVBoxLayout(RadioGroup1);
  rbRemove = new QRadioButton(tr("The element was deleted: remove the variable"), RadioGroup1);
  rbRemove->setObjectName("rbRemove");
  rbRename = new QRadioButton(tr("The element has a new name: pick it"), RadioGroup1);
  rbRename->setObjectName("rbRename");
  rbRemove->setChecked(true);
  rl->addWidget(rbRemove);
  rl->addWidget(rbRename);
  lay->addWidget(RadioGroup1);
  auto* el = new QHBoxLayout;
  ceElement = new QLineEdit(this);
  ceElement->setObjectName("ceElement");
  ceElement->setReadOnly(true);
  ceElement->setEnabled(false);
  ceElement->installEventFilter(this);
  ceElementButton = new QToolButton(this);
  ceElementButton->setObjectName("ceElementButton");
  ceElementButton->setText("...");
  ceElementButton->setEnabled(false);
  el->addWidget(ceElement, 1);
  el->addWidget(ceElementButton);
  lay->addLayout(el);
  auto* bl = new QHBoxLayout;
  btnApply = new QPushButton(tr("Apply"), this);
  btnApply->setObjectName("btnApply");
  btnApply->setDefault(true);
  btnIgnore = new QPushButton(tr("Ignore"), this);
  btnIgnore->setObjectName("btnIgnore");
  btnCancel = new QPushButton(tr("Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  bl->addStretch();
  bl->addWidget(btnApply);
  bl->addWidget(btnIgnore);
  bl->addWidget(btnCancel);
  lay->addLayout(bl);

  // The name can be picked only while rbRename is checked; ceElementButtonClick and eventFilter
  // test the same enabled state.
  connect(rbRename, &QRadioButton::toggled, this, [this](bool on) {
    ceElement->setEnabled(on);
    ceElementButton->setEnabled(on);
  });
  connect(ceElementButton, &QToolButton::clicked, this, &TVarCorrectForm::ceElementButtonClick);
  connect(btnApply, &QPushButton::clicked, this, [this] {
    // The rename choice answers vwdNothing, which tells the service function to read the name from
    // ceElement. Until the user picks another, that is the name of the first element of the kind.
    WhatDo = rbRemove->isChecked() ? TVarWhatDo::vwdRemove : TVarWhatDo::vwdNothing;
    done(QDialog::Accepted);
  });
  connect(btnIgnore, &QPushButton::clicked, this, [this] {
    WhatDo = TVarWhatDo::vwdIgnore;
    done(QDialog::Accepted);
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    WhatDo = TVarWhatDo::vwdCancel;
    done(QDialog::Rejected);
  });
}

TVarCorrectForm::~TVarCorrectForm() {
  if (ElemListForm) ElemListForm->close();
}

void TVarCorrectForm::SetElementType(TElementType ElType) {
  FElementType = ElType;
  TQWMBSObject* m = OpenedModel();
  TBasicElement* first = m ? m->GetElement(0, ElType, true) : nullptr;
  if (first) {
    ElementList = m->GetElementNameList(ElType, false, false);
    std::string name;
    m->GetElementFullName(first, false, name);
    ceElement->setText(QString::fromStdString(name));
  } else {
    // With no element of the kind there is nothing to rename to. rbRemove is still checked when
    // the group is disabled, so Apply can then only answer with removal.
    RadioGroup1->setEnabled(false);
    ceElement->setText(QString::fromStdString(GetResText(kMsgNoElementOfKind)));
  }
}

void TVarCorrectForm::SetMessageText(const std::string& Text) {
  Memo->setPlainText(QString::fromStdString(Text));
  // setAlignment acts on the paragraphs in the selection, so the whole text is selected to centre
  // it, and the selection is cleared afterwards to leave no highlight.
  Memo->selectAll();
  Memo->setAlignment(Qt::AlignCenter);
  QTextCursor c = Memo->textCursor();
  c.clearSelection();
  Memo->setTextCursor(c);
}

void TVarCorrectForm::ceElementButtonClick() {
  if (!ElementList || !ceElement->isEnabled()) return;
  // The picker is made once and used again by later clicks; its destroy callback resets the
  // pointer, so that the next click makes a new one.
  if (!ElemListForm) {
    ElemListForm = new TElemListFrm(this);
    ElemListForm->fOnSelectElement = [this](QTreeWidget*, bool& ShouldClose) { ElementSelected(ShouldClose); };
    ElemListForm->FOnListFormDestroy = [this](TElemListFrm*) { ElemListForm = nullptr; };
  }
  ElemListForm->SetElemList(ElementList.get());
  ElemListForm->PlaceUnderControl(ceElement);
  ElemListForm->show();
}

void TVarCorrectForm::ElementSelected(bool& ShouldClose) {
  if (!ElemListForm) return;
  std::string name;
  // An interface is named by the text of its node; other kinds go through the selected element to
  // get its full name. Without a selection ShouldClose stays as it was.
  if (FElementType == etInterface) {
    QTreeWidgetItem* node = ElemListForm->TreeView1->currentItem();
    if (!node) return;
    name = node->text(0).toStdString();
  } else {
    TBasicElement* e = ElemListForm->SelectedElement();
    TQWMBSObject* m = OpenedModel();
    if (!e || !m) return;
    m->GetElementFullName(e, false, name);
  }
  ceElement->setText(QString::fromStdString(name));
  ceElement->setToolTip(ceElement->text());
  ShouldClose = true;
}

bool TVarCorrectForm::eventFilter(QObject* watched, QEvent* event) {
  // the name can only be picked: keys do nothing, a click opens the picker
  if (watched == ceElement) {
    if (event->type() == QEvent::KeyPress) return true;
    if (event->type() == QEvent::MouseButtonRelease && ceElement->isEnabled()) {
      ceElementButtonClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void InstallVarCorrectForm() {
  results::Services().CorrectVariable = [](TElementType kind, const std::string& message, std::string& picked) {
    TVarCorrectForm f(QApplication::activeWindow());
    f.SetElementType(kind);
    f.SetMessageText(message);
    f.exec();
    // picked is written only for the rename answer. The dialog lives on the stack, so its text has
    // to be copied out before the function returns.
    if (f.WhatDo == TVarWhatDo::vwdNothing) picked = f.ceElement->text().toStdString();
    return f.WhatDo;
  };
}

}  // namespace qw
