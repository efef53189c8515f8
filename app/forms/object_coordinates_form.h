#pragma once
// The object coordinates window: the coordinates and velocities of the
// object open for simulation, the values a run starts from. Every edit goes
// into the run-time subsystem's state at once; the cut chains are closed
// again when asked, the kinematics recomputed and the animation redrawn.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "model/custom_object.h"

class QAction;
class QDoubleSpinBox;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTableWidget;
class QTimer;
class QToolButton;

namespace qw {

class TElemListFrm;
class TQWMBSObject;

class TAutoCoordForm : public QWidget {
  Q_OBJECT
 public:
  explicit TAutoCoordForm(QWidget* parent = nullptr);
  ~TAutoCoordForm() override;

  QWidget* PanelData = nullptr;  // the window's controls (an owner may host them)
  QTableWidget* StringGrid1 = nullptr;
  QToolButton *tbtnPlus = nullptr, *tbtnPoint = nullptr, *tbtnMinus = nullptr, *tbtnCloseChains = nullptr;
  QToolButton *tbtnCoor0 = nullptr, *tbtnVeloc0 = nullptr, *tbtnSteady = nullptr, *tbtnRead = nullptr;
  QToolButton* tbtnSave = nullptr;
  QWidget* PanelSubsystem = nullptr;  // the subsystem chooser, hidden for a model without subsystems
  QLineEdit* ceSubsystem = nullptr;
  QDoubleSpinBox *ceDX = nullptr, *ceDA = nullptr;
  QStatusBar* StatusBar = nullptr;
  QMenu* puCoordinates = nullptr;
  // reads the fixations of the shown subsystem from its own fixation file
  QAction* miReadFixationFromSubsystem = nullptr;
  QTimer* Timer1 = nullptr;

  TQWMBSObject* fQWObject = nullptr;
  TQWMBSObject* fQWProblem = nullptr;
  // per data row (index r - 1 for grid row r): kind, coordinate index, subsystem index
  std::vector<int32_t> CoordinateTypes, CoordinateIndicies, SubsystemIndicies;
  double fDXValue = 0.1, fDAValue = 0.1;
  bool fConstraintsMode = true;
  bool fReadOnly = false;
  bool CalculationProcess = false;
  int32_t MouseEvent = 0;
  std::function<void(TAutoCoordForm*)> fOnCoordinateChanged, fOnCoordFormDestroy;
  // redraws the views of the model (the owner's animation windows)
  std::function<void()> OnRedraw;
  // the subsystem picker, made when the chooser is clicked; the tree of subsystem names it shows
  TElemListFrm* ElemListForm = nullptr;
  std::unique_ptr<TNamedList> SubsNameList;

  void RefreshCoordinates();
  void RefreshNumberChanged() { SetQWObject(fQWObject); }
  // Mode 1 steps the marked coordinates up, 3 down, 2 takes the grid, 0 nothing
  void ComputePosition(int32_t Mode);
  void SetQWObject(TQWMBSObject* Model);
  void SetQWProblem(TQWMBSObject* Model);
  void SetReadOnly(bool Value);
  void SetConstraintsMode(bool Value);
  void SetDXValue(double Value);
  void SetDAValue(double Value);
  // closes the cut chains of every tree from the present state; false when one stayed open
  bool CloseChains();
  // opens the subsystem picker under the chooser
  void ceSubsystemButtonClick();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  bool fFilling = false;
  // the value of an edited cell goes into the run-time state; false when refused
  bool AcceptCell(int32_t Row, int32_t Col);
  void CellClicked(int32_t Row, int32_t Col);
  // the fix and step marks of a row as images
  void ShowMarks(int32_t Row);
  void SetRowHints(int32_t Row, const std::string& Comment);
  void ZeroClick(int32_t Tag);
  // the equilibrium of the run-time model (the linear analysis' search), shown here
  void SteadyClick();
  // the initial conditions saved as "initial.xv" in the object's folder, and read back
  void SaveClick();
  void ReadClick();
  // the shown model is a subsystem of the run (not the first) with a fixation file of its own
  bool SubsystemFixationOffered();
  void miReadFixationFromSubsystemClick();
  std::string ObjectFolder() const;
  // the simulated model's name, for messages
  std::string ProblemName() const;
  void Recompute();
  double* Value(int32_t Row, int32_t Col) const;
  int32_t* Flag(int32_t Row) const;
};

}  // namespace qw
