#pragma once
// The component wizard: the window in which the user edits one component
// library file, a tab per library, and in it the library's components one
// at a time (file, button image, hint, automatic positioning).
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabBar;
class QToolButton;

namespace qw {

class TComponents;
class TQWComponent;
class TQWComponentList;
class TComponentWizard;

// the components of one library, one at a time
class TQWComponentListForm : public QWidget {
  Q_OBJECT
 public:
  TQWComponentListForm(QWidget* parent, TComponentWizard* Wizard);

  TComponentWizard* ParentForm;
  std::string AppendPath;  // the program's QWVC folder: paths below it are kept relative
  QTabBar* tcDataList;     // a tab per component
  QLineEdit* edName;
  QToolButton* btnAdd;
  QToolButton* btnDelete;
  QWidget* PanelForData;
  QLineEdit* FilenameEdit;
  QToolButton* btnFilenameEdit;  // the file chooser's button
  QLineEdit* EdHint;
  QLabel* Image;
  QToolButton* Button1;  // the button image
  QCheckBox* chkAutopositioning;
  std::string StartFolder, PictureFolder;

  // the library whose components are edited (null: none)
  void ReplaceData(TQWComponentList* List);
  TQWComponentList* List() const { return fList; }
  TQWComponent* Current() const;
  void SetCurrent(int32_t Index);
  void btnAddClick();
  void btnDeleteClick();
  void edNameExit();
  // a chosen file: taken only when it exists and holds model text
  bool TakeFile(const std::string& File);
  // a chosen bitmap: the component's new glyph
  bool TakePicture(const std::string& File);

 private:
  TQWComponentList* fList = nullptr;
  bool fFilling = false;
  void Fill();
  void RefreshTabs();
};

class TComponentWizard : public QWidget {
  Q_OBJECT
 public:
  explicit TComponentWizard(QWidget* parent = nullptr);
  ~TComponentWizard() override;

  QWidget* ToolPanel;
  QToolButton *btnAdd, *btnDelete, *btnIdensSave, *btnIdensRead, *btnSaveAs;
  QLineEdit* edListName;
  QTabBar* TabControl;
  QGroupBox* gbParent;
  TQWComponentListForm* QWComponentListForm;

  std::unique_ptr<TComponents> fComponents;
  std::string dName = "QWComponents";  // the library file's name without folder
  std::string hFileName;               // its full path; empty for a new set
  bool fModified = false;

  void SetComponents(std::unique_ptr<TComponents> Set);
  void SetModified(bool Value);
  void TabControlChange();
  void btnAddClick();
  void btnDeleteClick();
  void edListNameChange();
  // Open, Save, Save as; the open and save-as ones ask for the file (Path
  // empty) or take Path
  bool OpenFile(const std::string& Path = {});
  bool Save();
  bool SaveAs(const std::string& Path = {});
  // the question before a modified set is left: false for Cancel
  bool AskSave();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void RefreshButtons();
};

}  // namespace qw
