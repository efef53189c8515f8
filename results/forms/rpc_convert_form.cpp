/*
 * Runs a table dialog in which each channel of the assigned RPCData gets its unit conversion.
 * FillRows makes one row per channel; afterwards a row changes through the popup menu of column 1
 * or by a factor typed into column 2, and both write straight into the channel. fFilling separates
 * the table's own writes from the user's, so CellChanged acts on typing alone. The caller assigns
 * RPCData and calls FillRows before the dialog is shown, and reads the result code to learn which
 * button closed it.
 */
#include "results/forms/rpc_convert_form.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "results/rpc_data.h"

namespace qw {

namespace {
QString RpcQ(const std::string& s) { return QString::fromStdString(s); }
constexpr int kRpcChannelRole = Qt::UserRole + 1;
}  // namespace

TRPCConvertForm::TRPCConvertForm(QWidget* parent) : QDialog(parent) {
  setObjectName("RPCConvertForm");
  setWindowTitle("RPC III conversion");
  sgConversion = new QTableWidget(1, 3, this);
  sgConversion->setObjectName("sgConversion");
  sgConversion->setHorizontalHeaderLabels({RpcQ(GetResText(1471)), RpcQ(GetResText(1472)), RpcQ(GetResText(1473))});
  sgConversion->verticalHeader()->hide();
  sgConversion->setRowCount(0);
  sgConversion->horizontalHeader()->setStretchLastSection(true);
  sgConversion->setSelectionMode(QAbstractItemView::SingleSelection);
  sgConversion->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
  // An item view receives its mouse events on the viewport, so the filter sits there and not on
  // the table itself.
  sgConversion->viewport()->installEventFilter(this);
  pmConversion = new QMenu(this);
  pmConversion->setObjectName("pmConversion");
  for (int32_t t = 0; t < ConvSITypeCount; ++t) {
    QAction* a = pmConversion->addAction(RpcQ(ConvSIDescription(static_cast<TConvSIType>(t))));
    a->setData(t);
    // The type t is fixed for each action, while MenuRow is read when the action fires, so the
    // choice goes to the row that OpenMenu noted last.
    connect(a, &QAction::triggered, this, [this, t] { SetRowConversion(MenuRow, t); });
  }
  gbLoading = new QGroupBox(this);
  gbLoading->setObjectName("gbLoading");
  btnOK = new QPushButton("Load", gbLoading);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  cbUseConvertion = new QCheckBox("Convert to SI units", gbLoading);
  cbUseConvertion->setObjectName("cbUseConvertion");
  cbUseConvertion->setChecked(true);
  auto* gl = new QHBoxLayout(gbLoading);
  gl->addWidget(cbUseConvertion);
  gl->addWidget(btnOK);
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(gbLoading, 1);
  bottom->addWidget(btnClose);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(sgConversion, 1);
  lay->addLayout(bottom);
  // The check box picks the result code: mrOk when it is checked, mrNo when it is not.
  connect(btnOK, &QPushButton::clicked, this, [this] { done(cbUseConvertion->isChecked() ? mrOk : mrNo); });
  connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(sgConversion, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) { CellChanged(it); });
  // Column 1 is read-only, so a double click there opens the menu instead of an editor. The signal
  // carries no position, so the cursor's place is used.
  connect(sgConversion, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
    if (col == 1) OpenMenu(row, QCursor::pos());
  });
  resize(560, 320);
}

// The row number is also the channel index. Null without data or for a row outside the channels;
// the other methods rely on this as their range check.
TRPCChannel* TRPCConvertForm::ChannelOfRow(int Row) const {
  if (!RPCData || Row < 0 || Row >= RPCData->Channels.Count()) return nullptr;
  return RPCData->Channels.GetItem(Row);
}

void TRPCConvertForm::FillRows() {
  fFilling = true;
  const int n = RPCData ? RPCData->Channels.Count() : 0;
  sgConversion->setRowCount(n);
  for (int r = 0; r < n; ++r) {
    TRPCChannel* ch = RPCData->Channels.GetItem(r);
    // This precedes the making of the cells, which read the conversion's comment and factor from
    // the channel.
    ch->SetSIType();
    auto* c0 = new QTableWidgetItem(RpcQ(ch->FDescription + ", [" + ch->FUnitDescription + "]"));
    c0->setFlags(c0->flags() & ~Qt::ItemIsEditable);
    auto* c1 = new QTableWidgetItem(RpcQ(ch->FSIComment));
    c1->setFlags(c1->flags() & ~Qt::ItemIsEditable);
    auto* c2 = new QTableWidgetItem(RpcQ(FloatToStrShort(ch->FSIMultiplier)));
    c2->setData(kRpcChannelRole, r);
    sgConversion->setItem(r, 0, c0);
    sgConversion->setItem(r, 1, c1);
    sgConversion->setItem(r, 2, c2);
    // UpdateEditable reads the items of columns 1 and 2, so it has to follow the setItem calls.
    UpdateEditable(r);
  }
  sgConversion->resizeColumnsToContents();
  fFilling = false;
}

// The kind of conversion is recognised by the text in column 1, so that cell must hold its final
// text before this runs.
void TRPCConvertForm::UpdateEditable(int Row) {
  QTableWidgetItem* c2 = sgConversion->item(Row, 2);
  const TRPCChannel* ch = ChannelOfRow(Row);
  if (!c2 || !ch) return;
  // only a user conversion takes a typed factor
  const bool user = sgConversion->item(Row, 1) && sgConversion->item(Row, 1)->text() == RpcQ(ConvSIDescription(UserConv));
  c2->setFlags(user ? (c2->flags() | Qt::ItemIsEditable) : (c2->flags() & ~Qt::ItemIsEditable));
}

// A row or tag out of range changes nothing. The channel is set first and the cells are read back
// from it, so the table shows what the channel took.
void TRPCConvertForm::SetRowConversion(int Row, int32_t Tag) {
  TRPCChannel* ch = ChannelOfRow(Row);
  if (!ch || Tag < 0 || Tag >= ConvSITypeCount) return;
  fFilling = true;
  ch->SetConvSIType(static_cast<TConvSIType>(Tag));
  sgConversion->item(Row, 1)->setText(RpcQ(ch->FSIComment));
  sgConversion->item(Row, 2)->setText(RpcQ(FloatToStrShort(ch->FSIMultiplier)));
  UpdateEditable(Row);
  fFilling = false;
}

void TRPCConvertForm::CellChanged(QTableWidgetItem* item) {
  if (fFilling || !item || item->column() != 2) return;
  TRPCChannel* ch = ChannelOfRow(item->row());
  if (!ch) return;
  double v = 0;
  if (TryStrToFloat(Trim(item->text().toStdString()), v)) {
    ch->FSIMultiplier = v;
    return;
  }
  // not a number: the channel keeps its factor, the cell is edited again
  std::string msg = GetResText(5321);
  // The two characters of the placeholder give way to the refused text; a message without one is
  // shown as it stands.
  if (const size_t at = msg.find("%s"); at != std::string::npos) msg.replace(at, 2, item->text().toStdString());
  AppMessageDlg(msg, mtError, mbOK);
  sgConversion->setCurrentItem(item);
  sgConversion->editItem(item);
}

void TRPCConvertForm::OpenMenu(int Row, const QPoint& GlobalPos) {
  if (!ChannelOfRow(Row)) return;
  // popup returns at once and the action fires later, so the row has to be noted first.
  MenuRow = Row;
  pmConversion->popup(GlobalPos);
}

bool TRPCConvertForm::eventFilter(QObject* o, QEvent* e) {
  if (o == sgConversion->viewport() && e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::RightButton) {
      const QModelIndex idx = sgConversion->indexAt(me->position().toPoint());
      if (idx.isValid() && idx.column() == 1) {
        OpenMenu(idx.row(), me->globalPosition().toPoint());
        return true;
      }
    }
  }
  return QDialog::eventFilter(o, e);
}

}  // namespace qw
