#pragma once
// The CAD wizard's tab forms of simulation mode: the integration settings
// (end time, output interval, error tolerance, the integration method and
// its settings, of the next run and of a
// paused one) and the host of the object coordinates window.
#include <QWidget>

#include "input/forms/data_form.h"
#include "input/forms/wizard_form.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QLineEdit;
class QTreeWidget;

namespace qw {

class TAssembly;
class TAutoCoordForm;
class TInpAutoCoordForm;
class TCadWizardForm;
class TQWCADObject;

// the CAD model's assembly tree: sub-assemblies and parts, read-only
class TAssemblyForm : public TDataForm {
  Q_OBJECT
 public:
  explicit TAssemblyForm(TWizardForm* Wizard);

  QTreeWidget* tvAssembly = nullptr;
  TQWCADObject* ACadObject = nullptr;

  void SetAssemblyTree(TQWCADObject* Model);
};

class TCadIntegrationForm : public TDataForm {
  Q_OBJECT
 public:
  explicit TCadIntegrationForm(TWizardForm* Wizard);

  QDoubleSpinBox* seSimulationTime = nullptr;
  QLineEdit *edAnimStep = nullptr, *edErrTolerance = nullptr;
  QLabel *lbSimulationTime = nullptr, *lbAnimStep = nullptr, *lbErrTolerance = nullptr;
  // the integration method and the settings of the chosen one: the fixed
  // step of Runge-Kutta, the least step and highest order of BDF and ABM,
  // the least and largest step of Park and Gear
  QComboBox* cbMethod = nullptr;
  QLineEdit *edFixedStep = nullptr, *edMinStep = nullptr, *edMaxStep = nullptr;
  QSpinBox* seMaxOrder = nullptr;
  QLabel *lbMethod = nullptr, *lbFixedStep = nullptr, *lbMinStep = nullptr, *lbMaxStep = nullptr,
         *lbMaxOrder = nullptr;
  TCadWizardForm* fWizardForm = nullptr;

  // the wizard whose run the settings are for: the panel is disabled while it runs
  void SetWizard(TCadWizardForm* Wizard);
  // the three values become the run's settings
  void seSimulationTimeExit();
  // the chosen method becomes the run's; its settings show in the fields
  void cbMethodChange();
  // the fields of the chosen method become the run's solver settings
  void edMethodSettingsExit();
  // the run's method chosen in the list, its settings in the fields; only
  // its own are enabled
  void ShowMethodSettings();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  bool fCommitting = false;
};

class TCadCoordForm : public TDataForm {
  Q_OBJECT
 public:
  explicit TCadCoordForm(TWizardForm* Wizard);
  ~TCadCoordForm() override;

  TAutoCoordForm* CadAutoCoordForm = nullptr;        // simulation mode
  TInpAutoCoordForm* InpAutoCoordForm = nullptr;     // input mode
  TQWCADObject* fQWObject = nullptr;
  bool fSimulationProcess = false;

  void SetQWObject(TQWCADObject* Model);
  void RefreshCoordinates();
  // no editing while a run is in progress
  void SetSimulationProcess(bool Value);
};

TFormClass AssemblyFormClass();
// the forms of both modes: the assembly tree on its tab
void InstallCadTabForms(TCadWizardForm& Wizard);
// the makers of the two forms for the wizard's tabs (bound to the wizard that hosts them)
TFormClass CadIntegrationFormClass();
TFormClass CadCoordFormClass();
// simulation mode's tabs: the integration tab after the input tabs, the
// coordinates tab with its run-time form; and back to the input tabs
void AddCadSimulationTabs(TCadWizardForm& Wizard);
void RemoveCadSimulationTabs(TCadWizardForm& Wizard);
// the forms follow the run: started, paused, an interval done, ended
void CadTabsRunStateChanged(TCadWizardForm& Wizard);

}  // namespace qw
