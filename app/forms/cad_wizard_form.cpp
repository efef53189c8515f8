#include "app/forms/cad_wizard_form.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QShowEvent>

#include <vector>

#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "input/forms/form_util.h"
#include "input/forms/window_list.h"
#include "modeltext/error_code_messages.h"

namespace qw {

TCadWizardForm* CadWizardForm = nullptr;

TCadWizardForm::TCadWizardForm(QWidget* parent) : TQWWizardForm(parent) {
  setObjectName("CadWizardForm");
  CadWizardForm = this;
  // the hidden model window: its tool bars and menu become the wizard's
  fMainForm = std::make_unique<TMainForm>(this);
  // an empty CAD model with its ground body, newly created
  auto model = std::make_unique<TQWCADObject>();
  model->AddGround("Ground");
  model->NewCreated = true;
  TQWCADObject* first = model.get();
  SetCadProject(std::move(model));
  fMainForm->OpenFromCad(first);
}

TCadWizardForm::~TCadWizardForm() {
  // the model window goes first (it stores the recent files)
  fMainForm.reset();
  // the editor forms and every child window go while the model still exists
  for (TDataForm*& f : DataFormSet) {
    delete f;
    f = nullptr;
  }
  std::vector<QPointer<QWidget>> kids;
  for (QObject* c : children())
    if (c->isWidgetType()) kids.emplace_back(static_cast<QWidget*>(c));
  for (QPointer<QWidget>& c : kids) delete c.data();
  if (fWizardProject) {
    fWizardProject->fWizardForm = nullptr;
    fWizardProject->fOnModified = nullptr;
    fWizardProject->fonShowActiveElement = nullptr;
    fWizardProject->FSaveDesktop = nullptr;
  }
  fWizardProject = nullptr;
  CadObject = nullptr;
  fModel.reset();
  if (CadWizardForm == this) CadWizardForm = nullptr;
}

void TCadWizardForm::SetCadProject(std::unique_ptr<TQWCADObject> Model) {
  // the previous model stays alive until the new one is bound: its forms go first
  std::unique_ptr<TQWCADObject> old = std::move(fModel);
  // the editor forms of the old model go: none keeps an element of it
  if (old) {
    for (TDataForm*& f : DataFormSet) {
      if (!f) continue;
      f->SetDestroying(true);
      delete f;
      f = nullptr;
    }
    fWActiveTab = -1;
  }
  fModel = std::move(Model);
  SetWizardProject(fModel.get());
  if (old) old->fWizardForm = nullptr;
  old.reset();
}

void TCadWizardForm::SetWizardProject(TQWCustomObject* Obj) {
  CadObject = dynamic_cast<TQWCADObject*>(Obj);
  TQWWizardForm::SetWizardProject(Obj);
  if (Obj) SetObjectName(FormatOneString(GetResText(1366), Obj->GetName()));
}

void TCadWizardForm::SetObjectMode(TObjectMode Mode) {
  // simulation mode comes with the run driver; the wizard stays in input mode
  (void)Mode;
  fObjectMode = omInput;
  if (fMainForm) fMainForm->RefreshUnDoButtons();
}

void TCadWizardForm::ObjectDataModified(bool Modified) {
  TQWWizardForm::ObjectDataModified(Modified);
  if (fMainForm && fMainForm->miSave) fMainForm->miSave->setEnabled(Modified && fWizardProject);
  if (fMainForm) fMainForm->RefreshUnDoButtons();
}

void TCadWizardForm::MakeUnDo(int32_t Count, bool Undo) {
  TQWWizardForm::MakeUnDo(Count, Undo);
  if (fMainForm) fMainForm->RefreshUnDoButtons();
}

void TCadWizardForm::AddModifyEvent(TModifyEvent Kind, TBasicElement* Element, QWidget* Control) {
  TQWWizardForm::AddModifyEvent(Kind, Element, Control);
  if (fMainForm) fMainForm->RefreshUnDoButtons();
}

bool TCadWizardForm::FormClose() {
  // the model window's question: Yes saves, No goes on, Cancel keeps the window
  if (fMainForm && !fMainForm->SaveWithRequest()) return false;
  CloseKey = 0;
  if (!TQWWizardForm::FormClose()) {
    CloseKey = -1;
    return false;
  }
  // the program ends with its main window: the window list goes with it
  if (TWindowListForm* list = TWindowRegistry::Instance().WindowListForm()) list->close();
  return true;
}

void TCadWizardForm::showEvent(QShowEvent* e) {
  TQWWizardForm::showEvent(e);
  // the window list is open from the start
  if (!e->spontaneous() && fMainForm) fMainForm->miWindowListClick();
}

void TCadWizardForm::miExitClick() {
  close();
  QApplication::processEvents();
}

}  // namespace qw
