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
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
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
  QLabel* Image = nullptr;
  QPlainTextEdit* PreviewMemo = nullptr;
  QPushButton* btnSaveToRegistry = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;

  int32_t FilesCount = 0, DirsCount = 0;
  std::string FCurrentDir;
  std::string SearchFile;      // the marker file of a model folder
  std::string PathToRegistry;  // the scanned folder, when the user took it as the default
  bool BreakProcess = false;

  void SetDirPaths(const std::vector<std::string>& Paths);
  void SetPreviewFile(const std::string& Name);
  // scans the folder (not again when it is the folder shown); F5 rescans
  void SearchObjects(const std::string& Folder);
  void Refresh();
  // the folder dialog of DirectoryEdit; a chosen folder is scanned
  void DirectoryEditButtonClick();
  void DirectoryEditAfterDialog(const std::string& Folder);
  // the chosen model folder ("" when none)
  std::string ProjectPath() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void done(int r) override;

 private:
  std::string fPreviewFile;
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
