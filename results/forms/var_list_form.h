#pragma once
// The variable list window: a list's pages as tabs, each a two-column list
// of its variables (name, comment). It edits plain lists (pages, dropped
// variables, deletion), opens and saves list files, shows the description
// file of a run's results, exports the values of selected variables as text,
// and sets the abscissa and an interval for reading stored results. The
// group parameter panel sets the functional, unit and filter of a page.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "results/variable_list.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabBar;
class QToolButton;

namespace qw {

class TCustomVariable;
class TQWListView;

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

// the functional, unit and filter of the current page
class TGroupParamForm : public QWidget {
  Q_OBJECT
 public:
  explicit TGroupParamForm(QWidget* parent = nullptr);
  QCheckBox* chkFilter = nullptr;
  QGroupBox* rgUnit = nullptr;
  QComboBox* cbFunctional = nullptr;
  TVarPageInfo* Page() const { return fPage; }
  // takes a page over (null: the panel stays inactive)
  void SetPage(TVarPageInfo* p);
  void InitEnabled(bool Value);
  std::function<void()> OnParamChanged;

 private:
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
  QLineEdit* ceAbscissa = nullptr;
  QTabBar* TabControl = nullptr;
  TQWListView* ListView = nullptr;
  QMenu* PopupMenuCopyTo = nullptr;
  QAction *miLoadFromFile = nullptr, *miSaveToFile = nullptr, *miAddSheet = nullptr, *miEditSheet = nullptr,
          *miDeleteSheet = nullptr, *miCopyToBuffer = nullptr, *miSaveToTextFile = nullptr,
          *miIntervalOption = nullptr;
  TGroupParamForm* GroupParamForm = nullptr;
  bool Changed = false;
  int32_t iSubsystem = 1;

  TVariableList* VariableList() const { return fList; }
  bool ReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool v);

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
  void NewPage();
  void RenamePage();
  void DeleteSelectedVariables();
  void CopyToBuffer();
  void SaveToTextFile();
  void SetCaptionFromFile(const std::string& FileName);
  TVariableList* fList;
  bool fOwned;
  bool fReadOnly = false;
};

// the window of a list (made when the list has none), shown
TVarListForm* ShowVariableList(TVariableList& List, QWidget* Parent = nullptr);
// a window on a run's description file, with a list of its own; null when there is no such file
TVarListForm* ShowTgr(const std::string& aFileName);

}  // namespace qw
