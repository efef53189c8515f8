/*
 * Builds the control file menu of the wizard window and carries out its commands on the open run,
 * which each command fetches through OwnRunData. Commands do their work only in simulation mode
 * and return silently otherwise; those that change the run also refuse, with a message, while it
 * is going on. Reading a file ends by copying the integration settings into the open integration
 * tabs. The macro submenu is rebuilt each time it opens, and its items carry indices that
 * IdentMacroSetClick passes on.
 */
#include "app/forms/control_file_commands.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>

#include <memory>
#include <string>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/cad_wizard_tabs.h"
#include "app/forms/simulation_data_module.h"
#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "model/identifiers.h"
#include "input/forms/form_util.h"
#include "integration/control_file.h"
#include "foundation/file_kinds.h"
#include "results/finish_conditions.h"
#include "results/forms/finish_condition_form.h"
#include "simulation/ident_macros.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

namespace {

constexpr int32_t kMsgOpenControlFile = 5000;
constexpr int32_t kMsgSaveControlFile = 5001;
constexpr int32_t kMsgNotWhileRunning = 5002;
constexpr int32_t kMsgFinishConditions = 5806;
constexpr int32_t kMsgIdentMacros = 2311;
constexpr int32_t kMsgNoIdentMacros = 2312;

// the integration tab shows the settings the file brought
void ShowReadSettings(TCadWizardForm& Wizard) {
  const TIntegrationSettings& s = IntegrationSettings;
  // Each integration tab under the wizard is updated. A setting that is zero or negative counts as
  // not given and leaves its box as it was.
  for (auto* form : Wizard.findChildren<TCadIntegrationForm*>()) {
    if (form->seSimulationTime && s.EndTime > 0) {
      // Setting the value would otherwise emit the box's change signal, as if the user had typed
      // it.
      const QSignalBlocker quiet(form->seSimulationTime);
      form->seSimulationTime->setValue(s.EndTime);
    }
    if (form->edAnimStep && s.OutputStep > 0)
      form->edAnimStep->setText(QString::fromStdString(FloatToStrGeneral(s.OutputStep, 15)));
    if (form->edErrTolerance && s.Error > 0)
      form->edErrTolerance->setText(QString::fromStdString(FloatToStrGeneral(s.Error, 15)));
    // the method the file chose, with its settings
    form->ShowMethodSettings();
  }
}

// the macros of the run-time subsystems, each with its value sets to apply
void FillIdentMacrosMenu(TCadWizardForm& Wizard, QMenu& Menu) {
  Menu.clear();
  TMainObject& main = OwnRunData().Main;
  if (Wizard.fObjectMode == omSimulation && main.SimModel) {
    const int32_t count = static_cast<int32_t>(main.SimSubsystemList.size());
    // Subsystems are numbered from 1 and macros and value sets from 0, as IdentMacroSetClick
    // expects. Skipped entries keep their number: if the second of three is not a general
    // subsystem, the items carry 1 and 3.
    for (int32_t s = 1; s <= count; ++s) {
      auto* sub = dynamic_cast<TSimGeneralSubsystem*>(main.SimSubsystemList[static_cast<size_t>(s - 1)].get());
      if (!sub) continue;
      for (int32_t m = 0; m < static_cast<int32_t>(sub->IdentMacros.size()); ++m) {
        const TIdentMacros& macro = *sub->IdentMacros[static_cast<size_t>(m)];
        QMenu* sets = Menu.addMenu(QString::fromStdString(macro.Name));
        sets->setObjectName("miIdentMacro");
        for (int32_t v = 0; v < macro.ValueSetCount(); ++v) {
          QAction* set = sets->addAction(QString::fromStdString(macro.ValueNames[static_cast<size_t>(v)]));
          set->setObjectName("miIdentMacroSet");
          // The indices are captured by value, not a reference to the macro, so the item holds no
          // pointer into run data that may be rebuilt before the click.
          QObject::connect(set, &QAction::triggered, &Wizard, [&Wizard, s, m, v] {
            GuardedEvent([&] { IdentMacroSetClick(Wizard, s, m, v); });
          });
        }
      }
    }
  }
  // A disabled line tells the user that there are no macros, where an empty submenu would show
  // nothing.
  if (Menu.isEmpty()) Menu.addAction(forms::ResQ(kMsgNoIdentMacros))->setEnabled(false);
}

}  // namespace

// Wizard is the context object of the connections, so they end with it and the captured reference
// is not used after its life.
void AddControlFileCommands(TCadWizardForm& Wizard, QAction& Item) {
  auto* menu = new QMenu(&Wizard);
  menu->setObjectName("miControlFileMenu");
  QAction* open = menu->addAction(forms::ResQ(kMsgOpenControlFile));
  open->setObjectName("miControlFileOpen");
  QAction* save = menu->addAction(forms::ResQ(kMsgSaveControlFile));
  save->setObjectName("miControlFileSave");
  QObject::connect(open, &QAction::triggered, &Wizard, [&Wizard] { GuardedEvent([&] { OpenControlFileClick(Wizard); }); });
  QObject::connect(save, &QAction::triggered, &Wizard, [&Wizard] { GuardedEvent([&] { SaveControlFileClick(Wizard); }); });
  QAction* finish = menu->addAction(forms::ResQ(kMsgFinishConditions));
  finish->setObjectName("miFinishConditions");
  QObject::connect(finish, &QAction::triggered, &Wizard, [&Wizard] { GuardedEvent([&] { FinishConditionsClick(Wizard); }); });
  // the identifier macros of the model's folder, filled as the menu opens
  QMenu* macros = menu->addMenu(forms::ResQ(kMsgIdentMacros));
  macros->setObjectName("miIdentMacrosMenu");
  macros->menuAction()->setObjectName("miIdentMacros");
  QObject::connect(macros, &QMenu::aboutToShow, &Wizard, [&Wizard, macros] { FillIdentMacrosMenu(Wizard, *macros); });
  // An action does not take ownership of its menu; the menu belongs to Wizard, its parent.
  Item.setMenu(menu);
}

void IdentMacroSetClick(TCadWizardForm& Wizard, int32_t Subsystem, int32_t Macro, int32_t ValueSet) {
  // The mode may have changed since the menu was filled, so it is tested again at the click.
  if (Wizard.fObjectMode != omSimulation) return;
  // the values of a run stand while it goes on; a paused run takes them
  if (Wizard.RunMode && !Wizard.PauseMode) {
    AppMessageDlg(GetResText(kMsgNotWhileRunning), mtInformation, mbOK);
    return;
  }
  // the lines are shown even when there is one: the user chose the set
  TdmSimulation::MakeIdentMacros(Subsystem, Macro, true, ValueSet);
}

void OpenControlFileClick(TCadWizardForm& Wizard) {
  if (Wizard.fObjectMode != omSimulation) return;
  // the settings of a run stand while it goes on
  if (Wizard.RunMode) {
    AppMessageDlg(GetResText(kMsgNotWhileRunning), mtInformation, mbOK);
    return;
  }
  TRunData& run = OwnRunData();
  // The subject is handed over by reference and has to live until the read is done; it is freed on
  // return.
  std::unique_ptr<TControlFileSubject> subject = MakeControlFileSubject(run);
  ReadControlFile(run, std::string(), true, false, *subject);
  // Runs whatever came of the read, so if nothing was read the tabs show the settings as they
  // stand.
  ShowReadSettings(Wizard);
}

// Unlike opening, saving is not refused during a run.
void SaveControlFileClick(TCadWizardForm& Wizard) {
  if (Wizard.fObjectMode != omSimulation) return;
  TRunData& run = OwnRunData();
  std::unique_ptr<TControlFileSubject> subject = MakeControlFileSubject(run);
  std::string path;
  SaveObjectControlFile(run, true, path, *subject);
}

void FinishConditionsClick(TCadWizardForm& Wizard) {
  if (Wizard.fObjectMode != omSimulation) return;
  if (Wizard.RunMode) {
    AppMessageDlg(GetResText(kMsgNotWhileRunning), mtInformation, mbOK);
    return;
  }
  // Declared before the form, so it is destroyed after it: the form is linked to the set by a
  // plain pointer. It stays empty when the run already has conditions, which are then edited in
  // place.
  std::unique_ptr<TFinishConditions> fresh;
  TFinishConditions* set = ProgramFinishConditions();
  if (!set) {
    fresh = std::make_unique<TFinishConditions>();
    set = fresh.get();
  }
  TFormFinishCondition form(&Wizard);
  form.Folder = GetCurrentObjectFolder();
  form.Link(set);
  form.exec();
  // Only a new set that was changed passes to the run. An unchanged one is freed on return, and
  // the run stays without conditions.
  if (fresh && fresh->fModified) AdoptProgramFinishConditions(OwnRunData(), std::move(fresh));
}

}  // namespace qw
