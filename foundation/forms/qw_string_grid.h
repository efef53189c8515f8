#pragma once
// A string grid whose columns are declared numeric or string: numeric cells
// are checked when the user leaves them, and the numbers are handed to the
// owner when the grid applies its data.
//
// Cells are addressed as the grid's own (column, row), fixed rows and
// columns included: row 0 is the first fixed row.
#include <QPointer>
#include <QTableWidget>

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/expression_type.h"

namespace qw {

using TByteSet = std::bitset<256>;  // a set of column numbers 0..255

struct TQWCoord {
  double X = 0, Y = 0;
};

// the grid's edit state; forms may share one among grids
struct AModifiedCell {
  int32_t cRow = 0, cCol = 0;  // the cell being edited
  bool cModified = false;      // its text was changed by the user and is not yet applied
  TByteSet NumericCols, StringCols, SelectableCols, TimeCols, VarCols;
  TExpressionTypeArray ExprTypes;
  TQWCoord GridCoordOld{-1, -1};
  double Value = 0;
};
using TModifiedCell = AModifiedCell*;

class TQWStringGrid : public QTableWidget {
  Q_OBJECT
 public:
  explicit TQWStringGrid(QWidget* parent = nullptr);
  ~TQWStringGrid() override;

  // ---- the grid as a grid of cells with fixed rows and columns ----
  int32_t GetColCount() const { return columnCount(); }
  void SetColCount(int32_t Value);
  int32_t GetRowCount() const { return rowCount(); }
  void SetRowCount(int32_t Value);
  int32_t GetFixedCols() const { return fFixedCols; }
  void SetFixedCols(int32_t Value);
  int32_t GetFixedRows() const { return fFixedRows; }
  void SetFixedRows(int32_t Value);
  std::string GetCells(int32_t ACol, int32_t ARow) const;
  void SetCells(int32_t ACol, int32_t ARow, const std::string& Text);
  int32_t Col() const { return currentColumn(); }
  int32_t Row() const { return currentRow(); }
  // whether the current cell may be edited (editing and the always-shown editor)
  bool EditingEnabled() const { return fEditing; }

  // ---- columns ----
  // "1,2,5": blanks after a comma are allowed, before one they spoil the
  // item; numbers outside 0..255 are ignored; a bad item shows "Syntax error"
  // once, the good ones are taken
  void SetNumericCols(const std::string& Value);
  std::string GetNumericCols() const;  // the columns below the column count, ascending
  void SetStringCols(const std::string& Value);
  std::string GetStringCols() const;
  // the column as wide as its widest text + 10 pixels
  void SetWidth(int32_t ACol);

  // ---- edit state ----
  TModifiedCell GetModifiedCell() const { return fModifiedCell; }
  // uses a record owned by someone else; the grid's own one goes
  void SetModifiedCell(TModifiedCell Value);
  bool ShouldDisposeMC = true;
  // checks the modified cell and applies the data; false when a numeric cell
  // holds no number (the message is shown and the cell gets the focus)
  bool VerifyModifiedCell();

  // ---- events ----
  std::function<void(int32_t ARow, int32_t ACol, double Value)> OnSetNumericData;
  std::function<void(TQWStringGrid* Sender)> OnApplyStringGridData;
  std::function<void(TQWStringGrid* Sender)> OnExitEx;
  std::function<void(TQWStringGrid* Sender, int& Key, Qt::KeyboardModifiers Shift)> OnKeyDownEx;
  // asked before a cell may be edited; unassigned means editable
  std::function<void(TQWStringGrid* Sender, int32_t ACol, int32_t ARow, bool& CanSelect)> OnCanEdit;

  // the grid's own handlers (the cell editor and the focus tracking call them)
  void GridKeyDown(int& Key, Qt::KeyboardModifiers Shift);
  void GridExit();
  void UserChangedCell(int32_t ACol, int32_t ARow, const QString& NewText);
  void EditorOpened(QWidget* Editor, int32_t ACol, int32_t ARow);
  void EditorClosed(QWidget* Editor);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool IsNumericCol(int32_t c) const;
  bool IsStringCol(int32_t c) const;
  bool CanEditCell(int32_t ACol, int32_t ARow);
  void UpdateEditing(int32_t ACol, int32_t ARow);
  bool SelectCell(int32_t ACol, int32_t ARow, int32_t FromCol, int32_t FromRow);
  bool VerifyCell(int32_t CurCol, int32_t CurRow);
  void RefuseCell(int32_t ACol, int32_t ARow, const std::string& Text);
  void MoveTo(int32_t ACol, int32_t ARow);
  void StyleCell(int32_t ACol, int32_t ARow);
  void RefreshFixedCells();
  bool Contains(const QWidget* w) const;

  std::unique_ptr<AModifiedCell> fOwnCell;
  TModifiedCell fModifiedCell;
  int32_t fFixedCols = 1, fFixedRows = 1;
  bool fEditing = false;
  bool fInternalMove = false;  // the grid moves its current cell itself
  bool fVerifying = false;     // no exit is seen while a check runs
  QPointer<QWidget> fEditor;   // the open cell editor
  QMetaObject::Connection fFocusConnection;
  int32_t fEditorCol = -1, fEditorRow = -1;
};

// a column list text to a set; false when an item is not an integer
bool ParseColumnList(const std::string& Value, TByteSet& Set);

}  // namespace qw
