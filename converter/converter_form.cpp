/*
 * Runs one conversion job from a window, from picking a source to writing the CAD text. The first
 * show event queues RunConversion on the event loop; ChooseSolidWorksDocument then leaves its
 * answer in fLookForFile and fChosen, which decide between opening a file from disk and activating
 * a listed document. Either way SolidWorksConvert follows, and the lines it leaves in
 * CadOutputLines are joined and saved. InstallConverterServices has to run before the window is
 * shown, because the job reaches its CAD system through the hooks set there.
 */
#include "converter/converter_form.h"

#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QShowEvent>
#include <QTimer>
#include <filesystem>

#include "cad/cad_writers.h"
#include "cad/forms/item_select_form.h"
#include "cad/services.h"
#include "cad/solidworks_reader.h"
#include "foundation/forms/message_boxes.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "modeltext/error_code_messages.h"
#include "platform/files.h"
#ifdef QW_HAVE_STEP
#include "cad/step/step_document.h"
#endif

namespace qw {

namespace fs = std::filesystem;

namespace {
#ifdef QW_HAVE_STEP
// Built on the first call and kept until the program ends. The CreateSolidWorks hook and the error
// report in RunConversion get the same object, so LastError there belongs to the application that
// was asked to open the file.
sw::TStepApplication* StepApplication() {
  static sw::TStepApplication app;
  return &app;
}
#endif
}  // namespace

void InstallConverterServices() {
  InstallMessageBoxes();
  InstallCadProgressWindow();
  CadConverterWriters = true;
  // no SolidWorks runs here; the STEP application stands in when one is created
  CadServices().RunningSolidWorks = [] { return static_cast<sw::IApplication*>(nullptr); };
#ifdef QW_HAVE_STEP
  // The pointer refers to a static object, so whoever receives it must not delete it.
  CadServices().CreateSolidWorks = []() -> sw::IApplication* { return StepApplication(); };
#else
  CadServices().CreateSolidWorks = nullptr;
#endif
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  setObjectName("Form1");
  setWindowTitle("Form1");
  resize(184, 206);
  // Qt deletes the form once it is closed, so it has to be created with new, as main does.
  setAttribute(Qt::WA_DeleteOnClose);
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A window gets a further show event whenever it is hidden and shown again; the flag keeps the
  // job to a single run.
  if (fStarted) return;
  fStarted = true;
  // the job starts once the window stands, so that its dialogs open above it
  QTimer::singleShot(0, this, [this] {
    // Qt does not support exceptions passing through its event loop, so they are caught here
    // instead of being left to main.
    try {
      RunConversion();
    } catch (const std::exception& ex) {
      AppMessageDlg(ex.what(), mtError, mbOK);
    }
  });
}

void TForm1::SelectFormCancel(TItemSelectForm*) { close(); }

// Returns true when the job can go on, with fLookForFile telling how. Without any listed document
// it asks nothing and goes straight to the file dialog.
bool TForm1::ChooseSolidWorksDocument() {
  std::unique_ptr<std::vector<std::string>> titles;
  fSolidWorksFound = GetSolidWorksDocuments(titles);
  if (!fSolidWorksFound || !titles || titles->empty()) {
    fLookForFile = true;
    return true;
  }
  titles->push_back("Find file...");
  std::vector<std::string> shown;
  // Both lists keep the same order, so the selected row also indexes the full titles. With
  // "/a/x.sldprt" as the one document, row 0 shows "x.sldprt" and row 1 is the "Find file..."
  // entry.
  for (const std::string& t : *titles) shown.push_back(fs::path(t).filename().string());
  TItemSelectForm form(this, false);
  form.setWindowTitle(tr("Select SolidWorks document"));
  form.fonCancel = [this](TItemSelectForm* s) { SelectFormCancel(s); };
  form.SetItems(shown);
  if (form.exec() == QDialog::Accepted && form.SelectedIndex() >= 0) {
    fChosen = (*titles)[static_cast<size_t>(form.SelectedIndex())];
    fLookForFile = fChosen == "Find file...";
    return true;
  }
  fSelection = -1;
  return false;
}

bool TForm1::AskFileOptions(const std::string& file) {
  TItemSelectForm form(this, false);
  form.setWindowTitle(tr("Select SolidWorks document"));
  form.fonCancel = [this](TItemSelectForm* s) { SelectFormCancel(s); };
  form.SetItems({fs::path(file).filename().string()});
  form.ListBox->item(0)->setSelected(true);
  return form.exec() == QDialog::Accepted;
}

void TForm1::RunConversion() {
  if (!ChooseSolidWorksDocument()) return;
  if (fLookForFile) {
    QFileDialog od(this, tr("Open a CAD document"));
    od.setObjectName("odCad");
    od.setOption(QFileDialog::DontUseNativeDialog);
    od.setFileMode(QFileDialog::ExistingFile);
    od.setNameFilter(tr("CAD documents (*.sldprt *.sldasm *.stp *.step *.SLDPRT *.SLDASM *.STP *.STEP)"));
    if (od.exec() != QDialog::Accepted || od.selectedFiles().isEmpty()) return;
    const std::string file = od.selectedFiles().front().toStdString();
    // A name typed into the dialog can bypass the filter, so the ending is checked again, in lower
    // case: "Part.Step" gives ".step" and passes.
    const std::string ext = LowerCase(fs::path(file).extension().string());
    const bool solidWorksFile = ext == ".sldprt" || ext == ".sldasm";
    if (!solidWorksFile && ext != ".stp" && ext != ".step") {
      AppMessageDlg(tr("Wrong document type").toStdString(), mtError, mbOK);
      return;
    }
    if (!fs::is_regular_file(file)) return;
#ifdef QW_HAVE_STEP
    if (solidWorksFile) {
      // the SolidWorks documents need SolidWorks itself
      AppMessageDlg(GetResText(958), mtInformation, mbOK);
      return;
    }
    // the reader's options for the file: density, edges
    if (!AskFileOptions(file)) return;
    if (!OpenSolidWorksDocument(file)) {
      AppMessageDlg(FormatOneString(GetResText(959), StepApplication()->LastError), mtError, mbOK);
      return;
    }
#else
    AppMessageDlg(GetResText(958), mtInformation, mbOK);
    return;
#endif
  } else if (!ActivateSolidWorksDocument(fChosen)) {
    return;
  }
  QFileDialog sd(this, tr("Save the CAD text"));
  sd.setObjectName("SaveDialog");
  sd.setOption(QFileDialog::DontUseNativeDialog);
  sd.setAcceptMode(QFileDialog::AcceptSave);
  sd.setDefaultSuffix("qcf");
  sd.setNameFilter(tr("QW CAD Files (*.qcf)"));
  // The target is asked for before the conversion, so cancelling here skips the work and goes on
  // to close the window.
  if (sd.exec() == QDialog::Accepted && !sd.selectedFiles().isEmpty()) {
    const std::string target = sd.selectedFiles().front().toStdString();
    // a conversion that wrote nothing saves nothing
    if (SolidWorksConvert() && CadOutputLines) {
      std::string text;
      // Each line is ended, the last one included: "a" and "b" become "a\r\nb\r\n".
      for (const std::string& l : *CadOutputLines) text += l + "\r\n";
      std::string error;
      if (!platform::AtomicWriteFile(target, text, &error)) {
        AppMessageDlg(error, mtError, mbOK);
        return;
      }
      AppMessageDlg(tr("Conversion over").toStdString(), mtInformation, mbOK);
    }
  }
  close();
}

}  // namespace qw
