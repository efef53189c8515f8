/*
 * Runs an ADAMS import from a window: it reads a data file and an optional command file whole into
 * memory and hands both to a fresh TAdamsImport, whose resulting text goes to OnModelText.
 * Choosing either file fills in the other when one of the same name lies beside it. While the
 * import runs, its progress callback moves the bar and pumps events, so a click on the stop button
 * can set fStopRequested, which that callback then reports to the reader. The list of shared
 * folders is loaded in the constructor and written back in the destructor.
 */
#include "cad/forms/adams_form.h"

#include <QCheckBox>
#include <QCursor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "cad/services.h"
#include "cad/adams_import.h"
#include "cad/forms/form_text.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "platform/settings_store.h"

namespace qw {

using cadforms::QStr;
using cadforms::ReadWhole;
using cadforms::ResQ;
using cadforms::Unquoted;

// Under this key each folder is one value: the folder is the value's name and its position in the
// list is the value's text.
const char* const kAdamsSharedPathsKey = "Software\\Quillwave Software\\QW\\QWBrio7.0\\ADAMS\\SharedFilePaths";

namespace {
// The error_code overload makes a path that cannot be queried count as no file instead of
// throwing.
bool IsFile(const std::string& f) {
  std::error_code ec;
  return !f.empty() && std::filesystem::is_regular_file(f, ec);
}
// Replaces the last four characters, so "arm.adm" with ".cmd" gives "arm.cmd". A name shorter than
// four characters comes back unchanged, which keeps substr within its range.
std::string Sibling(const std::string& f, const char* ext) { return f.size() >= 4 ? f.substr(0, f.size() - 4) + ext : f; }
}  // namespace

TAdamsForm::TAdamsForm(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("AdamsForm");
  setWindowTitle(ResQ(4115));
  auto* root = new QVBoxLayout(this);
  auto* Panel2 = new QWidget(this);
  auto* files = new QVBoxLayout(Panel2);
  // The widget pointers are taken by reference, so each call fills the form's own members as well
  // as building the row.
  auto fileRow = [&](QLabel*& label, int32_t caption, QLineEdit*& edit, QToolButton*& browse, const char* name,
                     const char* button) {
    label = new QLabel(ResQ(caption), Panel2);
    label->setObjectName(caption == 4116 ? "Label1" : "Label2");
    edit = new QLineEdit(Panel2);
    edit->setObjectName(name);
    label->setBuddy(edit);
    browse = new QToolButton(Panel2);
    browse->setObjectName(button);
    browse->setText("...");
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    files->addLayout(row);
  };
  fileRow(Label1, 4116, feADM, btnADM, "feADM", "btnADM");
  fileRow(Label2, 4117, feCMD, btnCMD, "feCMD", "btnCMD");
  chkAdditionalLinkRotation = new QCheckBox(ResQ(4118), Panel2);
  chkAdditionalLinkRotation->setObjectName("chkAdditionalLinkRotation");
  chkConvertVariables = new QCheckBox(ResQ(4119), Panel2);
  chkConvertVariables->setObjectName("chkConvertVariables");
  // Agrees with the initial true of ConvertVariables. The toggled handler is connected further
  // down, so this call does not reach it.
  chkConvertVariables->setChecked(true);
  files->addWidget(chkAdditionalLinkRotation);
  files->addWidget(chkConvertVariables);
  root->addWidget(Panel2);

  auto* Panel3 = new QHBoxLayout;
  Label3 = new QLabel(ResQ(4120), this);
  Label3->setObjectName("Label3");
  btnAdd = new QToolButton(this);
  btnAdd->setObjectName("btnAdd");
  btnAdd->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  btnAdd->setToolTip(ResQ(4121));
  btnDeletePoint = new QToolButton(this);
  btnDeletePoint->setObjectName("btnDeletePoint");
  btnDeletePoint->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  btnDeletePoint->setToolTip(ResQ(4122));
  Panel3->addWidget(Label3, 1);
  Panel3->addWidget(btnAdd);
  Panel3->addWidget(btnDeletePoint);
  root->addLayout(Panel3);
  lbDir = new QListWidget(this);
  lbDir->setObjectName("lbDir");
  lbDir->setSelectionMode(QAbstractItemView::ExtendedSelection);
  root->addWidget(lbDir, 1);
  auto* Panel4 = new QHBoxLayout;
  Button1 = new QPushButton(ResQ(4123), this);
  Button1->setObjectName("Button1");
  btnStop = new QPushButton(ResQ(123), this);
  btnStop->setObjectName("btnStop");
  btnStop->setShortcut(QKeySequence(Qt::Key_Escape));
  btnStop->hide();
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  Panel4->addWidget(Button1);
  Panel4->addWidget(btnStop);
  Panel4->addWidget(ProgressBar, 1);
  root->addLayout(Panel4);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  root->addWidget(Memo, 2);

  // the saved folders, in their saved order, each checked
  std::vector<std::pair<int, std::string>> saved;
  for (const std::string& name : platform::SettingsValueNames(platform::SettingsRoot::CurrentUser, kAdamsSharedPathsKey)) {
    int pos = 0;
    const auto v = platform::SettingsRead(platform::SettingsRoot::CurrentUser, kAdamsSharedPathsKey, name);
    // A value without a readable position gets 100000 plus the number of folders already read,
    // which puts it behind positions below 100000 and keeps the reading order. The third value
    // read would get 100002.
    if (!v || !TryStrToInt(v->text, pos)) pos = static_cast<int>(saved.size()) + 100000;
    saved.push_back({pos, name});
  }
  // The sort is stable so that folders with equal positions stay in the order in which the
  // settings gave them.
  std::stable_sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [pos, name] : saved) {
    auto* item = new QListWidgetItem(QStr(name), lbDir);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  // The add dialog opens at the first saved folder, or at the home folder when none is saved.
  SharedDir = saved.empty() ? std::filesystem::path(QDir::homePath().toStdString()).string() : saved.front().second;
  Import = std::make_unique<adams::TAdamsImport>();

  connect(chkConvertVariables, &QCheckBox::toggled, this, [this](bool on) { ConvertVariables = on; });
  connect(btnADM, &QToolButton::clicked, this, [this] { GuardedEvent([&] { BrowseFile(true); }); });
  connect(btnCMD, &QToolButton::clicked, this, [this] { GuardedEvent([&] { BrowseFile(false); }); });
  connect(btnAdd, &QToolButton::clicked, this, [this] { GuardedEvent([&] { btnAddClick(); }); });
  connect(btnDeletePoint, &QToolButton::clicked, this, [this] { GuardedEvent([&] { btnDeletePointClick(); }); });
  connect(Button1, &QPushButton::clicked, this, [this] { GuardedEvent([&] { Button1Click(); }); });
  connect(btnStop, &QPushButton::clicked, this, [this] { GuardedEvent([&] { btnStopClick(); }); });
}

// The list can still be read here, because QWidget deletes the child widgets only after this body
// has run.
TAdamsForm::~TAdamsForm() { SaveSharedFolders(); }

void TAdamsForm::SaveSharedFolders() {
  using platform::SettingsRoot;
  // The whole key is dropped first, since writing alone would leave the values of folders that
  // were removed from the list. Only names and positions are stored, not the check marks.
  platform::SettingsDeleteKey(SettingsRoot::CurrentUser, kAdamsSharedPathsKey);
  platform::SettingsCreateKey(SettingsRoot::CurrentUser, kAdamsSharedPathsKey);
  for (int i = 0; i < lbDir->count(); ++i)
    platform::SettingsWriteString(SettingsRoot::CurrentUser, kAdamsSharedPathsKey, lbDir->item(i)->text().toStdString(),
                                  std::to_string(i));
}

void TAdamsForm::BrowseFile(bool adm) {
  // The dialog starts in the folder of the path now in the edit; an empty edit gives an empty
  // folder. The folder and name are joined again after the dialog to form the chosen path.
  std::string folder = std::filesystem::path(Unquoted((adm ? feADM : feCMD)->text().toStdString())).parent_path().string();
  std::string name;
  if (!FileDialogEx(folder, name, adm ? "*.adm" : "*.cmd", GetResText(adm ? 4124 : 4125), "", 0, true)) return;
  const std::string chosen = (std::filesystem::path(folder) / name).string();
  if (adm) feADMAfterDialog(chosen);
  else feCMDAfterDialog(chosen);
}

// The edit takes the name even when no such file exists, but ADMFileName changes only for an
// existing one, so Button1Click can fall back on it. Setting the other edit here does not call
// feCMDAfterDialog, so the two methods cannot call each other in a circle.
void TAdamsForm::feADMAfterDialog(const std::string& name) {
  const std::string f = Unquoted(name);
  feADM->setText(QStr(f));
  if (!IsFile(f)) return;
  ADMFileName = f;
  const std::string cmd = Sibling(f, ".cmd");
  if (IsFile(cmd) && cmd != feCMD->text().toStdString()) feCMD->setText(QStr(cmd));
}

// The mirror of feADMAfterDialog: "arm.cmd" brings in "arm.adm" if that file exists, and
// ADMFileName follows it. Without such a file the data file chosen before stays.
void TAdamsForm::feCMDAfterDialog(const std::string& name) {
  const std::string f = Unquoted(name);
  feCMD->setText(QStr(f));
  if (!IsFile(f)) return;
  const std::string adm = Sibling(f, ".adm");
  if (IsFile(adm) && adm != feADM->text().toStdString()) {
    feADM->setText(QStr(adm));
    ADMFileName = adm;
  }
}

void TAdamsForm::btnAddClick() {
  QFileDialog dialog(this, ResQ(4120), QStr(SharedDir));
  dialog.setObjectName("FolderDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  SharedDir = dialog.selectedFiles().first().toStdString();
  auto* item = new QListWidgetItem(QStr(SharedDir), lbDir);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  // A folder added by hand starts unticked and reaches the import with false until the user ticks
  // it.
  item->setCheckState(Qt::Unchecked);
}

void TAdamsForm::btnDeletePointClick() {
  // Runs from the end because taking an item moves the later ones up by one. takeItem hands the
  // item over to the caller, hence the delete.
  for (int i = lbDir->count() - 1; i >= 0; --i)
    if (lbDir->item(i)->isSelected()) delete lbDir->takeItem(i);
}

void TAdamsForm::btnStopClick() {
  // This click arrives inside processEvents, in the middle of the import, so it can only raise the
  // flag; the progress callback returns it to the reader.
  if (fImporting) fStopRequested = true;
}

void TAdamsForm::SetImporting(bool on) {
  fImporting = on;
  for (QWidget* w : std::initializer_list<QWidget*>{feADM, feCMD, btnADM, btnCMD, chkAdditionalLinkRotation,
                                                    chkConvertVariables, btnAdd, btnDeletePoint, lbDir, Button1})
    w->setEnabled(!on);
  btnStop->setVisible(on);
  btnStop->setEnabled(on);
  // Disabling the other controls takes the focus from the one that had it, so the stop button gets
  // it.
  if (on) btnStop->setFocus();
}

void TAdamsForm::Button1Click() {
  // one import at a time
  if (fImporting) return;
  // the file in the box when it names one (typed or chosen), else the last chosen
  std::string adm = Unquoted(feADM->text().toStdString());
  if (!IsFile(adm)) adm = ADMFileName;
  std::string admText, cmdText;
  if (!IsFile(adm) || !ReadWhole(adm, admText)) {
    AppMessageDlg(GetResText(4110), mtError, mbOK);
    return;
  }
  // a data file alone imports without geometry; a command file named but missing is refused
  const std::string cmd = Unquoted(feCMD->text().toStdString());
  if (!cmd.empty() && (!IsFile(cmd) || !ReadWhole(cmd, cmdText))) {
    AppMessageDlg(GetResText(4111), mtError, mbOK);
    return;
  }
  // the import that was last made stays until this one has ended: a stopped one leaves it
  auto import = std::make_unique<adams::TAdamsImport>();
  import->ConvertVariables = ConvertVariables;
  import->AdditionalLinkRotation = chkAdditionalLinkRotation->isChecked();
  // the files the command file names relative to itself
  import->DeckFolder = std::filesystem::path(cmd.empty() ? adm : cmd).parent_path().string();
  // Unticked folders are passed too, with false beside the name, so the import sees the complete
  // list in its shown order.
  for (int i = 0; i < lbDir->count(); ++i)
    import->SharedDirs.push_back({lbDir->item(i)->text().toStdString(), lbDir->item(i)->checkState() == Qt::Checked});
  // the bar follows the reading while this import runs; the window answers
  // (and hears the stop) at most every 50 ms
  fStopRequested = false;
  QElapsedTimer polled;
  polled.start();
  // The callback holds a reference to the local timer, so it must not outlive this method;
  // TImportEnd clears it. Returning false asks the reader to stop.
  CadServices().AdamsImportProgress = [this, &polled](int32_t p) {
    ProgressBar->setValue(std::clamp(p, 0, 100));
    if (polled.elapsed() >= 50) {
      QCoreApplication::processEvents();
      polled.restart();
    }
    return !fStopRequested;
  };
  // Its destructor runs both when Import returns and when it throws, so the callback, the cursor
  // and the controls are put back either way.
  struct TImportEnd {
    TAdamsForm* form;
    ~TImportEnd() {
      CadServices().AdamsImportProgress = nullptr;
      QGuiApplication::restoreOverrideCursor();
      form->SetImporting(false);
    }
  };
  SetImporting(true);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  std::string error;
  std::string text;
  {
    // The inner scope ends before the results are handled, so message boxes appear with the normal
    // cursor and the controls enabled again.
    TImportEnd end{this};
    text = import->Import(admText, cmdText, error);
  }
  ProgressBar->setValue(0);
  // Returning here destroys the new import object, and only its error text goes to the log.
  if (import->Stopped) {
    Memo->appendPlainText(QStr(error));
    return;
  }
  Import = std::move(import);
  // the log keeps the lines of earlier imports
  for (const std::string& l : Import->Log) Memo->appendPlainText(QStr(l));
  // An empty text means the import failed. Its log lines are already in the memo by now, so the
  // user can read them beside the message.
  if (text.empty()) {
    AppMessageDlg(error, mtError, mbOK);
    return;
  }
  // OnModelText may be unset, and then the text goes nowhere. Its handler may bring up another
  // window, so this one is raised afterwards.
  if (OnModelText) OnModelText(text);
  raise();
}

}  // namespace qw
