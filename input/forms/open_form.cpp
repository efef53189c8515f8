/*
 * Runs a dialog that finds model folders by walking a directory tree for a marker file and hands
 * back the folder picked. SearchObjects starts a walk, Scan fills the fRoot tree recursively,
 * SetObjectsTree turns it into tree items, and tvObjectsChange copies the selected model folder
 * into ceProjectPath, which ProjectPath and done read. The walk runs on the GUI thread and lets
 * events through, so fScanning blocks a second walk and BreakProcess asks the running one to stop.
 * SearchFile has to be set before a walk; a request made while hidden waits in fNeedRefresh for
 * showEvent.
 */
#include "input/forms/open_form.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "foundation/app_globals.h"
#include "foundation/forms/event_guard.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "platform/files.h"

namespace qw {

using forms::QStr;
using forms::ResQ;
namespace fs = std::filesystem;

namespace {
// a scan looks this deep and at this many folders at most
constexpr int32_t kMaxDepth = 24;
constexpr int32_t kMaxFolders = 200000;
// Below the root an item's text is just the last part of its path, so the full path and the marker
// flag travel with the item under these roles.
constexpr int kPathRole = Qt::UserRole;
constexpr int kModelRole = Qt::UserRole + 1;
}  // namespace

TOpenForm::TOpenForm(QWidget* parent) : QDialog(parent) {
  setObjectName("OpenForm");
  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  DirectoryEdit = new QLineEdit(this);
  DirectoryEdit->setObjectName("DirectoryEdit");
  DirectoryEdit->setToolTip(ResQ(205));
  btnDirectory = new QToolButton(this);
  btnDirectory->setObjectName("btnDirectory");
  btnDirectory->setText("...");
  btnDirectory->setToolTip(ResQ(205));
  cbDirPaths = new QComboBox(this);
  cbDirPaths->setObjectName("cbDirPaths");
  top->addWidget(DirectoryEdit, 1);
  top->addWidget(btnDirectory);
  top->addWidget(cbDirPaths);
  lay->addLayout(top);

  auto* middle = new QHBoxLayout;
  tvObjects = new QTreeWidget(this);
  tvObjects->setObjectName("tvObjects");
  tvObjects->setHeaderHidden(true);
  tvObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
  middle->addWidget(tvObjects, 2);
  auto* preview = new QVBoxLayout;
  Image = new QLabel(this);
  Image->setObjectName("Image");
  Image->setAlignment(Qt::AlignCenter);
  Image->setMinimumSize(220, 200);
  PreviewMemo = new QPlainTextEdit(this);
  PreviewMemo->setObjectName("PreviewMemo");
  PreviewMemo->setReadOnly(true);
  PreviewMemo->hide();
  preview->addWidget(Image);
  preview->addWidget(PreviewMemo);
  middle->addLayout(preview, 1);
  lay->addLayout(middle, 1);

  PanelInfo = new QWidget(this);
  PanelInfo->setObjectName("PanelInfo");
  auto* info = new QHBoxLayout(PanelInfo);
  lbDirs = new QLabel("0", PanelInfo);
  lbDirs->setObjectName("lbDirs");
  lbFiles = new QLabel("0", PanelInfo);
  lbFiles->setObjectName("lbFiles");
  info->addWidget(lbDirs);
  info->addWidget(lbFiles);
  PanelInfo->hide();
  lay->addWidget(PanelInfo);

  auto* pathRow = new QHBoxLayout;
  ceProjectPath = new QLineEdit(this);
  ceProjectPath->setObjectName("ceProjectPath");
  btnProjectPath = new QToolButton(this);
  btnProjectPath->setObjectName("btnProjectPath");
  btnProjectPath->setText("...");
  btnProjectPath->hide();
  pathRow->addWidget(ceProjectPath, 1);
  pathRow->addWidget(btnProjectPath);
  lay->addLayout(pathRow);

  // a scan asked for while hidden waits for the show
  TimerRefresh = new QTimer(this);
  TimerRefresh->setObjectName("TimerRefresh");
  TimerRefresh->setSingleShot(true);
  TimerRefresh->setInterval(200);
  // FCurrentDir already holds the waiting folder, so it is cleared to get past the same-folder
  // check in SearchObjects. If the dialog was hidden again before the timeout, SearchObjects sets
  // fNeedRefresh anew and the next show starts over.
  connect(TimerRefresh, &QTimer::timeout, this, [this] {
    GuardedEvent([&] {
      if (!fNeedRefresh) return;
      fNeedRefresh = false;
      const std::string folder = FCurrentDir;
      FCurrentDir.clear();
      DirectoryEdit->setEnabled(false);
      SearchObjects(folder);
      DirectoryEdit->setEnabled(true);
    });
  });

  auto* bottom = new QHBoxLayout;
  btnSaveToRegistry = new QPushButton(tr("Use as default folder"), this);
  btnSaveToRegistry->setObjectName("btnSaveToRegistry");
  btnSaveToRegistry->hide();
  btnOk = new QPushButton(tr("OK"), this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(tr("Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  bottom->addWidget(btnSaveToRegistry);
  bottom->addStretch();
  bottom->addWidget(btnOk);
  bottom->addWidget(btnCancel);
  lay->addLayout(bottom);
  resize(640, 440);

  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(tvObjects, &QTreeWidget::currentItemChanged, this, [this] { GuardedEvent([&] { tvObjectsChange(); }); });
  // accept() ends in done(), which checks the marker file again on disk before the dialog closes.
  connect(tvObjects, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item && item->data(0, kModelRole).toBool()) accept();
  });
  connect(DirectoryEdit, &QLineEdit::returnPressed, this, [this] {
    GuardedEvent([&] {
      const std::string folder = DirectoryEdit->text().toStdString();
      std::error_code ec;
      // The walk lets events through, so Enter can arrive in the middle of one; without this test
      // FCurrentDir would be cleared under the running walk.
      if (fScanning || !fs::is_directory(folder, ec)) return;
      if (LowerCase(folder) != LowerCase(FCurrentDir)) btnSaveToRegistry->show();
      // Enter on the folder already shown rescans it, because the cleared FCurrentDir no longer
      // equals the folder asked for.
      FCurrentDir.clear();
      SearchObjects(folder);
    });
  });
  connect(btnDirectory, &QToolButton::clicked, this, [this] { GuardedEvent([&] { DirectoryEditButtonClick(); }); });
  connect(cbDirPaths, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    GuardedEvent([&] {
      std::error_code ec;
      if (t.compare(DirectoryEdit->text(), Qt::CaseInsensitive) == 0 || !fs::is_directory(t.toStdString(), ec)) return;
      DirectoryEdit->setText(t);
      btnSaveToRegistry->show();
      SearchObjects(t.toStdString());
    });
  });
  connect(btnProjectPath, &QToolButton::clicked, this, [this] { GuardedEvent([&] { ceProjectPathButtonClick(); }); });
  connect(btnSaveToRegistry, &QPushButton::clicked, this, [this] {
    PathToRegistry = FCurrentDir;
    btnSaveToRegistry->hide();
  });
}

// Adding the first entry to an empty combo box makes it current. Without blocked signals that
// would run the currentTextChanged handler and start a scan while the list is still being filled.
void TOpenForm::SetDirPaths(const std::vector<std::string>& Paths) {
  cbDirPaths->blockSignals(true);
  cbDirPaths->clear();
  for (const std::string& p : Paths) cbDirPaths->addItem(QStr(p));
  cbDirPaths->blockSignals(false);
}

// An empty name selects the picture preview, any other the text preview. Only the visible widget
// changes here; its content follows with the next tvObjectsChange.
void TOpenForm::SetPreviewFile(const std::string& Name) {
  fPreviewFile = Name;
  PreviewMemo->setVisible(!Name.empty());
  Image->setVisible(Name.empty());
}

// Works depth first and returns true when this folder or one kept below it holds the marker. With
// a/b holding the marker and a/c holding nothing, a stays with Marker false and b as its single
// child, while c is dropped. The root has depth 0; a folder at depth 24 is still tested for the
// marker, but its sub-folders are not listed.
bool TOpenForm::Scan(TFolder& node, int32_t depth) {
  std::error_code ec;
  node.Marker = !SearchFile.empty() && fs::is_regular_file(fs::path(node.Path) / SearchFile, ec);
  if (node.Marker) ++FilesCount;
  if (depth < kMaxDepth) {
    // The names are gathered first, so the directory handle is closed before the recursion and
    // open handles do not pile up with depth. Sorting gives a stable order, which the iterator
    // does not promise.
    std::vector<std::string> subs;
    for (fs::directory_iterator it(node.Path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      // links are not followed: a link to a folder above would loop
      if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
      subs.push_back(it->path().string());
    }
    std::sort(subs.begin(), subs.end());
    for (const std::string& s : subs) {
      // Both limits unwind through all levels of the recursion. What was found up to then stays in
      // the tree and is shown.
      if (BreakProcess || DirsCount >= kMaxFolders) break;
      ++DirsCount;
      // Every tenth folder refreshes the counters and lets events in; this is how Escape and
      // Cancel reach BreakProcess during a walk. It is also why the other entry points have to
      // test fScanning.
      if (DirsCount % 10 == 0) {
        lbDirs->setText(QString::number(DirsCount));
        lbFiles->setText(QString::number(FilesCount));
        QApplication::processEvents();
      }
      TFolder child;
      child.Path = s;
      // a folder without a model folder at any depth is pruned
      if (Scan(child, depth + 1)) node.Children.push_back(std::move(child));
    }
  }
  return node.Marker || !node.Children.empty();
}

void TOpenForm::SetBusy() {
  // a scan waits or runs: windows driven from outside wait for its end
  setProperty("busy", fScanning || fNeedRefresh);
}

void TOpenForm::SearchObjects(const std::string& Folder) {
  // a scan does not start inside a running one (the events it lets through may ask for one)
  if (fScanning) return;
  // SetObjectsTree adds a root item even when nothing was found, so a non-empty tree means this
  // folder has been walked. Callers that want a new walk clear FCurrentDir first.
  if (Folder == FCurrentDir && tvObjects->topLevelItemCount() > 0) return;
  FCurrentDir = Folder;
  // Only the folder is remembered while hidden, so of several requests the last one wins.
  if (!isVisible()) {
    fNeedRefresh = true;
    SetBusy();
    return;
  }
  // This walk serves a waiting request too; a timer left running would have nothing to do.
  fNeedRefresh = false;
  TimerRefresh->stop();
  // Set before Scan lets the first events through, and cleared only after the last of them.
  fScanning = true;
  SetBusy();
  FilesCount = DirsCount = 0;
  lbDirs->setText("0");
  lbFiles->setText("0");
  PanelInfo->show();
  DirectoryEdit->setText(QStr(Folder));
  BreakProcess = false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  fRoot = TFolder{};
  fRoot.Path = Folder;
  std::error_code ec;
  // A folder that does not exist is no error here: the tree then shows a lone root without the
  // marker.
  if (fs::is_directory(Folder, ec)) Scan(fRoot, 0);
  lbDirs->setText(QString::number(DirsCount));
  lbFiles->setText(QString::number(FilesCount));
  fScanning = false;
  SetBusy();
  QApplication::restoreOverrideCursor();
  SetObjectsTree();
  PanelInfo->hide();
  // Called directly so that the path field and the preview match the rebuilt tree even if no
  // change of the current item was signalled.
  tvObjectsChange();
}

void TOpenForm::Refresh() {
  // not inside a running scan: the folder shown stays
  if (fScanning) return;
  // The copy is needed because SearchObjects takes a reference, which would otherwise point at the
  // string cleared on the next line.
  const std::string folder = FCurrentDir;
  FCurrentDir.clear();
  SearchObjects(folder);
}

void TOpenForm::DirectoryEditButtonClick() {
  // the dialog starts in the folder typed, else in the one shown
  std::string start = DirectoryEdit->text().trimmed().toStdString();
  std::error_code ec;
  if (!fs::is_directory(start, ec)) start = FCurrentDir;
  QFileDialog dialog(this, ResQ(205), QStr(start));
  dialog.setObjectName("FolderDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  DirectoryEditAfterDialog(dialog.selectedFiles().first().toStdString());
}

void TOpenForm::DirectoryEditAfterDialog(const std::string& Folder) {
  std::error_code ec;
  if (!fs::is_directory(Folder, ec)) return;
  DirectoryEdit->setText(QStr(Folder));
  // The same folder in another letter case updates the text alone, with no new walk and no offer
  // to make it the default.
  if (LowerCase(Folder) == LowerCase(FCurrentDir)) return;
  DirectoryEdit->setEnabled(false);
  SearchObjects(Folder);
  DirectoryEdit->setEnabled(true);
  btnSaveToRegistry->show();
}

// Recurses over the children of node and attaches one item for each. The sort works on pointers,
// so fRoot keeps its own order. Children a and c without sub-folders and b with some come out as
// b, a, c.
void TOpenForm::AddNodes(QTreeWidgetItem* parent, const TFolder& node) {
  // folders with sub-folders first, then the others, each group sorted
  std::vector<const TFolder*> order;
  for (const TFolder& c : node.Children) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](const TFolder* a, const TFolder* b) {
    if (a->Children.empty() != b->Children.empty()) return !a->Children.empty();
    return a->Path < b->Path;
  });
  for (const TFolder* c : order) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, QStr(fs::path(c->Path).filename().string()));
    item->setData(0, kPathRole, QStr(c->Path));
    item->setData(0, kModelRole, c->Marker);
    item->setIcon(0, style()->standardIcon(c->Marker ? QStyle::SP_FileDialogDetailedView : QStyle::SP_DirClosedIcon));
    AddNodes(item, *c);
  }
}

void TOpenForm::SetObjectsTree() {
  tvObjects->clear();
  auto* root = new QTreeWidgetItem(tvObjects);
  root->setText(0, QStr(fRoot.Path));
  root->setData(0, kPathRole, QStr(fRoot.Path));
  root->setData(0, kModelRole, fRoot.Marker);
  root->setIcon(0, style()->standardIcon(fRoot.Marker ? QStyle::SP_FileDialogDetailedView : QStyle::SP_DirOpenIcon));
  AddNodes(root, fRoot);
  tvObjects->expandAll();
}

// Selecting a folder that is no model, or nothing, empties ceProjectPath, and done() then refuses
// OK until a path is given.
void TOpenForm::tvObjectsChange() {
  QTreeWidgetItem* item = tvObjects->currentItem();
  const bool model = item && item->data(0, kModelRole).toBool();
  const std::string folder = model ? item->data(0, kPathRole).toString().toStdString() : std::string();
  ceProjectPath->setText(QStr(folder));
  std::error_code ec;
  if (!fPreviewFile.empty()) {
    std::string text;
    if (model && platform::ReadWholeFile((fs::path(folder) / fPreviewFile).string(), text))
      PreviewMemo->setPlainText(QStr(text));
    else
      PreviewMemo->clear();
    return;
  }
  const fs::path picture = fs::path(folder) / "object.bmp";
  // With no model selected the folder is empty and the path would be a bare "object.bmp" in the
  // working directory; testing model first prevents that lookup.
  if (model && fs::is_regular_file(picture, ec))
    Image->setPixmap(QPixmap(QStr(picture.string())));
  else
    Image->clear();
}

// The pointer is stored without taking ownership, so the dialog passed in has to live as long as
// the button can be clicked.
void TOpenForm::SetOpenDialog(QFileDialog* Dialog) {
  OpenDialog = Dialog;
  btnProjectPath->setVisible(Dialog != nullptr);
}

void TOpenForm::ceProjectPathButtonClick() {
  if (!OpenDialog) return;
  OpenDialog->setDirectory(QStr(ObjectsFolder));
  if (OpenDialog->exec() != QDialog::Accepted || OpenDialog->selectedFiles().isEmpty()) return;
  // Choosing the file /m/car/x gives /m/car. The tree selection stays as it was, so the path field
  // may differ from the highlighted item.
  ceProjectPath->setText(QStr(fs::path(OpenDialog->selectedFiles().first().toStdString()).parent_path().string()));
}

// Trims blanks and trailing slashes, so "/m/car//" gives "/m/car"; the size test keeps a lone "/"
// intact.
std::string TOpenForm::ProjectPath() const {
  std::string p = ceProjectPath->text().trimmed().toStdString();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

void TOpenForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F5) {
    Refresh();
    return;
  }
  // Escape during a scan stops it; the dialog stays
  if (e->key() == Qt::Key_Escape && fScanning) {
    BreakProcess = true;
    return;
  }
  QDialog::keyPressEvent(e);
}

// The timer starts only after the base handler; when it fires the dialog is visible, so
// SearchObjects walks instead of deferring again. The default-folder choice of an earlier show is
// dropped.
void TOpenForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (fNeedRefresh) TimerRefresh->start();
  PathToRegistry.clear();
  btnSaveToRegistry->hide();
}

void TOpenForm::done(int r) {
  // while a scan runs, Cancel (and any other close) only stops it
  if (fScanning) {
    BreakProcess = true;
    return;
  }
  // OK only with a folder that holds the marker file
  if (r == QDialog::Accepted) {
    std::error_code ec;
    const std::string p = ProjectPath();
    if (p.empty() || !fs::is_regular_file(fs::path(p) / SearchFile, ec)) return;
  }
  QDialog::done(r);
}

}  // namespace qw
