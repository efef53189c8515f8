// The generate form.
#include "generator/forms/generate_form.h"
#include "generator/forms/services.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "generator/compile_driver.h"
#include "generator/generate_run.h"
#include "generator/generator_data.h"
#include "generator/polyglot.h"
#include "model/mbs_object.h"
#include "platform/files.h"

namespace qw {

namespace generatorforms {
// Builds the dialog that starts a generation and turns the state of its widgets into generator
// settings. The generate buttons copy the choices into the shared SyntParam and run the generator
// on the active model, whose log lines are moved into the memo while the run goes on. What the
// form needs from the main window comes through one shared services record, and an empty entry
// there is allowed. The constructor sets the widgets from SyntParam alone; the model's own state
// is read each time the dialog is shown.
TServices& Services() {
  static TServices s;
  return s;
}
// The object itself stays and only its contents are replaced, so references obtained earlier from
// Services() remain valid.
void ResetServices() { Services() = TServices(); }
}  // namespace generatorforms

namespace {
// A service that is not installed gives null, just like a missing model, so callers need a single
// null check.
TQWMBSObject* ActiveModel() {
  return generatorforms::Services().ActiveModel ? generatorforms::Services().ActiveModel() : nullptr;
}
}  // namespace


namespace {

QString Res(int32_t id) { return QString::fromStdString(GetResText(id)); }

// The position in the returned vector is the item index used throughout the form. It also ends the
// object name: the second language button is "rgLangForm1". The buttons are children of the group,
// so Qt owns them and lets only one be checked at a time.
std::vector<QRadioButton*> RadioItems(QGroupBox* group, QVBoxLayout* layout, const QStringList& captions) {
  std::vector<QRadioButton*> items;
  for (const QString& c : captions) {
    auto* b = new QRadioButton(c, group);
    b->setObjectName(group->objectName() + QString::number(static_cast<int>(items.size())));
    layout->addWidget(b);
    items.push_back(b);
  }
  return items;
}

}  // namespace

TCompilForm::TCompilForm(QWidget* owner) : QDialog(owner) {
  setObjectName("CompilForm");
  setWindowTitle(tr("Generation and compilation of the equations of motion"));
  auto* top = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  top->addWidget(PageControl);

  // the parameters page
  tsParameters = new QWidget;
  tsParameters->setObjectName("tsParameters");
  auto* params = new QHBoxLayout(tsParameters);
  auto* left = new QVBoxLayout;
  params->addLayout(left);
  rgSyntForm = new QGroupBox(tr("Generation method"), tsParameters);
  rgSyntForm->setObjectName("rgSyntForm");
  auto* methodLayout = new QVBoxLayout(rgSyntForm);
  // The order is fixed by FormItemOfMethod and MethodOfFormItem: 0 automatic, 1 direct, 2
  // composite bodies. The articulated method takes index 3 and is added in FormShow.
  rgSyntFormItems = RadioItems(rgSyntForm, methodLayout,
                               {tr("Automatic"), tr("Direct"), tr("Method of composite bodies")});
  left->addWidget(rgSyntForm);
  lbGrenerationMethodTXT = new QLabel(tr("Recommended generation method: "), tsParameters);
  lbGrenerationMethodTXT->setObjectName("lbGrenerationMethodTXT");
  lbRecommendedMethod = new QLabel(tsParameters);
  lbRecommendedMethod->setObjectName("lbRecommendedMethod");
  auto* recommended = new QHBoxLayout;
  recommended->addWidget(lbGrenerationMethodTXT);
  recommended->addWidget(lbRecommendedMethod);
  recommended->addStretch();
  left->addLayout(recommended);
  rgLangForm = new QGroupBox(tr("Language"), tsParameters);
  rgLangForm->setObjectName("rgLangForm");
  auto* langLayout = new QVBoxLayout(rgLangForm);
  // Index 1 must stay C++, because the callers test for 1 and take everything else as Pascal.
  rgLangFormItems = RadioItems(rgLangForm, langLayout, {"Pascal", "C++"});
  left->addWidget(rgLangForm);
  auto* right = new QVBoxLayout;
  params->addLayout(right);
  // Takes the member pointer by reference, so the call itself fills the form's field.
  auto check = [&](QCheckBox*& box, const char* name, const QString& caption) {
    box = new QCheckBox(caption, tsParameters);
    box->setObjectName(name);
    right->addWidget(box);
  };
  check(chkCompiling, "chkCompiling", tr("Compile the equations"));
  chkCompiling->setChecked(true);
  check(chkRewriteControlFile, "chkRewriteControlFile", tr("Rewrite the user file"));
  check(chkSimulation, "chkSimulation", tr("Go on to simulation"));
  check(chkNumeric, "chkNumeric", tr("Numeric-iterative generation of the equations"));
  chkNumeric->hide();
  check(chkJacibian, "chkJacibian", tr("Generate the Jacobian matrices"));
  chkJacibian->hide();
  right->addStretch();
  PageControl->addTab(tsParameters, tr("Parameters"));

  // the log page
  tsProtocol = new QWidget;
  tsProtocol->setObjectName("tsProtocol");
  auto* protocol = new QVBoxLayout(tsProtocol);
  ProtocolMemo = new QPlainTextEdit(tsProtocol);
  ProtocolMemo->setObjectName("ProtocolMemo");
  ProtocolMemo->setReadOnly(true);
  ProtocolMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  protocol->addWidget(ProtocolMemo);
  PageControl->addTab(tsProtocol, Res(579));

  // the buttons
  auto* buttons = new QHBoxLayout;
  top->addLayout(buttons);
  buttons->addStretch();
  btnGenerate = new QPushButton(tr("Generate"), this);
  btnGenerate->setObjectName("btnGenerate");
  btnGenerate->setToolTip(tr("Generate the equations of the modified subsystems"));
  btnGenerate->setDefault(true);
  btnGenerateAll = new QPushButton(tr("Generate all"), this);
  btnGenerateAll->setObjectName("btnGenerateAll");
  btnGenerateAll->setToolTip(tr("Generate the equations of all subsystems"));
  btnQuit = new QPushButton(tr("Close"), this);
  btnQuit->setObjectName("btnQuit");
  for (QPushButton* b : {btnGenerate, btnGenerateAll, btnQuit}) {
    // With auto-default on, Enter would press whichever button has the focus; with it off, Enter
    // goes to the default button, Generate.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  btnGenerate->setDefault(true);
  GuardedConnect(btnGenerate, &QPushButton::clicked, this, [this] { btnGenerateClick(false); });
  GuardedConnect(btnGenerateAll, &QPushButton::clicked, this, [this] { btnGenerateClick(true); });
  GuardedConnect(btnQuit, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  GuardedConnect(chkNumeric, &QCheckBox::clicked, this, [this] { chkNumericClick(); });

  // FormCreate: the item of the stored method
  ProtocolMemo->clear();
  // Methods and items are numbered differently, so the stored method has to be translated. A
  // method that has no item gives -1 and falls back to item 0, automatic.
  const int32_t item = FormItemOfMethod(SyntParam.SyntGenerationMethod);
  SetSyntFormItemIndex(item >= 0 ? item : 0);
  rgSyntForm->setEnabled(true);
  rgLangForm->setEnabled(true);
  SetLangFormItemIndex(0);
}

int32_t TCompilForm::SyntFormItemCount() const { return static_cast<int32_t>(rgSyntFormItems.size()); }

int32_t TCompilForm::SyntFormItemIndex() const {
  for (size_t i = 0; i < rgSyntFormItems.size(); ++i)
    if (rgSyntFormItems[i]->isChecked()) return static_cast<int32_t>(i);
  return -1;
}

// An index out of range is ignored and the present choice stays. Checking one button unchecks the
// others of its group.
void TCompilForm::SetSyntFormItemIndex(int32_t item) {
  if (item >= 0 && item < SyntFormItemCount()) rgSyntFormItems[static_cast<size_t>(item)]->setChecked(true);
}

int32_t TCompilForm::LangFormItemIndex() const {
  for (size_t i = 0; i < rgLangFormItems.size(); ++i)
    if (rgLangFormItems[i]->isChecked()) return static_cast<int32_t>(i);
  return -1;
}

void TCompilForm::SetLangFormItemIndex(int32_t item) {
  if (item >= 0 && item < static_cast<int32_t>(rgLangFormItems.size()))
    rgLangFormItems[static_cast<size_t>(item)]->setChecked(true);
}

// The name uses the count before the button is added, so the fourth item becomes "rgSyntForm3" and
// continues the numbering of RadioItems.
void TCompilForm::AddSyntFormItem(const QString& caption) {
  auto* b = new QRadioButton(caption, rgSyntForm);
  b->setObjectName(rgSyntForm->objectName() + QString::number(SyntFormItemCount()));
  rgSyntForm->layout()->addWidget(b);
  rgSyntFormItems.push_back(b);
}

// The Close button stays visible in both modes. FormShow looks at the visibility of the first tab,
// so the mode survives a later show.
void TCompilForm::SetProtocolMode(bool protocol) {
  PageControl->setTabVisible(PageControl->indexOf(tsParameters), !protocol);
  btnGenerate->setVisible(!protocol);
  btnGenerateAll->setVisible(!protocol);
  PageControl->setCurrentWidget(protocol ? tsProtocol : tsParameters);
}

// Qt can also send show events when a window is restored, so FormShow must give the same result
// when it is repeated.
void TCompilForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  GuardedEvent([this] { FormShow(); });
}

void TCompilForm::FormShow() {
  // 1. the first visible page
  PageControl->setCurrentIndex(PageControl->isTabVisible(0) ? 0 : 1);
  TQWMBSObject* m = ActiveModel();
  if (!m) return;
  // 2. the articulated method only where it is possible
  if (m->CanArticulated()) {
    // The item count doubles as the mark that the articulated item is present, so repeated shows
    // add it only once.
    if (SyntFormItemCount() == 3) AddSyntFormItem(Res(571));
  } else {
    if (SyntFormItemCount() > 3) {
      // The state has to be read before the button is deleted. Deleting takes it out of the group
      // and its layout, and the resize then drops the dangling pointer from the vector.
      const bool wasChecked = rgSyntFormItems[3]->isChecked();
      delete rgSyntFormItems[3];
      rgSyntFormItems.resize(3);
      if (wasChecked) SetSyntFormItemIndex(2);
    }
    // The stored setting has to move along with the buttons: method 1 is the articulated one and
    // method 2 that of composite bodies, which happens to be item 2 as well.
    if (SyntParam.SyntGenerationMethod == 1) {
      SyntParam.SyntGenerationMethod = 2;
      SetSyntFormItemIndex(2);
    }
  }
  // 3. the user file's rewrite only when there is one
  const int32_t language = LangFormItemIndex() == 1 ? 1 : 0;
  // For a model named Crane the file looked for is ClCrane.pas with Pascal and ClCrane.hpp with
  // C++, in the language's subfolder of the model folder.
  const std::string folder = m->fPath + "/" + m->GetName() + "/" + CodeWriter(language).LangName;
  const std::string user = "Cl" + m->GetName() + (language == 1 ? ".hpp" : ".pas");
  chkRewriteControlFile->setVisible(!platform::FindFileNoCase(folder, user).empty());
  // 4.
  chkJacibian->setChecked(m->JacobianMatricies);
  chkNumeric->setEnabled(true);
  rgSyntForm->setEnabled(m->fEquationSymbolic);
  // setChecked does not emit clicked, so chkNumericClick does not run here and the model is not
  // written back.
  chkNumeric->setChecked(!m->fEquationSymbolic);
  lbGrenerationMethodTXT->setVisible(m->fEquationSymbolic);
  lbRecommendedMethod->setVisible(m->fEquationSymbolic);
}

// The choice goes into the model at once, not only when a generation starts. The method widgets
// apply to symbolic equations only and follow the same rule as in FormShow.
void TCompilForm::chkNumericClick() {
  const bool symbolic = !chkNumeric->isChecked();
  if (TQWMBSObject* m = ActiveModel()) m->fEquationSymbolic = symbolic;
  rgSyntForm->setEnabled(symbolic);
  lbGrenerationMethodTXT->setVisible(symbolic);
  lbRecommendedMethod->setVisible(symbolic);
}

void TCompilForm::AppendLog(std::vector<std::string>& lines, size_t& shown) {
  for (; shown < lines.size(); ++shown) ProtocolMemo->appendPlainText(QString::fromStdString(lines[shown]));
}

void TCompilForm::GenerateAndCompile(bool autoDetect, bool compile, bool all) {
  TQWMBSObject* m = ActiveModel();
  if (!m) return;
  std::vector<std::string> lines;
  size_t shown = 0;
  TGenerateRunHooks hooks;
  // If this is empty, the run falls back to TaskCompilerFound.
  hooks.CompilerFound = generatorforms::Services().CompilerFound;
  hooks.ProcessEvents = [&] {
    AppendLog(lines, shown);
    QApplication::processEvents();
  };
  // Shows the lines logged after the last ProcessEvents call, also when an exception leaves the
  // function. It must be declared after lines and shown, so that it is destroyed before them.
  struct TFlush {
    TCompilForm* form;
    std::vector<std::string>& lines;
    size_t& shown;
    ~TFlush() { form->AppendLog(lines, shown); }
  } flush{this, lines, shown};
  GenerateAndCompileModel(*m, lines, autoDetect, compile, all, hooks);
}

// The language comes from the model and not from the radio buttons; any value but 1, such as -1,
// compiles as 0. No events are processed on the way, so the log appears in one piece at the end.
void TCompilForm::CompileActiveModel() {
  TQWMBSObject* m = ActiveModel();
  if (!m) return;
  std::vector<std::string> lines;
  size_t shown = 0;
  struct TFlush {
    TCompilForm* form;
    std::vector<std::string>& lines;
    size_t& shown;
    ~TFlush() { form->AppendLog(lines, shown); }
  } flush{this, lines, shown};
  CompileTaskDll(*m, m->EquationLanguage == 1 ? 1 : 0, &lines);
}

void TCompilForm::btnGenerateClick(bool all) {
  // 1.
  PageControl->setCurrentWidget(tsProtocol);
  // Lets the log page be painted before the long run begins.
  QApplication::processEvents();
  // 2., 3.
  SyntParam.NewControlFile = chkRewriteControlFile->isChecked();
  SyntParam.SyntLanguage = static_cast<TExtLanguage>(LangFormItemIndex() == 1 ? 1 : 0);
  AutoDetection = false;
  const int32_t item = SyntFormItemIndex();
  // Item 0 and -1 (nothing checked) both mean automatic, and the stored method is then left for
  // the run to set. Otherwise the item is translated, for example item 3 to method 1.
  if (item <= 0)
    AutoDetection = true;
  else
    SyntParam.SyntGenerationMethod = MethodOfFormItem(item);
  // 4. - 7. the buttons come back whatever happens
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The run processes events while it works, so a button left enabled could start a second run
  // inside the first.
  for (QPushButton* b : {btnGenerate, btnGenerateAll, btnQuit}) b->setEnabled(false);
  // Lives until the function ends, so the wait cursor and the disabled buttons also cover the
  // simulation command below.
  struct TRestore {
    TCompilForm* form;
    ~TRestore() {
      QApplication::restoreOverrideCursor();
      for (QPushButton* b : {form->btnGenerate, form->btnGenerateAll, form->btnQuit}) b->setEnabled(true);
    }
  } restore{this};
  GenerateAndCompile(AutoDetection, chkCompiling->isChecked(), all);
  if (chkSimulation->isChecked() && generatorforms::Services().Simulation) generatorforms::Services().Simulation();
}

// Rewriting the user file has to be chosen anew after this, so one request does not carry over to
// a later generation.
void TCompilForm::btnCancelClick() {
  close();
  chkRewriteControlFile->setChecked(false);
  ProtocolMemo->clear();
}

}  // namespace qw
