#pragma once
// The model window: the holder of the program's model commands (new, open,
// recent files, save, save as, undo and redo, check data, window list,
// about). It is never shown: the CAD wizard takes its tool bars and its menu.
#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace qw {

class TCadWizardForm;
class TQWCADObject;
class TQWCustomObject;

// the recent model files, newest first, at most 10; stored under the
// program's key, section "MRCADInputProjects"
class TMRUManager {
 public:
  static constexpr int32_t kCapacity = 10;
  std::vector<std::string> Strings;
  void Add(const std::string& name);  // to the top; an entry already listed moves there
  void Remove(const std::string& name);
  bool Contains(const std::string& name) const;
  void Load();
  void Save() const;
};

class TMainForm : public QObject {
  Q_OBJECT
 public:
  explicit TMainForm(TCadWizardForm* wizard);
  ~TMainForm() override;

  // ---- commands (menu items and tool buttons by object name) ----
  QAction* miNewMBSObject = nullptr;
  QAction* miOpenMBSObject = nullptr;
  QMenu* miReopen = nullptr;
  QAction* miSave = nullptr;
  QAction* miSaveAs = nullptr;
  QAction* miExit = nullptr;
  QMenu* miEdit = nullptr;
  QAction* miUnDo = nullptr;
  QAction* miReDo = nullptr;
  QAction* miCheckData = nullptr;
  QAction* miWindowList = nullptr;
  QAction* miAbout = nullptr;
  QToolBar* ToolBarOpenSave = nullptr;
  QToolBar* ToolBarTools = nullptr;
  QToolButton* tbtnUnDo = nullptr;
  QToolButton* tbtnReDo = nullptr;
  QMenu* puUnDo = nullptr;
  QMenu* puReDo = nullptr;

  TMRUManager MRUManager;
  std::string PathName;          // folder last used by Open and Save As
  std::string Load_Object_Name;  // model queued to be opened at start
  bool OpenLastObject = false;

  // ---- projects ----
  TQWCustomObject* GetActiveProject() const { return fActiveProject; }
  void SetActiveProject(TQWCustomObject* Obj);
  // start-up link with the wizard and its first model (the body "Ground")
  void OpenFromCad(TQWCADObject* CadObject);
  // opens a model folder or model file into a new model that replaces the
  // open one; a model that cannot be read replaces nothing; empty: a new model
  bool SimpleOpen(const std::string& FolderOrText, const std::string& FileName, bool FromString);
  void NewSimple();
  void Open();
  void MRUManagerClick(const std::string& RecentName);
  void FormActivate();

  // ---- saving ----
  bool Save();
  bool SaveAs();
  // false when the user cancels; Yes saves first (a failed save cancels)
  bool SaveWithRequest();
  // the model into its model folder: "input.qwd", the folder's model text,
  // then the picture "object.bmp"; the result is that of the model text
  bool SimpleSave();

  // ---- undo and redo ----
  void tbtnUnDoClick(int32_t Steps);
  void tbtnReDoClick(int32_t Steps);
  void puUnDoPopup(QMenu* Menu, bool Redo);
  void RefreshUnDoButtons();

  void miDataVerify();
  void miWindowListClick();
  void miAboutClick();
  void RefreshReopenMenu();

 private:
  TCadWizardForm* fWizard;
  TQWCustomObject* fActiveProject = nullptr;
  void MakeActions();
  // the model file of the project for the recent list
  std::string RecentFileOf(TQWCustomObject* Obj) const;
};

// the one model window
extern TMainForm* MainForm;

}  // namespace qw
