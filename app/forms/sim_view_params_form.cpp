/*
 * Adds a row for choosing the body to follow to the base parameters dialog. SetBody fills it from
 * outside, the picker changes it, and the choice is kept as ElemIndex and SubsIndex. The picker
 * runs in a nested event loop, and CanDestroy blocks the closing of this form until that loop has
 * ended.
 */
#include "app/forms/sim_view_params_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "simulation/service_table.h"

namespace qw {

TIntAminWindParForm::TIntAminWindParForm(TQWMBSObject* Model, QWidget* parent)
    : TAminWindParForm(parent), fModel(Model) {
  setObjectName("IntAminWindParForm");
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(tr("Follow body"), this));
  seObservedBody = new QLineEdit(this);
  seObservedBody->setObjectName("seObservedBody");
  seObservedBody->setReadOnly(true);
  row->addWidget(seObservedBody);
  btnObservedBody = new QToolButton(this);
  btnObservedBody->setObjectName("btnObservedBody");
  btnObservedBody->setText("...");
  row->addWidget(btnObservedBody);
  fLayout->insertLayout(0, row);
  connect(btnObservedBody, &QToolButton::clicked, this, [this] { seObservedBodyButtonClick(); });
}

void TIntAminWindParForm::SetBody(int32_t Index, int32_t Subs) {
  std::string name;
  GetBodyNameByIndexStr(Index, Subs, name);
  seObservedBody->setText(QString::fromStdString(name));
  seObservedBody->setToolTip(QString::fromStdString(name));
  ElemIndex = Index;
  SubsIndex = Subs;
}

void TIntAminWindParForm::seObservedBodyButtonClick() {
  // The loop below keeps handling events, so a second click could arrive; a set ElemListForm turns
  // it away.
  if (!fModel || ElemListForm) return;
  CanDestroy = false;
  // the base and the model's bodies by their full names
  QDialog picker(this);
  picker.setObjectName("ElemListForm");
  picker.setWindowTitle(windowTitle());
  auto* lay = new QVBoxLayout(&picker);
  auto* list = new QListWidget(&picker);
  list->setObjectName("lbElements");
  list->addItem("Base0");
  // The order here matches the list shifted by one, since row 0 is the base: row 3 is bodies[2].
  std::vector<TBody*> bodies;
  for (int32_t i = 0; i < fModel->BodyList.Count(); ++i) {
    TBody* b = fModel->BodyList[i];
    bodies.push_back(b);
    list->addItem(QString::fromStdString(fModel->GetBodyFullName(b)));
  }
  lay->addWidget(list);
  picker.move(mapToGlobal(seObservedBody->geometry().bottomLeft()));
  ElemListForm = &picker;
  // The value -2 means nothing picked. It remains if the picker is closed without a choice, while
  // the line keeps its earlier name.
  ElemIndex = -2;
  // a pick closes the picker
  connect(list, &QListWidget::itemActivated, &picker, [&](QListWidgetItem* item) {
    const int row = list->row(item);
    std::string name;
    if (row == 0) {
      SubsIndex = 1;
      ElemIndex = 0;
      name = "Base0";
    } else if (row > 0 && row <= static_cast<int>(bodies.size())) {
      TBody* b = bodies[static_cast<size_t>(row - 1)];
      // A positive fSimGlobalIndex is used as it is, so 3 stays 3, and 0 or less becomes 1.
      SubsIndex = fModel->fSimGlobalIndex > 0 ? fModel->fSimGlobalIndex : 1;
      ElemIndex = fModel->GetElementLocalIndex(etBody, b);
      name = item->text().toStdString();
    }
    if (ElemIndex > -1) {
      seObservedBody->setText(QString::fromStdString(name));
      seObservedBody->setToolTip(QString::fromStdString(name));
    }
    picker.close();
  });
  QEventLoop loop;
  connect(&picker, &QDialog::finished, &loop, &QEventLoop::quit);
  picker.show();
  // If the picker were already closed, its finished signal would have passed and the loop would
  // never end, hence the test.
  if (picker.isVisible()) loop.exec();
  ElemListForm = nullptr;
  CanDestroy = true;
}

void TIntAminWindParForm::closeEvent(QCloseEvent* e) {
  // not while the picker is open
  if (!CanDestroy) {
    e->ignore();
    return;
  }
  TAminWindParForm::closeEvent(e);
}

// Escape reaches reject without going through closeEvent, so both need the guard. The picker is a
// child of this form but lives on the stack, so the form must not be destroyed while it is open.
void TIntAminWindParForm::reject() {
  if (CanDestroy) TAminWindParForm::reject();
}

}  // namespace qw
