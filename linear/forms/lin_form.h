#pragma once
// The linear analysis window of a model open for simulation: the equilibrium
// (once, or over a sweep of one identifier), the natural frequencies and
// modes, the root locus, and the settings of the Newton iterations. It hosts
// the panels of the frequency window, the root locus window and the
// parameter range; the computing is the engine's.
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "simulation/run/run_data_fwd.h"

class QTabWidget;
class QPushButton;
class QLabel;
class QProgressBar;
class QLineEdit;
class QGroupBox;
class QSpinBox;
class QCheckBox;

namespace qw {

class TParLimitsFrm;
class TRootForm;
class TFrequencyFrm;
class TEndForm;
class TListForm;
class TContFrc;

class TLinForm : public QWidget {
 public:
  explicit TLinForm(TRunData& run, QWidget* owner = nullptr);
  ~TLinForm() override;

  void SetCalculationProcess(bool on);
  void btnSteadyStartClick();
  // a key was pressed while a calculation ran (the press is taken; true once)
  bool TakeKeyPress();

  TParLimitsFrm* ParLimitsFrm = nullptr;
  TRootForm* RootForm = nullptr;
  TFrequencyFrm* FrequencyFrm = nullptr;
  TEndForm* EndForm = nullptr;
  int32_t MethOld = 0;
  bool fCalculationProcess = false, NeedClose = false;
  std::function<void(TLinForm*)> fonDestroyEx;
  std::function<void(QWidget* page)> fonPageControlChange;
  std::function<void(int32_t code)> fOnComputeEvent;
  int32_t SweepPoints = 0;  // points of the last sweep

  QTabWidget* PageControl = nullptr;
  QWidget *tsSteadyCalc = nullptr, *tsFrequencies = nullptr, *tsRootLocus = nullptr, *tsOptions = nullptr;
  QWidget* PanelForEquilibParam = nullptr;
  QGroupBox* gbSteadyProcess = nullptr;
  QLabel *lbProcess = nullptr, *lbError = nullptr, *lbParamValue = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLineEdit* edParamValue = nullptr;
  QPushButton *btnSteadyStart = nullptr, *btnClose = nullptr, *btnInterrupt = nullptr;
  QLineEdit *edRelaxation = nullptr, *ceError = nullptr, *ceDXStep = nullptr;
  QSpinBox* seNMaxIteration = nullptr;
  QCheckBox* chkBreakBySingularJacobian = nullptr;
  // the settings' pages: the equilibrium settings and the contact forces
  // (which are on, which stick in the steady state; only with contacts)
  QTabWidget* PageControl1 = nullptr;
  QWidget *stParams = nullptr, *tsContacts = nullptr, *tsCFrcOnOff = nullptr, *tsSticking = nullptr;
  QTabWidget* ContactPages = nullptr;
  // the model's contact force elements (subsystems included) by full name, in model order
  std::vector<std::pair<std::string, TContFrc*>> CFrcList;
  std::unique_ptr<TListForm> CFrcListFormOn, CFrcListFormStick;

  void FillContactLists();
  void ContactOnListClickCheck();
  void ContactStickListClickCheck();
  void SaveCheckedContactsClick();
  void ReadCheckedContactsClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void RunEquilibrium();
  void RestoreSavedState();
  void PageControlChange(int index);
  bool eventFilter(QObject* watched, QEvent* event) override;
  TRunData& fRun;
  // the coordinates and velocities of the first tree when the calculation started
  std::vector<std::array<std::vector<double>, 2>> fSavedState;
  bool fKeyPressed = false;
  int fLastPage = 0;
};

}  // namespace qw
