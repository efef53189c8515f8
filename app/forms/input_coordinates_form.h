#pragma once
// The coordinates window of input mode: every joint coordinate of the model
// with its value, to assemble the model by hand. Coordinates are typed,
// fixed, marked and stepped up or down; after each change the bodies are
// placed again, the cut chains closed when asked.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

class QAction;
class QDoubleSpinBox;
class QMenu;
class QStatusBar;
class QTableWidget;
class QTimer;
class QToolButton;

namespace qw {

class TQWMBSObject;
class TWizardForm;

class TInpAutoCoordForm : public QWidget {
  Q_OBJECT
 public:
  explicit TInpAutoCoordForm(QWidget* parent = nullptr);
  ~TInpAutoCoordForm() override;

  QWidget* PanelParent = nullptr;  // the window's controls (an owner hosts them)
  QTableWidget* StringGrid1 = nullptr;
  // step up, place, step down, close chains, all to zero
  QToolButton *ToolButton1 = nullptr, *ToolButton2 = nullptr, *ToolButton3 = nullptr, *tbtnCloseChains = nullptr,
              *ToolButton5 = nullptr;
  QDoubleSpinBox *ceDX = nullptr, *ceDA = nullptr;
  QStatusBar* StatusBar = nullptr;
  QMenu* puCoordinates = nullptr;
  QAction* itCoordZero = nullptr;
  QTimer* Timer1 = nullptr;

  TQWMBSObject* fQWObject = nullptr;
  // per data row (index r - 1 for grid row r): the coordinate (1-based) and its kind
  // (0 a translation, 1 a turn, 2..5 the Euler parameters of a joint)
  std::vector<int32_t> CoordinateIndicies, CoordinateTypes;
  std::vector<std::string> Descriptions;
  double fDXValue = 0.1, fDAValue = 0.1;
  bool fConstraintsMode = true;
  bool CalculationProcess = false;
  int32_t MouseEvent = 0;
  // set by a right click on an Euler parameter's row: its joint's first Euler parameter
  int32_t jCalcFirstCoor = 0;
  bool QuaternionPopUp = false;

  void FillCoordinates(TQWMBSObject* Model);
  // the values of the model's coordinates into the grid
  void RefreshCoordinates();
  void RefreshNumberChanged() { FillCoordinates(fQWObject); }
  // 0 places the bodies for the present values, 1 steps the marked ones up,
  // 3 down, 2 takes the grid's values
  void ComputePosition(int32_t Mode);
  void SetDXValue(double Value);
  void SetDAValue(double Value);
  void SetConstraintsMode(bool Value);

 private:
  bool fFilling = false;
  int32_t Coordinates() const;
  void TakeGrid(int32_t Mode);
  // an edited value cell; false when its text is refused
  bool AcceptCell(int32_t Row);
  void CellClicked(int32_t Row, int32_t Col);
  void ShowMarks(int32_t Row);
  void SetRowHints(int32_t Row);
  void ZeroClick();
  // one undo step before a change of the coordinates; the model marked modified after it
  void RecordUndo();
  void MarkModified();
  TWizardForm* Wizard() const;
};

}  // namespace qw
