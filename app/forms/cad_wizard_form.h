#pragma once
// The program's main window: the model wizard around the one open model,
// held as a CAD model. It makes the hidden model window, takes its tool bars
// and menu commands, and owns the model it shows.
#include <cstdint>
#include <memory>

#include "input/forms/qw_wizard_form.h"

class QDockWidget;

namespace qw {

class TMainForm;
class TQWCADObject;

enum TObjectMode { omInput, omSimulation };

class TCadWizardForm : public TQWWizardForm {
  Q_OBJECT
 public:
  explicit TCadWizardForm(QWidget* parent = nullptr);
  ~TCadWizardForm() override;

  TObjectMode fObjectMode = omInput;
  TQWCADObject* CadObject = nullptr;  // the model shown (owned)
  int32_t InputModeCount = 0;         // tabs of input mode
  // run state: a run started and not ended, waiting in its pause, ended
  bool RunMode = false;
  bool PauseMode = false;
  bool StopMode = false;
  bool PauseRequested = false;  // the run is to pause at its next test
  TMainForm* Main() const { return fMainForm.get(); }

  // the wizard takes the model and frees the one it showed before
  void SetCadProject(std::unique_ptr<TQWCADObject> Model);
  void SetObjectMode(TObjectMode Mode);

  void SetWizardProject(TQWCustomObject* Obj) override;
  void ObjectDataModified(bool Modified) override;
  void MakeUnDo(int32_t Count, bool Undo) override;
  void AddModifyEvent(TModifyEvent Kind, TBasicElement* Element, QWidget* Control) override;
  void miExitClick();
  // the run's pause and stop commands
  void PauseClick();
  void StopClick();

  // ---- the tab map: kinds 1 and 11 have no tab; the assembly tree (15)
  // follows the object parameters, the CAD coordinates (17) come last ----
  int32_t TabIndexOfKind(int32_t Kind) const override;
  int32_t KindOfTab(int32_t Tab) const override;
  int32_t GetImageIndex(int32_t Tab, int32_t Index) override;

 protected:
  bool FormClose() override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  std::unique_ptr<TQWCADObject> fModel;
  std::unique_ptr<TMainForm> fMainForm;
  // turns the model wizard's tabs into the CAD wizard's
  void MakeCadTabs();
  // a tool window floats: it joins the window list under its caption; docked it leaves it
  void DockFormUndocked(QDockWidget* Form);
  void DockFormDocked(QDockWidget* Form);
};

// the one main window
extern TCadWizardForm* CadWizardForm;

}  // namespace qw
