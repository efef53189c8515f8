#pragma once
// The grid of points beside the curve editor: the points of one contour as
// an editable grid (number, x, y, segment kind, corner mark), the contour's
// closed flag and parameter, adding a point after the last one and deleting
// the point of the current row.
#include <QWidget>

#include <cstdint>
#include <string>

#include "foundation/forms/qw_string_grid.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QTableWidget;
class QToolButton;

namespace qw {

class TCurve;
class TCustomContinuum;
class TPlotWindow;

// the names of the segment kinds in the grid (messages 448, 417..420)
std::string SegmentKindGridName(int32_t Kind);

class TPltPntInspector : public QWidget {
  Q_OBJECT
 public:
  explicit TPltPntInspector(TPlotWindow* Owner = nullptr);
  ~TPltPntInspector() override;

  QWidget* PanelInspector;
  QGroupBox* gbParameters;
  QCheckBox* cbClosed;
  QDoubleSpinBox* seParameter;
  QWidget* Panel1;
  QToolButton* SpeedButton1;
  QToolButton* btnDeletePoint;
  QWidget* Panel2;
  QTableWidget* StringGrid;

  // the pending edit of a grid cell: its grid row (1-based, row 1 shows
  // item 0), column and modified flag
  AModifiedCell hModifiedCell;
  bool fSinglePointSelection = false;
  bool PntCanSelect = true;
  bool UseEdge = true;
  std::string TagName;
  bool ShouldRefresh = false;

  TCustomContinuum* Continuum() const { return FContinuum; }
  TPlotWindow* PlotOwner() const { return fOwner; }

  virtual void ApplyCellText();
  virtual void SetContinuum(TCustomContinuum* C);
  virtual void PointChanged(TCurve* Curve);
  virtual AModifiedCell& GetModifiedCell() { return hModifiedCell; }
  virtual double TextToValue(const std::string& Text, bool* Ok = nullptr);
  virtual void sgRefresh();

  // commits the pending edit; false when its text is refused
  bool CommitCell();
  void SpeedButton1Click();
  void btnDeletePointClick();
  void cbClosedClick();
  void seParameterChange();
  // the grid row of a cell selected by the user (1-based)
  bool StringGridSelectCell(int32_t Col, int32_t Row);
  // the contour forgets this grid when the grid goes
  void Detach();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  TCustomContinuum* FContinuum = nullptr;
  TPlotWindow* fOwner;
  bool fFilling = false;
  void OwnerRepaint();
  void LinkContinuum(TCustomContinuum* C, TPltPntInspector* I);
};

}  // namespace qw
