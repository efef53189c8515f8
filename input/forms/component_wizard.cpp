/*
 * Builds the window that edits a set of component libraries in memory. The outer window owns the
 * set and shows a tab per library, while the inner form works on the current library through a
 * plain pointer into that set. Edits go straight into the elements and are reported through
 * SetModified; Save and SaveAs write the set to its file. As the form owns nothing, it has to let
 * go of a library before that library is freed. Widget changes made by code are kept apart from
 * user edits by fFilling in the form and by signal blockers in the window.
 */
#include "input/forms/component_wizard.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

#include "foundation/app_globals.h"
#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/component_library.h"
#include "input/forms/form_util.h"
#include "input/forms/window_list.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace fs = std::filesystem;
using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kMsgCaption = 1608;
constexpr int32_t kMsgDeleteLibrary = 346;
constexpr int32_t kMsgSaveChanges = 195;
constexpr int32_t kMsgUnreadable = 1596;
constexpr int32_t kMsgAdd = 1131;
constexpr int32_t kMsgDelete = 1132;
constexpr int32_t kMsgHint = 1605;  // the button's hint
constexpr int32_t kMsgFile = 1606;  // the component's file
constexpr int32_t kMsgAutoPositioning = 1603;

// The parent must not be null: it owns the button, and its style supplies the icon.
QToolButton* ToolButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setToolTip(hint);
  b->setAutoRaise(true);
  return b;
}

// The error_code overload makes a path that cannot be examined count as missing instead of
// throwing. A folder gives false too.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

// ---------------------------------------------------------------- component list

TQWComponentListForm::TQWComponentListForm(QWidget* parent, TComponentWizard* Wizard)
    : QWidget(parent), ParentForm(Wizard) {
  setObjectName("QWComponentListForm");
  // TakeFile compares chosen paths with this folder to decide whether they are stored in short
  // form.
  AppendPath = ComponentsQWVCFolder();
  StartFolder = PictureFolder = ComponentsFolder();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  tcDataList = new QTabBar(this);
  tcDataList->setObjectName("tcDataList");
  tcDataList->setExpanding(false);
  layout->addWidget(tcDataList);
  auto* head = new QHBoxLayout();
  edName = new QLineEdit(this);
  edName->setObjectName("edName");
  btnAdd = ToolButton(this, "btnAdd", QStyle::SP_FileDialogNewFolder, ResQ(kMsgAdd));
  btnDelete = ToolButton(this, "btnDelete", QStyle::SP_TrashIcon, ResQ(kMsgDelete));
  head->addWidget(edName, 1);
  head->addWidget(btnAdd);
  head->addWidget(btnDelete);
  layout->addLayout(head);
  PanelForData = new QWidget(this);
  PanelForData->setObjectName("PanelForData");
  auto* form = new QFormLayout(PanelForData);
  auto* fileRow = new QHBoxLayout();
  FilenameEdit = new QLineEdit(PanelForData);
  FilenameEdit->setObjectName("FilenameEdit");
  // The path can be changed through TakeFile alone, which checks the file first, so typing is shut
  // off here.
  FilenameEdit->setReadOnly(true);
  btnFilenameEdit = ToolButton(PanelForData, "btnFilenameEdit", QStyle::SP_DialogOpenButton, ResQ(kMsgFile));
  fileRow->addWidget(FilenameEdit, 1);
  fileRow->addWidget(btnFilenameEdit);
  form->addRow(ResQ(kMsgFile), fileRow);
  EdHint = new QLineEdit(PanelForData);
  EdHint->setObjectName("EdHint");
  form->addRow(ResQ(kMsgHint), EdHint);
  auto* imageRow = new QHBoxLayout();
  Image = new QLabel(PanelForData);
  Image->setObjectName("Image");
  Image->setFixedSize(32, 32);
  Image->setFrameShape(QFrame::Box);
  Button1 = ToolButton(PanelForData, "Button1", QStyle::SP_DirOpenIcon, QString());
  imageRow->addWidget(Image);
  imageRow->addWidget(Button1);
  imageRow->addStretch(1);
  form->addRow(QString(), imageRow);
  chkAutopositioning = new QCheckBox(ResQ(kMsgAutoPositioning), PanelForData);
  chkAutopositioning->setObjectName("chkAutopositioning");
  form->addRow(QString(), chkAutopositioning);
  layout->addWidget(PanelForData, 1);

  // RefreshTabs and SetCurrent move the tabs themselves under fFilling. Without this test, the
  // fields would be refilled for half-built tabs.
  GuardedConnect(tcDataList, &QTabBar::currentChanged, this, [this](int i) {
    if (!fFilling) SetCurrent(i);
  });
  GuardedConnect(btnAdd, &QToolButton::clicked, this, [this] { btnAddClick(); });
  GuardedConnect(btnDelete, &QToolButton::clicked, this, [this] { btnDeleteClick(); });
  // Fires on Return or when the field loses focus, so a half-typed name never reaches the
  // component.
  GuardedConnect(edName, &QLineEdit::editingFinished, this, [this] { edNameExit(); });
  GuardedConnect(EdHint, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (TQWComponent* c = Current(); c && !fFilling) {
      c->ButtonHint = t.toStdString();
      ParentForm->SetModified(true);
    }
  });
  // Unlike textEdited, toggled also fires when code sets the box. Without the fFilling test,
  // merely showing a component could mark the set as modified.
  GuardedConnect(chkAutopositioning, &QCheckBox::toggled, this, [this](bool on) {
    if (TQWComponent* c = Current(); c && !fFilling) {
      c->AutoPositioning = on;
      ParentForm->SetModified(true);
    }
  });
  GuardedConnect(btnFilenameEdit, &QToolButton::clicked, this, [this] {
    if (!Current()) return;
    QFileDialog dialog(this, btnFilenameEdit->toolTip(), QStr(StartFolder));
    dialog.setObjectName("FileDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    TakeFile(dialog.selectedFiles().first().toStdString());
  });
  GuardedConnect(Button1, &QToolButton::clicked, this, [this] {
    if (!Current()) return;
    QFileDialog dialog(this, QString(), QStr(PictureFolder), "*.bmp");
    dialog.setObjectName("OpenPictureDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    TakePicture(dialog.selectedFiles().first().toStdString());
  });
  // Comes last because Fill touches the widgets made above. It leaves the form empty and disabled
  // until a library is handed over.
  ReplaceData(nullptr);
}

// A tab's index is also the component's index in the list, so both must be changed together. The
// result is null without a library, without tabs (index -1) or when the index lies past the end of
// the list.
TQWComponent* TQWComponentListForm::Current() const {
  if (!fList) return nullptr;
  const int i = tcDataList->currentIndex();
  return i >= 0 && i < fList->ComponentList.Count() ? fList->ComponentList[i] : nullptr;
}

// Rebuilds the tabs from the list and keeps the current index where it can. Since the tab signal
// is muted meanwhile, the fields are not refilled here; a caller that needs this calls Fill or
// SetCurrent afterwards.
void TQWComponentListForm::RefreshTabs() {
  const forms::TFlagGuard quiet(fFilling);
  const int keep = tcDataList->currentIndex();
  while (tcDataList->count() > 0) tcDataList->removeTab(0);
  if (fList)
    for (int32_t i = 0; i < fList->ComponentList.Count(); ++i) tcDataList->addTab(QStr(fList->ComponentList[i]->GetName()));
  // With index 4 kept and four tabs left, the clamp gives 3; an index of -1 becomes 0. The count
  // test is needed because clamp requires its upper bound not to be below the lower one.
  if (tcDataList->count() > 0) tcDataList->setCurrentIndex(std::clamp(keep, 0, tcDataList->count() - 1));
}

// The index that RefreshTabs keeps belongs to the former library, so the first tab is chosen
// afterwards. Fill runs even without tabs, which clears and disables the fields.
void TQWComponentListForm::ReplaceData(TQWComponentList* List) {
  fList = List;
  RefreshTabs();
  if (tcDataList->count() > 0) tcDataList->setCurrentIndex(0);
  Fill();
}

// An index out of range, such as -1 for an emptied list, leaves the tabs alone but still refills
// the fields.
void TQWComponentListForm::SetCurrent(int32_t Index) {
  if (Index >= 0 && Index < tcDataList->count()) {
    const forms::TFlagGuard quiet(fFilling);
    tcDataList->setCurrentIndex(Index);
  }
  Fill();
}

// Copies the current component into the widgets and never the other way. Called with no component,
// it blanks the fields and disables them.
void TQWComponentListForm::Fill() {
  const forms::TFlagGuard quiet(fFilling);
  TQWComponent* c = Current();
  edName->setEnabled(c != nullptr);
  // Adding needs just a library, while the other controls need a component to work on.
  btnAdd->setEnabled(fList != nullptr);
  btnDelete->setEnabled(c != nullptr);
  PanelForData->setEnabled(c != nullptr);
  edName->setText(c ? QStr(c->GetName()) : QString());
  FilenameEdit->setText(c ? QStr(c->ComponentPath) : QString());
  EdHint->setText(c ? QStr(c->ButtonHint) : QString());
  chkAutopositioning->setChecked(c && c->AutoPositioning);
  // An empty pixmap wipes the picture of the component shown before.
  Image->setPixmap(c && !c->ButtonGlyph.isNull() ? QPixmap::fromImage(c->ButtonGlyph) : QPixmap());
}

void TQWComponentListForm::btnAddClick() {
  if (!fList) return;
  auto c = std::make_unique<TQWComponent>(fList);
  c->SetName(fList->NewComponentName());
  // The old name starts equal to the new one, as this component has not been read from a file.
  c->OldName = c->GetName();
  fList->ComponentList.Add(std::move(c));
  // The tabs must be rebuilt first, because SetCurrent ignores an index that has no tab yet. The
  // new component is the last one, hence count - 1.
  RefreshTabs();
  SetCurrent(fList->ComponentList.Count() - 1);
  ParentForm->SetModified(true);
}

void TQWComponentListForm::btnDeleteClick() {
  TQWComponent* c = Current();
  if (!c) return;
  const int i = tcDataList->currentIndex();
  // Frees the component, so c must not be used below this line.
  fList->ComponentList.Delete(i);
  RefreshTabs();
  // The component that moved up into the gap is shown, or the new last one. Deleting index 2 of
  // three gives min(2, 1) = 1; deleting a sole component gives -1, and the fields go blank.
  SetCurrent(std::min(i, fList->ComponentList.Count() - 1));
  ParentForm->SetModified(true);
}

void TQWComponentListForm::edNameExit() {
  TQWComponent* c = Current();
  const std::string name = Trim(edName->text().toStdString());
  // A blank or unchanged name is no edit. Fill then puts the stored name back, which also drops
  // spaces typed around it.
  if (!c || name.empty() || name == c->GetName()) {
    Fill();
    return;
  }
  c->SetName(name);
  // OldName is left as it was, so the name before the edit stays known next to the new one.
  c->NameModified = true;
  RefreshTabs();
  ParentForm->SetModified(true);
}

// Takes the file for the current component and names the component after it. A false result means
// that nothing was changed.
bool TQWComponentListForm::TakeFile(const std::string& File) {
  TQWComponent* c = Current();
  if (!c || !Exists(File) || !IsModelTextFile(File)) return false;
  std::string path = File;
  // files below the program's QWVC folder are kept relative to it
  const std::string prefix = AppendPath + "/";
  // The slash at the end of the prefix keeps a sibling folder from matching: with "/c/lib", the
  // file "/c/lib/arm/a.txt" becomes "arm/a.txt", but "/c/library/a.txt" stays absolute. The size
  // test makes sure that some path is left after the cut.
  if (!AppendPath.empty() && path.size() > prefix.size() && SameText(path.substr(0, prefix.size()), prefix))
    path = path.substr(prefix.size());
  c->ComponentPath = path;
  // Uses the full File, since path may have lost its folder above. The next file dialog opens
  // there.
  StartFolder = fs::path(File).parent_path().string();
  // Only the last extension goes: "gear.v2.txt" gives "gear.v2". The tabs are rebuilt next because
  // they show this name.
  c->SetName(fs::path(File).stem().string());
  RefreshTabs();
  Fill();
  ParentForm->SetModified(true);
  return true;
}

// The picture is loaded into a local image first, so a file that cannot be decoded leaves the
// component's present glyph alone.
bool TQWComponentListForm::TakePicture(const std::string& File) {
  TQWComponent* c = Current();
  QImage image;
  if (!c || !Exists(File) || !image.load(QStr(File))) return false;
  c->ButtonGlyph = image;
  c->GlyphModified = true;
  PictureFolder = fs::path(File).parent_path().string();
  Fill();
  ParentForm->SetModified(true);
  return true;
}

// ---------------------------------------------------------------- wizard

TComponentWizard::TComponentWizard(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("ComponentWizard");
  // Closing the window frees it together with the set it owns, which is why closeEvent asks about
  // unsaved changes first.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ResQ(kMsgCaption));
  setMinimumSize(425, 425);
  setMaximumSize(1308, 1308);
  auto* layout = new QVBoxLayout(this);
  ToolPanel = new QWidget(this);
  ToolPanel->setObjectName("ToolPanel");
  auto* tools = new QHBoxLayout(ToolPanel);
  tools->setContentsMargins(0, 0, 0, 0);
  btnAdd = ToolButton(ToolPanel, "btnAdd", QStyle::SP_FileDialogNewFolder, ResQ(kMsgAdd));
  btnDelete = ToolButton(ToolPanel, "btnDelete", QStyle::SP_TrashIcon, ResQ(kMsgDelete));
  btnIdensSave = ToolButton(ToolPanel, "btnIdensSave", QStyle::SP_DialogSaveButton, QString());
  btnIdensRead = ToolButton(ToolPanel, "btnIdensRead", QStyle::SP_DialogOpenButton, QString());
  btnSaveAs = ToolButton(ToolPanel, "btnSaveAs", QStyle::SP_DriveFDIcon, QString());
  edListName = new QLineEdit(ToolPanel);
  edListName->setObjectName("edListName");
  for (QToolButton* b : {btnAdd, btnDelete, btnIdensSave, btnIdensRead, btnSaveAs}) tools->addWidget(b);
  tools->addWidget(edListName, 1);
  layout->addWidget(ToolPanel);
  TabControl = new QTabBar(this);
  TabControl->setObjectName("TabControl");
  TabControl->setExpanding(false);
  layout->addWidget(TabControl);
  gbParent = new QGroupBox(this);
  gbParent->setObjectName("gbParent");
  auto* inner = new QVBoxLayout(gbParent);
  // The form receives this window while it is still being built, so its constructor may store the
  // pointer but not call through it.
  QWComponentListForm = new TQWComponentListForm(gbParent, this);
  inner->addWidget(QWComponentListForm);
  layout->addWidget(gbParent, 1);

  GuardedConnect(TabControl, &QTabBar::currentChanged, this, [this] { TabControlChange(); });
  GuardedConnect(btnAdd, &QToolButton::clicked, this, [this] { btnAddClick(); });
  GuardedConnect(btnDelete, &QToolButton::clicked, this, [this] { btnDeleteClick(); });
  GuardedConnect(btnIdensSave, &QToolButton::clicked, this, [this] { Save(); });
  GuardedConnect(btnIdensRead, &QToolButton::clicked, this, [this] { OpenFile(); });
  GuardedConnect(btnSaveAs, &QToolButton::clicked, this, [this] { SaveAs(); });
  // textEdited reports typing only, so the setText in TabControlChange does not come back as a
  // rename.
  GuardedConnect(edListName, &QLineEdit::textEdited, this, [this] { edListNameChange(); });
  // Needs the widgets above, as it fills the tabs and the form. The empty set receives its first
  // library there.
  SetComponents(std::make_unique<TComponents>());
  resize(520, 480);
  TWindowRegistry::Instance().OnAddWindow(this);
}

// The set is freed before the QWidget base deletes the child widgets, so the form must not touch
// its library while being destroyed.
TComponentWizard::~TComponentWizard() { TWindowRegistry::Instance().OnDestroyWindow(this); }

// Takes over the set and shows its first library. A null or empty set is accepted and ends up with
// one empty library, so there is something to edit at once.
void TComponentWizard::SetComponents(std::unique_ptr<TComponents> Set) {
  // The assignment below frees the former set, and the form still points into it until this call.
  QWComponentListForm->ReplaceData(nullptr);
  fComponents = Set ? std::move(Set) : std::make_unique<TComponents>();
  if (fComponents->Lists.Count() == 0) {
    auto l = std::make_unique<TQWComponentList>(fComponents.get());
    l->SetName("QWComponent");
    fComponents->Lists.Add(std::move(l));
  }
  {
    // Blocked so that TabControlChange does not run for each tab removed or added; it is called
    // once below, when tabs and libraries agree again.
    const QSignalBlocker quiet(TabControl);
    while (TabControl->count() > 0) TabControl->removeTab(0);
    for (int32_t i = 0; i < fComponents->Lists.Count(); ++i) TabControl->addTab(QStr(fComponents->Lists[i]->GetName()));
    TabControl->setCurrentIndex(0);
  }
  TabControlChange();
}

void TComponentWizard::SetModified(bool Value) {
  fModified = Value;
  RefreshButtons();
}

// Save is on only for changed sets that already have a file; a new set has to go through SaveAs.
// The save key in keyPressEvent relies on this state too.
void TComponentWizard::RefreshButtons() {
  btnIdensSave->setEnabled(fModified && !hFileName.empty());
  btnDelete->setEnabled(TabControl->currentIndex() >= 0);
}

// Tab index and library index are the same number. Without a tab, the form gets null and the name
// field is disabled.
void TComponentWizard::TabControlChange() {
  const int t = TabControl->currentIndex();
  TQWComponentList* l = t >= 0 && t < fComponents->Lists.Count() ? fComponents->Lists[t] : nullptr;
  QWComponentListForm->ReplaceData(l);
  edListName->setText(l ? QStr(l->GetName()) : QString());
  edListName->setEnabled(l != nullptr);
  RefreshButtons();
}

void TComponentWizard::btnAddClick() {
  auto l = std::make_unique<TQWComponentList>(fComponents.get());
  l->SetName("NoName");
  // The library goes into the set before its tab is added, because the tab signal runs
  // TabControlChange, which looks the library up by index.
  fComponents->Lists.Add(std::move(l));
  TabControl->addTab("NoName");
  TabControl->setCurrentIndex(TabControl->count() - 1);
  SetModified(true);
}

void TComponentWizard::btnDeleteClick() {
  const int t = TabControl->currentIndex();
  if (t < 0 || t >= fComponents->Lists.Count()) return;
  if (AppMessageDlg(FormatOneString(GetResText(kMsgDeleteLibrary), TabControl->tabText(t).toStdString()), mtConfirmation,
                    mbYes | mbCancel) != mrYes)
    return;
  // The form lets go of the library before Delete frees it.
  QWComponentListForm->ReplaceData(nullptr);
  fComponents->Lists.Delete(t);
  {
    const QSignalBlocker quiet(TabControl);
    TabControl->removeTab(t);
    // The left neighbour is shown next: after deleting tab 2 it is tab 1, and after deleting tab 0
    // it is the new tab 0. The last library may go as well, which leaves no tab.
    if (TabControl->count() > 0) TabControl->setCurrentIndex(std::max(0, t - 1));
  }
  TabControlChange();
  SetModified(true);
}

// Runs on each keystroke, so the library and its tab follow the typing letter by letter.
void TComponentWizard::edListNameChange() {
  const int t = TabControl->currentIndex();
  if (t < 0 || t >= fComponents->Lists.Count()) return;
  const std::string name = edListName->text().toStdString();
  if (name == fComponents->Lists[t]->GetName()) return;
  fComponents->Lists[t]->SetName(name);
  TabControl->setTabText(t, QStr(name));
  SetModified(true);
}

// True means that the caller may discard the set. Yes passes on the result of saving, so a failed
// write or a cancelled file dialog also holds the caller back.
bool TComponentWizard::AskSave() {
  if (!fModified) return true;
  std::string name = dName;
  // Affects the question's text alone: "QWComponents" is shown as "QWComponents.qwc".
  if (fs::path(name).extension().empty()) name += ".qwc";
  const int32_t answer =
      AppMessageDlg(FormatOneString(GetResText(kMsgSaveChanges), name), mtWarning, mbYes | mbNo | mbCancel);
  if (answer == mrCancel) return false;
  if (answer == mrYes) return hFileName.empty() ? SaveAs() : Save();
  return true;
}

bool TComponentWizard::OpenFile(const std::string& Path) {
  std::string file = Path;
  if (file.empty()) {
    QFileDialog dialog(this, QString(), QStr(ComponentsFolder()), "*.qwc");
    dialog.setObjectName("OpenDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("qwc");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    file = dialog.selectedFiles().first().toStdString();
  }
  // the set in hand is asked about only when there is one to read instead
  if (!AskSave()) return false;
  // Read into a set of its own, so the one being edited survives a failed read.
  auto set = std::make_unique<TComponents>();
  if (!Exists(file) || !set->ReadFromFile(file)) {
    // a file that cannot be read whole replaces nothing
    AppMessageDlg(FormatOneString(GetResText(kMsgUnreadable), file), mtError, mbOK);
    return false;
  }
  SetComponents(std::move(set));
  dName = fs::path(file).filename().string();
  hFileName = file;
  // Comes after hFileName is set, because SetModified refreshes the Save button from both.
  SetModified(false);
  return true;
}

bool TComponentWizard::Save() {
  if (hFileName.empty()) return SaveAs();
  // After a failed write the set stays marked as modified, so it will be asked about again.
  if (!fComponents->SaveToFile(hFileName)) return false;
  SetModified(false);
  return true;
}

bool TComponentWizard::SaveAs(const std::string& Path) {
  std::string file = Path;
  if (file.empty()) {
    QFileDialog dialog(this, QString(), QStr(ComponentsFolder()), "*.qwc");
    dialog.setObjectName("SaveDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("qwc");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    file = dialog.selectedFiles().first().toStdString();
  }
  if (!fComponents->SaveToFile(file)) return false;
  // The new name is taken over after a successful write; a failed one leaves the set tied to its
  // former file.
  hFileName = file;
  dName = fs::path(file).filename().string();
  SetModified(false);
  return true;
}

void TComponentWizard::closeEvent(QCloseEvent* e) {
  // Starts as false, so the window stays open if AskSave does not run to its end.
  bool close = false;
  GuardedEvent([&] { close = AskSave(); });
  if (close)
    e->accept();
  else
    e->ignore();
}

void TComponentWizard::keyPressEvent(QKeyEvent* e) {
  // With the Save button off, the key is passed to the base class like any other.
  if (e->matches(QKeySequence::Save) && btnIdensSave->isEnabled()) {
    GuardedEvent([&] { Save(); });
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace qw
