#pragma once
// The "Control file" item of the Instruments menu: the run settings of the
// model open for simulation read from a control file the user picks, or
// saved to one.
#include <cstdint>

class QAction;

namespace qw {

class TCadWizardForm;

// gives the item its commands, "miControlFileOpen", "miControlFileSave",
// "miFinishConditions" and the menu of identifier macros "miIdentMacros"
// (one item per macro of the run-time subsystems, one per value set below it)
void AddControlFileCommands(TCadWizardForm& Wizard, QAction& Item);
// the commands: a control file of the model's folder read into the open run
// (not while a run goes on), and the open run's settings saved under a name
void OpenControlFileClick(TCadWizardForm& Wizard);
void SaveControlFileClick(TCadWizardForm& Wizard);
// the finish conditions of the open run edited in their form (not while a
// run goes on); a new set becomes the run's once it was changed
void FinishConditionsClick(TCadWizardForm& Wizard);
// value set ValueSet (0-based) of macro Macro (0-based) of run-time
// subsystem Subsystem applied after the user ticked its lines (not while a
// run goes on unpaused)
void IdentMacroSetClick(TCadWizardForm& Wizard, int32_t Subsystem, int32_t Macro, int32_t ValueSet);

}  // namespace qw
