#pragma once
// The open-model dialog: scans a folder tree for the folders that hold a
// marker file (the model file the caller names), shows them as a tree with
// the model folders marked, previews the chosen model by its picture
// "object.bmp" or by a text file, and returns the chosen folder.
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qw {

class TOpenForm : public QDialog {
  Q_OBJECT
 public:
  explicit TOpenForm(QWidget* parent = nullptr);

  QLineEdit* DirectoryEdit = nullptr;
  QToolButton* btnDirectory = nullptr;  // the folder dialog of DirectoryEdit
  QComboBox* cbDirPaths = nullptr;
  QTreeWidget* tvObjects = nullptr;
  QWidget* PanelInfo = nullptr;
  QLabel* lbDirs = nullptr;
  QLabel* lbFiles = nullptr;
  QLineEdit* ceProjectPath = nullptr;
  QToolButton* btnProjectPath = nullptr;  // the ellipsis button of ceProjectPath
  QLabel* Image = nullptr;
  QPlainTextEdit* PreviewMemo = nullptr;
  QPushButton* btnSaveToRegistry = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QTimer* TimerRefresh = nullptr;  // a scan asked for while hidden runs 200 ms after the show

  int32_t FilesCount = 0, DirsCount = 0;
  std::string FCurrentDir;
  std::string SearchFile;      // the marker file of a model folder
  std::string PathToRegistry;  // the scanned folder, when the user took it as the default
  bool BreakProcess = false;
  // the caller's dialog for the ellipsis button of ceProjectPath; without one the button is hidden
  QFileDialog* OpenDialog = nullptr;

  void SetDirPaths(const std::vector<std::string>& Paths);
  void SetPreviewFile(const std::string& Name);
  // scans the folder (not again when it is the folder shown); F5 rescans
  void SearchObjects(const std::string& Folder);
  void Refresh();
  // the folder dialog of DirectoryEdit; a chosen folder is scanned
  void DirectoryEditButtonClick();
  void DirectoryEditAfterDialog(const std::string& Folder);
  // the caller's open dialog; the chosen file's folder goes to ceProjectPath
  void SetOpenDialog(QFileDialog* Dialog);
  void ceProjectPathButtonClick();
  // the chosen model folder ("" when none)
  std::string ProjectPath() const;
  bool Scanning() const { return fScanning; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  std::string fPreviewFile;
  bool fNeedRefresh = false;
  bool fScanning = false;
  void SetBusy();
  struct TFolder {
    std::string Path;
    bool Marker = false;
    std::vector<TFolder> Children;
  };
  TFolder fRoot;
  // the folders below that hold the marker at any depth
  bool Scan(TFolder& node, int32_t depth);
  void SetObjectsTree();
  void AddNodes(QTreeWidgetItem* parent, const TFolder& node);
  void tvObjectsChange();
};

}  // namespace qw
