#pragma once
// The modal dialog in which the user picks, channel by channel, the unit
// conversion of an RPC III file before its data are loaded.
#include <cstdint>

#include <QDialog>

class QTableWidget;
class QTableWidgetItem;
class QMenu;
class QGroupBox;
class QPushButton;
class QCheckBox;

namespace qw {

class TRPCData;
class TRPCChannel;

class TRPCConvertForm : public QDialog {
  Q_OBJECT
 public:
  explicit TRPCConvertForm(QWidget* parent = nullptr);
  // one row per channel of RPCData, its conversion chosen from its unit
  void FillRows();
  // the conversion of row Row set from the table's row Tag
  void SetRowConversion(int Row, int32_t Tag);
  TRPCChannel* ChannelOfRow(int Row) const;

  QTableWidget* sgConversion;
  QMenu* pmConversion;
  QGroupBox* gbLoading;
  QPushButton* btnOK;
  QCheckBox* cbUseConvertion;
  QPushButton* btnClose;
  int MenuRow = 0;
  TRPCData* RPCData = nullptr;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void OpenMenu(int Row, const QPoint& GlobalPos);
  void CellChanged(QTableWidgetItem* item);
  void UpdateEditable(int Row);
  bool fFilling = false;
};

}  // namespace qw
