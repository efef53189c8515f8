#pragma once
// The program's main window: the model wizard around the one open model,
// held as a CAD model. It makes the hidden model window, takes its tool bars
// and menu commands, and owns the model it shows.
#include <memory>

#include "input/forms/qw_wizard_form.h"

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
  TMainForm* Main() const { return fMainForm.get(); }

  // the wizard takes the model and frees the one it showed before
  void SetCadProject(std::unique_ptr<TQWCADObject> Model);
  void SetObjectMode(TObjectMode Mode);

  void SetWizardProject(TQWCustomObject* Obj) override;
  void ObjectDataModified(bool Modified) override;
  void MakeUnDo(int32_t Count, bool Undo) override;
  void AddModifyEvent(TModifyEvent Kind, TBasicElement* Element, QWidget* Control) override;
  void miExitClick();

 protected:
  bool FormClose() override;
  void showEvent(QShowEvent* e) override;

 private:
  std::unique_ptr<TQWCADObject> fModel;
  std::unique_ptr<TMainForm> fMainForm;
};

// the one main window
extern TCadWizardForm* CadWizardForm;

}  // namespace qw
