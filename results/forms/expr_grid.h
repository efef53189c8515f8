#pragma once
// The operation list editor of a calculated variable: a grid with one row
// per operation (TExprForm) and the palette of operations (TOperatFrm).
// Operands are typed into cells or dropped onto them: output variables (the
// wizard's mode) or stored curves (the computed mode) from other windows,
// and rows of the grid itself, each only onto a later row.
#include <cstdint>
#include <memory>

#include <QWidget>

#include "results/operation_list.h"

class QAbstractButton;
class QAction;
class QMenu;
class QStatusBar;
class QTableWidget;
class QTabWidget;

namespace qw {

class TCustomGraphVar;
class TQWCustomDragObject;
class TOperatFrm;

enum TVarExpressionMode { vemComputed, vemWizard };

class TExprForm : public QWidget {
  Q_OBJECT
 public:
  explicit TExprForm(QWidget* parent = nullptr);
  ~TExprForm() override;

  QTableWidget* ExprGrid = nullptr;
  QStatusBar* ExprSBar = nullptr;
  QStatusBar* OpratSBar = nullptr;  // where hints go (the wizard puts its own here)
  QMenu* PopupMenu1 = nullptr;
  QAction *NDelLine = nullptr, *NInsertLine = nullptr, *NClear = nullptr, *NShowExpr = nullptr,
          *NIdentInser = nullptr;
  TOperatFrm* OperatFrm = nullptr;

  std::unique_ptr<TOprList> OperationList;
  int32_t oprIndex = 0;
  bool TruncateByShortest = true;
  int32_t VarInterpolationOrder = 2;
  bool LocalVarDragged = false;

  TVarExpressionMode Mode() const { return fMode; }
  void SetMode(TVarExpressionMode m) { fMode = m; }
  QWidget* GridPanel() const { return fGridPanel; }
  // moves the grid into Panel (null: back to the editor)
  void SetGridPanel(QWidget* Panel);

  // an operation button of the palette pressed
  void OnOprBtnClick(QAbstractButton* Btn);
  // the grid drawn again from the list
  void RefreshGrid();
  // the list row of the grid's current row; -1 when it is none
  int32_t CurrentListRow() const;
  // the drag object of a row dragged out of the grid (its one variable is the row)
  TQWCustomDragObject* StartRowDrag(int32_t ListRow);
  TCustomGraphVar* DragVariable() const { return fDragVariable.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DelLine();
  void InsertLine();
  void ClearList();
  // may the drag object be dropped at the grid's viewport point
  bool AcceptsDrop(const TQWCustomDragObject* d, QPoint at, int32_t& row, int32_t& col) const;
  void Drop(TQWCustomDragObject* d, QPoint at);
  // the rows of the grid: at least two more than the list
  void FitRowCount();

  TVarExpressionMode fMode = vemWizard;
  QWidget* fGridPanel = nullptr;
  std::unique_ptr<TCustomGraphVar> fDragVariable;
  std::unique_ptr<TQWCustomDragObject> fDragObject;
  int32_t fDraggedRow = -1;
  QPoint fPressAt{-1, -1};
  int32_t fPressRow = -1;
  friend class TExprCellDelegate;
};

class TOperatFrm : public QWidget {
  Q_OBJECT
 public:
  explicit TOperatFrm(TExprForm* FormOwner, QWidget* parent = nullptr);
  ~TOperatFrm() override;

  QTabWidget* pcOperations = nullptr;
  TExprForm* FormOwner() const { return fFormOwner; }
  // the palette's button of an operation type (null: none)
  QAbstractButton* Button(int32_t OprType) const;
  // the page control back on the palette (it may stand in another window)
  void ReturnPages();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  TExprForm* fFormOwner;
};

// the picture of an operation in the grid and on its button
const char* OperationGlyph(int32_t OprType);

}  // namespace qw
