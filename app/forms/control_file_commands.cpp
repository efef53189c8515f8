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
#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "model/identifiers.h"
#include "input/forms/form_util.h"
#include "integration/control_file.h"
#include "foundation/file_kinds.h"
#include "results/finish_conditions.h"
#include "results/forms/finish_condition_form.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"

namespace qw {

namespace {

constexpr int32_t kMsgOpenControlFile = 5000;
constexpr int32_t kMsgSaveControlFile = 5001;
constexpr int32_t kMsgNotWhileRunning = 5002;
constexpr int32_t kMsgFinishConditions = 5806;

// the integration tab shows the settings the file brought
void ShowReadSettings(TCadWizardForm& Wizard) {
  const TIntegrationSettings& s = IntegrationSettings;
  for (auto* form : Wizard.findChildren<TCadIntegrationForm*>()) {
    if (form->seSimulationTime && s.EndTime > 0) {
      const QSignalBlocker quiet(form->seSimulationTime);
      form->seSimulationTime->setValue(s.EndTime);
    }
    if (form->edAnimStep && s.OutputStep > 0)
      form->edAnimStep->setText(QString::fromStdString(FloatToStrGeneral(s.OutputStep, 15)));
    if (form->edErrTolerance && s.Error > 0)
      form->edErrTolerance->setText(QString::fromStdString(FloatToStrGeneral(s.Error, 15)));
  }
}

}  // namespace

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
  Item.setMenu(menu);
}

void OpenControlFileClick(TCadWizardForm& Wizard) {
  if (Wizard.fObjectMode != omSimulation) return;
  // the settings of a run stand while it goes on
  if (Wizard.RunMode) {
    AppMessageDlg(GetResText(kMsgNotWhileRunning), mtInformation, mbOK);
    return;
  }
  TMainObject& main = OwnRunData().Main;
  std::unique_ptr<TControlFileSubject> subject = MakeControlFileSubject(main);
  ReadControlFile(main.Run(), std::string(), true, false, *subject);
  ShowReadSettings(Wizard);
}

void SaveControlFileClick(TCadWizardForm& Wizard) {
  if (Wizard.fObjectMode != omSimulation) return;
  TMainObject& main = OwnRunData().Main;
  std::unique_ptr<TControlFileSubject> subject = MakeControlFileSubject(main);
  std::string path;
  SaveObjectControlFile(main.Run(), true, path, *subject);
}

void FinishConditionsClick(TCadWizardForm& Wizard) {
  if (Wizard.fObjectMode != omSimulation) return;
  if (Wizard.RunMode) {
    AppMessageDlg(GetResText(kMsgNotWhileRunning), mtInformation, mbOK);
    return;
  }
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
  if (fresh && fresh->fModified) AdoptProgramFinishConditions(OwnRunData(), std::move(fresh));
}

}  // namespace qw
