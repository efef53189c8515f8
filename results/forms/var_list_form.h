#pragma once
// The variable list window: a list's pages as tabs, each a two-column list
// of its variables (name, comment). It edits plain lists (pages, dropped
// variables, deletion), opens and saves list files, shows the description
// file of a run's results, exports the values of selected variables as text,
// and sets the abscissa and an interval for reading stored results. The
// group parameter panel sets the functional, unit and filter of a page.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "results/variable_list.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QLabel;
class QTabBar;
class QToolButton;

namespace qw {

class TCustomVariable;
class TQWListView;
class TQwEdit;

inline constexpr int32_t kMsgListCaption = 4;
inline constexpr int32_t kMsgDeleteVariables = 5;
inline constexpr int32_t kMsgDeleteVariablesEnd = 6;
inline constexpr int32_t kMsgAbscissaTime = 7;
inline constexpr int32_t kMsgListChanged = 463;
inline constexpr int32_t kMsgRenamePage = 455;
inline constexpr int32_t kMsgNewPage = 800;
inline constexpr int32_t kMsgExportHeader = 540;
inline constexpr int32_t kMsgExportColumn = 541;
inline constexpr int32_t kMsgExportTime = 542;
inline constexpr int32_t kMsgNothingToSave = 543;
inline constexpr int32_t kMsgNothingToCopy = 544;
inline constexpr int32_t kMsgIntervalBounds = 18;
inline constexpr int32_t kMsgSubsystem = 269;
// what the list window tells the window its main panel stands in
inline constexpr int32_t kHostPageActivated = 1001;
inline constexpr int32_t kHostPageLeft = 1002;
inline constexpr int32_t kHostAbscissaChanged = 1003;

// The interval of the abscissa within which stored results are read: the
// check box switches it on, the two bounds are inclusive.
class TFormVarListFilter : public QDialog {
  Q_OBJECT
 public:
  explicit TFormVarListFilter(QWidget* parent = nullptr);
  QCheckBox* cbFilter = nullptr;
  QLineEdit *ceFilter_Min = nullptr, *ceFilter_Max = nullptr;
  QLabel *lbOpen = nullptr, *lbSeparator = nullptr, *lbClose = nullptr;
  QPushButton *BtnOK = nullptr, *BtnCancel = nullptr, *btnApplyEx = nullptr;
  bool InputMode = true;
  // called on leaving an edit or the check box, and on Enter in an edit
  std::function<void()> onGetData;
  // the hidden apply button, shown by a change outside input mode
  std::function<void()> OnIntervalDataApply;

  bool UseFilter() const;
  void SetUseFilter(bool v);
  float Filter_Min() const;
  void SetFilter_Min(float v);
  float Filter_Max() const;
  void SetFilter_Max(float v);
  void SetShowApplyButton(bool v);
  // OK: the interval checked first (a minimum above the maximum is refused)
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EnableBounds();
  void Edited();
};

// the functional, unit and filter of the current page
class TGroupParamForm : public QWidget {
  Q_OBJECT
 public:
  explicit TGroupParamForm(QWidget* parent = nullptr);
  QCheckBox* chkFilter = nullptr;
  QToolButton* btnFilterOptions = nullptr;
  QGroupBox* rgUnit = nullptr;
  QComboBox* cbFunctional = nullptr;
  // the position of "_ValueAtPosition", in metres
  QWidget* PanelForPosition = nullptr;
  QLineEdit* edPosition = nullptr;
  double rPosition = 100.0;
  // the panel's menu: one of the page's settings given to every page
  QMenu* PopupMenu = nullptr;
  QMenu* miAssignAll = nullptr;
  QAction *N1 = nullptr, *N2 = nullptr, *N3 = nullptr;
  TVarPageInfo* Page() const { return fPage; }
  // takes a page over (null: the panel stays inactive)
  void SetPage(TVarPageInfo* p);
  void InitEnabled(bool Value);
  std::function<void()> OnParamChanged;
  // called with the tag of the chosen item: 0 filter, 1 unit, 2 functional
  std::function<void(int32_t Tag)> onAssign;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FilterOptions();
  void PositionEdited();
  void ShowPosition();
  TVarPageInfo* fPage = nullptr;
  bool fTaking = false;
};

class TVarListForm : public QWidget, public TVarListWindow {
  Q_OBJECT
 public:
  // shows List; with Owned the window frees the list when it closes
  TVarListForm(TVariableList* List, bool Owned, QWidget* parent = nullptr);
  ~TVarListForm() override;

  QWidget *PanelMain = nullptr, *PanelTools = nullptr, *PanelForGroupParams = nullptr, *PanelAbscissa = nullptr;
  QToolButton *btnOpen = nullptr, *btnSave = nullptr, *btnNewPage = nullptr, *btnDelPage = nullptr,
              *btnChangeName = nullptr, *btnCancel = nullptr, *btnShowAdditionalPanel = nullptr;
  QLineEdit* edTrgName = nullptr;
  // the abscissa: a drop target for a variable; its button resets it to the time
  TQwEdit* ceAbscissa = nullptr;
  QTabBar* TabControl = nullptr;
  TQWListView* ListView = nullptr;
  QMenu* PopupMenuCopyTo = nullptr;
  QAction *miLoadFromFile = nullptr, *miSaveToFile = nullptr, *miAddSheet = nullptr, *miEditSheet = nullptr,
          *miDeleteSheet = nullptr, *miCopyToBuffer = nullptr, *miSaveToTextFile = nullptr,
          *miIntervalOption = nullptr;
  // the page keys: new (Ctrl+Insert), rename (Ctrl+E), delete (Ctrl+Delete)
  QAction *TSNew = nullptr, *TSRename = nullptr, *TSDel = nullptr;
  TGroupParamForm* GroupParamForm = nullptr;
  // the menu of btnOpen when the model opened for simulation has subsystems
  QMenu* puReadFromSubsystem = nullptr;
  bool Changed = false;
  int32_t iSubsystem = 1;
  // called with the window when it closes
  std::function<void(TVarListForm*)> OnDestroyWindow;
  // the window the main panel stands in is told of page and abscissa changes
  std::function<void(int32_t Code)> OnHostMessage;

  TVariableList* VariableList() const { return fList; }
  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool v);
  // the open, save and page buttons and their menu items disabled (true) or enabled
  void SetCompleteReadOnly(bool Value);
  bool ShowAdditionalInfoPanel() const { return fShowAdditionalInfoPanel; }
  void SetShowAdditionalInfoPanel(bool v);
  // the list's interval in the interval dialog; OK stores it into the list
  void IntervalOption();
  // the abscissa back to the time
  void ResetAbscissa();

  void Init() override;
  void ReturnPanel() override;
  void DetachList() override;
  void ActivatePage(int32_t PageIndex);
  void OpenFile(const std::string& FileName);
  void DelActivePage();
  // a copy of a window variable's descriptor on the current page
  void AddVariableFromDrop(const TCustomVariable& Variable);
  // the text of the selected variables' stored values (empty when there is nothing)
  std::vector<std::string> ExportLines();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReadVars();
  void SaveVars();
  // the rows' window variables, made when a drag starts from the list
  void BindRowVariables();
  std::vector<std::unique_ptr<TCustomVariable>> fRowVariables;
  void NewPage();
  void RenamePage();
  void DeleteSelectedVariables();
  void CopyToBuffer();
  void SaveToTextFile();
  void SetCaptionFromFile(const std::string& FileName);
  TVariableList* fList;
  bool fOwned;
  bool fReadOnly = false;
  bool fShowAdditionalInfoPanel = false;
  // the choice of the subsystem whose list file is opened; false when none was chosen
  bool ChooseSubsystem();
  void NotifyHost(int32_t Code, bool ToParent = false);
};

// the window of a list (made when the list has none, told to the list's
// OnAddWindow and given its OnDestroyWindow), shown; with Parent its main
// panel goes into Parent
TVarListForm* ShowVariableList(TVariableList& List, QWidget* Parent = nullptr);
// a window on a run's description file, with a list of its own; null when there is no such file
TVarListForm* ShowTgr(const std::string& aFileName);

}  // namespace qw
