#include "app/forms/simulation_data_module.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "graphics/views/animation_window.h"
#include "input/forms/window_list.h"
#include "input/forms/wizard_form.h"
#include "model/custom_object.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "simulation/ext_library.h"
#include "simulation/forms/ext_library_parameters_form.h"
#include "simulation/ident_macros.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/run_state.h"
#include "simulation/task_calls.h"

namespace qw {

QPointer<TIdentifierForm> TdmSimulation::IdentifierWindow;
QPointer<TWizardForm> TdmSimulation::Wizard;

namespace {

// the library user events for changed parameters
constexpr int32_t kParametersChanging = 220;
constexpr int32_t kParametersChanged = 221;
constexpr int32_t kIdentMessageEvent = 90;
// the caption of the lines of a value set
constexpr int32_t kMsgMacroLines = 27;

bool SimModelOpen() { return MainObject().SimModel != nullptr; }

// the expressions and views after the values are in the subsystems
void RefreshAfterIdentValues() {
  TMainObject& m = MainObject();
  if (m.AutoRefresh)
    m.RefreshExpressions(false);
  else
    m.NeedRefresh = true;
  m.RefreshPosition(true);
  if (TdmSimulation::Wizard) TdmSimulation::Wizard->RepaintAnimation();
  for (TAnimationWindow* w : AnimationWindowList)
    if (w) w->update();
  if (TdmSimulation::IdentifierWindow) TdmSimulation::IdentifierWindow->RefreshValues();
}

}  // namespace

void TdmSimulation::OnAddWindow(QObject* Window) {
  auto* w = qobject_cast<QWidget*>(Window);
  if (!w || !w->isWindow()) return;
  TWindowRegistry& r = TWindowRegistry::Instance();
  for (QWidget* known : r.Windows())
    if (known == w) return;
  r.OnAddWindow(w);
  QObject::connect(w, &QObject::destroyed, [w] { TWindowRegistry::Instance().OnDestroyWindow(w); });
}

void TdmSimulation::OnDestroyWindow(QWidget* Window) { TWindowRegistry::Instance().OnDestroyWindow(Window); }

std::vector<QWidget*> TdmSimulation::WindowList() { return TWindowRegistry::Instance().Windows(); }

std::vector<QWidget*> TdmSimulation::GetWindowListByName(const std::string& ClassName) {
  std::vector<QWidget*> list;
  for (QWidget* w : WindowList()) {
    // the class's own name, without the program's namespace
    std::string name = w->metaObject()->className();
    if (const size_t colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    if (name == ClassName) list.push_back(w);
  }
  return list;
}

void TdmSimulation::IdentifiersChangedShort() {
  if (!SimModelOpen()) return;
  TMainObject& m = OwnRunData().Main;
  m.GetIdentifierValues();
  m.RefreshPosition(true);
  m.RefreshExpressions(false);
  if (TdmSimulation::Wizard) TdmSimulation::Wizard->RepaintAnimation();
  for (TAnimationWindow* w : AnimationWindowList)
    if (w) w->update();
}

void TdmSimulation::CallAllDoUser(int32_t Code) {
  if (SimModelOpen()) AllSubsCallDoUser(false, Code);
}

bool TdmSimulation::ChangeSingleIdentifier(TQWCustomObject* Model, const std::string& Name, double Value) {
  if (!Model || !Model->IdentifierList) return false;
  TIdentifier* id = Model->IdentifierList->FindByName(Name);
  if (!id || !id->Numerical() || id->GetValue() == Value) return false;
  // the shortest text that reads back as the value
  std::string text = FloatToStrGeneral(Value, 15);
  if (std::strtod(text.c_str(), nullptr) != Value) text = FloatToStrGeneral(Value, 17);
  id->SetExpression(text);
  IdentifiersChanged(nullptr);
  return true;
}

void TdmSimulation::IdentifiersChanged(TIdentifierList*) {
  if (!SimModelOpen()) return;
  TMainObject& m = MainObject();
  m.GetIdentifierValues();
  m.RefreshPosition(true);
  AllSubsCallDoUser(false, kParametersChanging);
  AllSubsCallDoUser(false, kParametersChanged);
  m.RefreshPosition(true);
  RefreshAfterIdentValues();
  // the external libraries take the identifiers' values, and their parameter window shows them
  if (ExtLibraryList().GetCount() > 0) ExtLibraryList().SetSimulinkParameters();
  RefreshExtLibraryParameters();
}

void TdmSimulation::IdentMessage(TIdentifierForm*) {
  if (!SimModelOpen()) return;
  AllSubsCallDoUser(false, kIdentMessageEvent);
  IdentifiersChanged(nullptr);
}

bool TdmSimulation::EquateIdentifiers(const std::string& Name, double Value, TIdentifier*) {
  if (!SimModelOpen()) return true;
  MainObject().SimModel->SetIdentValue(Name, true, Value);
  MainObject().GetIdentifierValues();
  RefreshAfterIdentValues();
  return true;
}

bool TdmSimulation::ShouldEquateSelectedIdent(const std::string& Name) {
  if (!SimModelOpen()) return false;
  std::vector<TSimilarIdentEntry> list;
  MainObject().SimModel->GetSimilarIdents(Name, true, list);
  int32_t numeric = 0;
  for (const TSimilarIdentEntry& e : list)
    if (e.Ident && e.Ident->Numerical()) ++numeric;
  return numeric > 1;
}

bool TdmSimulation::EquateSelectedIdent(const std::string& Name, double Value, TIdentifier* Ident) {
  if (!SimModelOpen()) return false;
  if (!SetSimilarIdentsValue(MainObject().SimModel, Name, Ident, true, Value)) return false;
  IdentifiersChanged(nullptr);
  return true;
}

bool TdmSimulation::MakeIdentMacros(int32_t Subsystem, int32_t MacroIndex, bool Force, int32_t Column) {
  TMainObject& main = OwnRunData().Main;
  if (!main.SimModel || Subsystem < 1 || Subsystem > static_cast<int32_t>(main.SimSubsystemList.size())) return false;
  auto* sub = dynamic_cast<TSimGeneralSubsystem*>(main.SimSubsystemList[static_cast<size_t>(Subsystem - 1)].get());
  if (!sub || MacroIndex < 0 || MacroIndex >= static_cast<int32_t>(sub->IdentMacros.size())) return false;
  std::vector<TIdentMacroLine> lines =
      IdentMacroLines(*main.SimModel, *sub->IdentMacros[static_cast<size_t>(MacroIndex)], Column);
  if (lines.size() < 2 && !(lines.size() == 1 && Force)) return false;
  QDialog dialog(Wizard ? static_cast<QWidget*>(Wizard.data()) : nullptr);
  dialog.setObjectName("ListForm");
  dialog.setWindowTitle(QString::fromStdString(GetResText(kMsgMacroLines)));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("lbList");
  for (const TIdentMacroLine& l : lines) {
    auto* item = new QListWidgetItem(QString::fromStdString(l.Text), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    const bool own = Subsystem == 1 || (l.Ident && l.Ident->ElOwner() == sub->Owner);
    item->setCheckState(own ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOk");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  bool written = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (list->item(static_cast<int>(i))->checkState() != Qt::Checked) continue;
    TIdentifier* id = lines[i].Ident;
    if (!id || !id->Numerical()) continue;
    // the value as the line shows it
    const std::string& text = lines[i].Text;
    id->SetExpression(Trim(text.substr(text.rfind(":=") + 2)));
    written = true;
  }
  if (written) IdentifiersChanged(nullptr);
  return written;
}

void TdmSimulation::Attach(TIdentifierForm& Form) {
  IdentifierWindow = &Form;
  Form.SetMode(imIntegrator);
  Form.onChange = [](TIdentifierList* l) { IdentifiersChanged(l); };
  Form.OnEquate = [](const std::string& n, double v, TIdentifier* i) { return EquateIdentifiers(n, v, i); };
  Form.OnEquateSelected = [](const std::string& n, double v, TIdentifier* i) { return EquateSelectedIdent(n, v, i); };
  Form.OnShouldEquate = [](const std::string& n) { return ShouldEquateSelectedIdent(n); };
  Form.OnIdentMessage = [](TIdentifierForm* f) { IdentMessage(f); };
  // the grid takes the mode's editing
  Form.SetIdentifierList(Form.GetIdentifierList());
}

}  // namespace qw
