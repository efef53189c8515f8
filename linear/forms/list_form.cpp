/*
 * Fills a list with one unchecked box per named entry and reports the ticked ones by position.
 * SetList builds the rows, the user or the popup menu changes their states, and GetCheckedArray
 * reads the states back from the widget. Changes made by hand or from the menu are announced
 * through fOnCheck, if it is set. The mode has to be chosen before SetList, which writes the
 * captions.
 */
#include "linear/forms/list_form.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "linear/index_lists.h"

namespace qw {

TListForm::TListForm(QWidget* owner) : QDialog(owner) {
  setObjectName("ListForm");
  auto* layout = new QVBoxLayout(this);
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName("CheckListBox1");
  CheckListBox1->setMouseTracking(true);
  // Mouse events of a scroll area go to its viewport, so the filter sits there; with tracking on,
  // moves arrive without a pressed button.
  CheckListBox1->viewport()->installEventFilter(this);
  CheckListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(CheckListBox1);
  auto* buttons = new QHBoxLayout;
  btnAccept = new QPushButton("OK", this);
  btnAccept->setObjectName("btnAccept");
  btnAccept->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  buttons->addWidget(btnAccept);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnAccept, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  N1 = PopupMenu->addAction("Check all");
  N1->setObjectName("N1");
  N2 = PopupMenu->addAction("Clear all");
  N2->setObjectName("N2");
  connect(N1, &QAction::triggered, this, [this] { N2Click(0); });
  connect(N2, &QAction::triggered, this, [this] { N2Click(1); });
  connect(CheckListBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu->popup(CheckListBox1->viewport()->mapToGlobal(p)); });
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
    if (fOnCheck) fOnCheck(CheckListBox1);
  });
}

void TListForm::SetList(const std::vector<std::pair<std::string, int32_t>>& list) {
  fList = list;
  // The rows are already in the list when their check state is set, so without the block
  // itemChanged would call fOnCheck while the list is being filled.
  const QSignalBlocker block(CheckListBox1);
  CheckListBox1->clear();
  for (const auto& [name, value] : fList) {
    std::string text = name;
    // In this mode an entry "Wheel" with the value 3 reads "Wheel(3)".
    if (mode == _lmValue) text += "(" + std::to_string(value) + ")";
    auto* item = new QListWidgetItem(QString::fromStdString(text), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

std::vector<int32_t> TListForm::GetCheckedArray() const {
  std::vector<int32_t> out;
  // Rows 0 and 2 checked give {1, 3}; nothing checked gives an empty vector.
  for (int i = 0; i < CheckListBox1->count(); ++i)
    if (CheckListBox1->item(i)->checkState() == Qt::Checked) out.push_back(i + 1);
  return out;
}

void TListForm::N2Click(int tag) {
  {
    // Holds back itemChanged so that fOnCheck runs once, after the loop, and not for each changed
    // row.
    const QSignalBlocker block(CheckListBox1);
    for (int i = 0; i < CheckListBox1->count(); ++i)
      CheckListBox1->item(i)->setCheckState(tag == 0 ? Qt::Checked : Qt::Unchecked);
  }
  if (fOnCheck) fOnCheck(CheckListBox1);
}

bool TListForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == CheckListBox1->viewport() && event->type() == QEvent::MouseMove) {
    const auto* e = static_cast<QMouseEvent*>(event);
    QListWidgetItem* item = CheckListBox1->itemAt(e->position().toPoint());
    const int row = item ? CheckListBox1->row(item) : -1;
    // The hint is rebuilt only when the pointer reaches another row; -1 means empty space and
    // clears it.
    if (row != cRow) {
      cRow = row;
      CheckListBox1->setToolTip(item ? QString::fromStdString(SplitHintText(item->text().toStdString())) : QString());
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qw
