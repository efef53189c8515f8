#pragma once
// The "Control file" item of the Instruments menu: the run settings of the
// model open for simulation read from a control file the user picks, or
// saved to one.
class QAction;

namespace qw {

class TCadWizardForm;

// gives the item its commands, "miControlFileOpen", "miControlFileSave" and
// "miFinishConditions"
void AddControlFileCommands(TCadWizardForm& Wizard, QAction& Item);
// the commands: a control file of the model's folder read into the open run
// (not while a run goes on), and the open run's settings saved under a name
void OpenControlFileClick(TCadWizardForm& Wizard);
void SaveControlFileClick(TCadWizardForm& Wizard);
// the finish conditions of the open run edited in their form (not while a
// run goes on); a new set becomes the run's once it was changed
void FinishConditionsClick(TCadWizardForm& Wizard);

}  // namespace qw
