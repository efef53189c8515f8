#pragma once
// The options dialog of model input: which input errors are checked, the
// default generation, what happens at start, undo and history, the component
// libraries of the palette and what an error report may attach. It edits a
// copy of the program's input options and applies it only on Accept.
#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/input_options.h"

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTabWidget;
class QToolButton;
class QWidget;

namespace qw {

// a wizard's tabs on one row: "multi-line" keeps every tab in sight (the
// captions shorten to fit), else the row scrolls with full captions
void SetMultiLineTabs(QTabBar* Tabs, bool MultiLine);

class TInpOptionsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TInpOptionsForm(QWidget* parent = nullptr);
  ~TInpOptionsForm() override;

  QTabWidget* PageControl;
  QWidget* tsCommon;
  QGroupBox* gbErrors;
  QCheckBox* chkZeroMass;            // Tag 1
  QCheckBox* chkZeroMomentInertia;   // Tag 2
  QGroupBox* rgDefaultGeneration;    // symbolic (item 0), numeric-iterative (item 1)
  QRadioButton* rbSymbolic;
  QRadioButton* rbNumeric;
  QCheckBox* chkOpenLastObject;
  QCheckBox* chkUnDoAfterSave;
  QCheckBox* chkAutoCreateGround;
  QCheckBox* chkInputHistory;
  QWidget* TabSheet6;
  QListWidget* lbLibraries;
  QToolButton* btnAddLibrary;
  QToolButton* btnRemoveLibrary;
  QWidget* tsBugReport;
  QGroupBox* gbPermitToSend;
  QCheckBox* chkModelFiles;
  QCheckBox* chkComputerInfo;
  QCheckBox* chkUserInfo;
  QPushButton* btnAccept;
  QPushButton* btnCancel;

  TInputOptions lInputOptions;  // the copy every control edits
  // copies of the palette sets' library lists; the page edits set 0
  std::array<std::vector<std::string>, 3> hQWLibraries;
  // copies of the program's subsystem folders and search folders
  std::vector<std::string> SubsPaths, SearchPaths;
  // Accept replaced a palette set's library list: the palette rebuilds that set
  std::function<void(int32_t Set)> OnLibrariesChanged;

  // a folder the program added to its subsystem folders while the form is open
  void AddSubsPath(const std::string& Folder);
  // the file dialog for "*.qwc"; the chosen file joins set 0 unless listed
  void btnAddLibraryClick();
  void AddLibrary(const std::string& File);
  void btnRemoveLibraryClick();
  void btnAcceptClick();
  // the help topic of a control: the General page's controls 4006, the
  // Libraries page's 4007, the form and the other pages 2055
  int32_t HelpContextOf(const QWidget* Control) const;

 protected:
  // F1: the help topic of the focused control
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowLibraries();
};

}  // namespace qw
