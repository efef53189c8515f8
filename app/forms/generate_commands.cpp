// The model window's generate and compile commands and the compiler check.
#include <QPointer>
#include <QToolButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/messages.h"
#include "generator/compile_driver.h"
#include "generator/forms/generate_form.h"
#include "generator/forms/services.h"
#include "generator/generate_run.h"
#include "generator/generator_data.h"
#include "generator/polyglot.h"
#include "generator/services.h"
#include "input/forms/text_editor.h"
#include "model/input_options.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"

namespace qw {

namespace {

// the model's data are incomplete: its errors and the protocol tab
void ModelNotReady(TCadWizardForm* wizard, TQWMBSObject& model) {
  ShowErrorByCode(210, model.GetName(), 1);
  wizard->SetActiveTab(wizard->TabIndexOfKind(13));
}

// DataOK is read only after Verify has run, so the answer belongs to the model as it stands now
// and not to an earlier check.
bool Verified(TQWMBSObject& model) {
  model.Verify(model.GetName());
  return model.DataOK;
}

}  // namespace

void TMainForm::SetEquationsType() {
  // Only tbtnCompile is tested, so the other button and both actions must exist by the time it
  // does.
  if (!tbtnCompile) return;
  auto* m = dynamic_cast<TQWMBSObject*>(fActiveProject);
  const bool enabled = m && m->IsMainObject && m->fEquationSymbolic;
  tbtnCompile->setEnabled(enabled);
  for (QToolButton* b : {tbtnEquations}) b->setEnabled(enabled);
  for (QAction* a : {miSynthesis, miCompile}) a->setEnabled(enabled);
}

// Asks again until a compiler is found or the user declines; after a yes the options open and the
// search is repeated. The name is worked out inside the loop, so a language changed in between
// shows in the next question.
bool TMainForm::CompilerFound(TQWMBSObject& Obj) {
  while (true) {
    if (TaskCompilerFound(Obj)) return true;
    const std::string name = Obj.EquationLanguage == 1 ? "C++" : "Free Pascal";
    if (AppMessageDlg(FormatOneString(GetResText(634), name), mtConfirmation, mbYes | mbNo) != mrYes) return false;
    miOptionsClick();
  }
}

namespace {

// the generate form of the model window, made once
TCompilForm* GenerateForm(TMainForm* main, TCadWizardForm* wizard) {
  // The services are set up only when the form is made; a later call returns the same form and
  // leaves them as they are.
  if (main->CompilForm) return main->CompilForm;
  auto* form = new TCompilForm(wizard);
  // The callbacks are kept outside the window and could outlive it; the QPointer is null once the
  // window has gone, and each callback tests it.
  QPointer<TMainForm> owner(main);
  generatorforms::TServices& services = generatorforms::Services();
  services.ActiveModel = [owner] { return owner ? dynamic_cast<TQWMBSObject*>(owner->GetActiveProject()) : nullptr; };
  services.CompilerFound = [owner](TQWMBSObject& m) { return owner && owner->CompilerFound(m); };
  services.Simulation = [owner] {
    if (owner) owner->btnSimulationClick();
  };
  // a compiler error: its file at its line in the model window's editor
  generator::Services().OpenInEditor = [owner](const std::string& file, int line) {
    if (!owner) return;
    owner->miEditorClick();
    if (!owner->Editor) return;
    owner->Editor->AddFile(file);
    owner->Editor->SelectLine(line);
  };
  main->CompilForm = form;
  // Forgetting the form here lets the next command build a new one instead of using a dangling
  // pointer.
  QObject::connect(form, &QObject::destroyed, main, [main] {
    main->CompilForm = nullptr;
    generator::Services().OpenInEditor = nullptr;
    generatorforms::ResetServices();
  });
  return form;
}

}  // namespace

void TMainForm::btnEquationsClick() {
  auto* m = dynamic_cast<TQWMBSObject*>(fActiveProject);
  if (!m) return;
  // 1. external subsystems want nonlinear equations
  bool external = false;
  const int32_t n = m->ElementCount(etSubsystem, false, false);
  for (int32_t i = 0; i < n; ++i)
    if (TBasicElement* e = m->GetElement(i, etSubsystem, false); e && e->IsExternalSubsystem()) external = true;
  if (external && m->EquationType == etLinear) {
    if (AppMessageDlg(GetResText(550), mtConfirmation, mbYes | mbNo) != mrYes) return;
    m->EquationType = etNonlinear;
  }
  // 2. a modified model is saved first; a new one asks for its name and folder
  if (m->fModified) {
    if (m->NewCreated) {
      if (!SaveAs()) return;
      m->NewCreated = false;
      // Cleared first, so SetActiveProject does not find the same model already active.
      fActiveProject = nullptr;
      SetActiveProject(m);
    } else if (!SimpleSave()) {
      return;
    }
  }
  // 3., 5.
  if (!Verified(*m)) {
    ModelNotReady(fWizard, *m);
    return;
  }
  // 4. the form preset from the model
  SyntParam.SyntGenerationMethod = m->fEquationGenerationMethod;
  TCompilForm* form = GenerateForm(this, fWizard);
  form->rgSyntForm->setEnabled(m->EquationType != etLinear);
  const int32_t suggested = m->SuggestGenerationMethod();
  form->lbRecommendedMethod->setText(
      QString::fromStdString(GetResText(suggested == 0 ? 601 : suggested == 1 ? 571 : 570)));
  // A method that maps to item 0 or past the last item leaves the form's selection as it was.
  if (const int32_t item = FormItemOfMethod(m->fEquationGenerationMethod); item > 0 && item < form->SyntFormItemCount())
    form->SetSyntFormItemIndex(item);
  // The model's own language comes first, then the default of the options, then 0. With
  // EquationLanguage -1 and DefaultLanguage 1 the form gets item 1 and GenerationLanguage becomes
  // 1; a language other than 1 gives GenerationLanguage 0.
  const int32_t language =
      m->EquationLanguage > -1 ? m->EquationLanguage : (InputOptions ? InputOptions->DefaultLanguage : 0);
  form->SetLangFormItemIndex(language);
  GenerationLanguage = language == 1 ? 1 : 0;
  // The compile command leaves this same form open without blocking; Qt applies a change of
  // modality only to a hidden window, so it is hidden before exec.
  if (form->isVisible()) form->hide();
  form->SetProtocolMode(false);
  form->exec();
  m->CalcTree(true);
}

void TMainForm::btnCompileClick() {
  auto* m = dynamic_cast<TQWMBSObject*>(fActiveProject);
  if (!m) return;
  // 1.
  if (!Verified(*m)) {
    ModelNotReady(fWizard, *m);
    return;
  }
  // 2. out-of-date equations: generate them instead
  if (!m->AllEquationsUpToDate()) {
    // Agreeing starts generation, but this command ends either way and does not go on to compile.
    if (ShowErrorByCode(211, m->GetName(), 3)) btnEquationsClick();
    return;
  }
  // 3. a linear external subsystem
  if (!m->NoLinearExternalSubsystem()) {
    if (AppMessageDlg(FormatOneString(GetResText(285), m->GetName()), mtConfirmation, mbYes | mbNo) == mrYes)
      btnEquationsClick();
    return;
  }
  // 4.
  if (!CompilerFound(*m)) return;
  TCompilForm* form = GenerateForm(this, fWizard);
  form->show();
  form->SetProtocolMode(true);
  form->CompileActiveModel();
}

}  // namespace qw
