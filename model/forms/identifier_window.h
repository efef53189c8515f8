#pragma once
// The identifier window: the identifiers of one list as a table, one tab per
// page. It adds, inserts, edits, deletes, reorders and groups identifiers,
// copies them to the clipboard, changes values in place during a run, and
// as a stand-alone calculator opens and saves ".clc" files.
//
// Grid rows are addressed as in a grid with one fixed row: row 0 is the
// header, the identifiers of the tab are rows 1, 2, ...
#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/identifiers.h"

class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTimer;
class QToolButton;

namespace qw {

class TDockedPanel;

enum TIdenFormMode { imInput, imIntegrator, imInstrument };

// (name; whether the assignment commands apply to it)
using TONEquate = std::function<bool(const std::string& Name)>;

// Two sorted lists: the items on the left are left out, those on the right
// are chosen; the buttons move the selected or all items across.
class TDualListDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TDualListDialog(QWidget* parent = nullptr);
  // fills the lists with (text, data): Chosen on the right, Others on the left
  void SetItems(const std::vector<std::pair<std::string, int32_t>>& Others,
                const std::vector<std::pair<std::string, int32_t>>& Chosen);
  // the data of the right list's items
  std::vector<int32_t> ChosenData() const;
  void MoveSelected(bool ToChosen);
  void MoveAll(bool ToChosen);

  QLabel* SrcLabel;
  QLabel* DstLabel;
  QListWidget* SrcList;
  QListWidget* DstList;
  QPushButton* IncludeBtn;
  QPushButton* IncAllBtn;
  QPushButton* ExcludeBtn;
  QPushButton* ExAllBtn;
  QPushButton* OkBtn;
  QPushButton* CancelBtn;
};

class TIdentifierForm : public QWidget {
  Q_OBJECT
 public:
  explicit TIdentifierForm(QWidget* parent = nullptr);
  ~TIdentifierForm() override;

  // ---- properties ----
  TIdentifierList* GetIdentifierList() const { return fIdentifierList; }
  // attaches a list owned elsewhere (the window becomes its OwnerForm) and rebuilds the tabs
  void SetIdentifierList(TIdentifierList* Value);
  // attaches a list that the window owns from now on (the calculator's own list)
  void SetIdentifierList(std::unique_ptr<TIdentifierList> Value);
  TIdenFormMode GetMode() const { return fMode; }
  void SetMode(TIdenFormMode Value);
  bool GetChanged() const { return fChanged; }
  void SetChanged(bool Value) { fChanged = Value; }
  bool GetReadOnly() const { return fReadOnly; }
  void SetReadOnly(bool Value);
  const std::string& FileName() const { return fFileName; }
  std::string ExtSubsystemPath;  // folder of an external subsystem model: enables Read from subsystem

  // ---- events ----
  std::function<void(TIdentifierList* Sender)> onChange;  // the model should be refreshed
  std::function<void(TIdentifierForm* Sender)> OnDestroyWindow;
  TIdentModificationEvent OnEquate;
  TIdentModificationEvent OnEquateSelected;
  TONEquate OnShouldEquate;
  std::function<void(TIdentifierForm* Sender)> OnIdentMessage;
  std::function<void(TIdentifierForm* Sender)> onAddIdentList;
  std::function<void(TIdentifierForm* Sender)> OnReadFromSubs;
  std::function<void(QWidget* FloatingWindow)> OnDragPanel;
  std::function<void(TIdentifierForm* Sender)> ONStayOnTop;
  std::function<void(TIdentifier* Ident)> OnDeleteIdentifier;  // confirmed, before its uses change and it goes
  std::function<void(TIdentifier* Ident)> OnRenameIdentifier;  // after an edit with the name focused
  std::function<void(TIdentifierForm* Sender)> onSetUnvisible;  // never fired
  std::function<void(TIdentifierForm* Sender)> onHideEx;
  std::function<void(TIdentifierForm* Sender)> onShowEx;

  // ---- filling ----
  void Init();
  void FillOutPage(int32_t TabIndex);
  void RefreshValues();
  void ShowIdentifier(const std::string& AName);
  void IdentRemove(TIdentifier* Ident);
  void InitSelection(int32_t ACol, int32_t ARow);
  void SetAddExternalIdentfier(TIdentifier* Ident);

  // ---- the grid as a grid with one fixed row ----
  int32_t RowCount() const;  // the header row included
  std::string Cells(int32_t ACol, int32_t ARow) const;
  int32_t Col() const;
  int32_t Row() const;  // 0 when no data row is selected
  void SelectCell(int32_t ACol, int32_t ARow);
  // the identifier shown in a data row of the current tab; null for none
  TIdentifier* IdentifierAtRow(int32_t ARow) const;
  TIdentifier* SelectedIdentifier() const { return IdentifierAtRow(Row()); }
  // the page of the current tab; null on tab 0
  TIdentifierPage* CurrentPage();
  int32_t TabIndex() const;
  void SetTabIndex(int32_t Index);

  // ---- commands ----
  void NewIdentifier();
  void InsertIdentifier();
  void EditIdentifier(bool ByDoubleClick = false);
  void DeleteIdentifier();
  void CopyValue();
  void CopyTable();
  // the text that CopyTable puts on the clipboard
  std::string TableText() const;
  void NewPage();
  void RenamePage();
  void ConfigurePage();
  void DeletePage();
  void RemoveFromPage();
  void RefreshModel();
  void AssignToAll();
  void AssignSelected();
  // the identifier files of the calculator
  bool OpenIdentifierFile();
  bool SaveIdentifierFile();

  // ---- reordering ----
  // whether the identifier of FromRow may be dropped on ToRow
  bool CanDropRow(int32_t FromRow, int32_t ToRow);
  // moves the identifier of FromRow to the place of ToRow; false when refused
  bool DropRow(int32_t FromRow, int32_t ToRow);

  // ---- editing in place (imIntegrator) ----
  // commits the cell being edited; false when its text is refused (the
  // cell keeps the selection)
  bool CommitActiveCell(bool OnEnter);
  int32_t ActiveRow = 0, ActiveCol = 0;  // the cell being edited

  // ---- search and hint ----
  // appends Ch to the search text and selects the nearest name
  void SearchChar(const std::string& Ch);
  void EndSearch();
  const std::string& SearchString() const { return fSearchString; }
  // the hint of a data row: name = expression [= value] ['comment']
  std::string HintForRow(int32_t ARow);
  // asks to save a changed calculator list; false when the window must stay open
  bool CanClose();

  // ---- controls ----
  TDockedPanel* ParentPanel;
  QFrame* Panel1;
  QWidget* PageScroller;
  QToolButton* btnIdenAdd;
  QToolButton* btnIdenEdit;
  QToolButton* SpeedButton1;
  QToolButton* btnAdd;
  QToolButton* btnEdit;
  QToolButton* btnPageSet;
  QToolButton* btnDelete;
  QToolButton* btnIdensRead;
  QToolButton* btnIdensSave;
  QToolButton* btnAutoRefresh;
  QToolButton* btnSeparateWindow;
  QTabBar* tcIdentifiers;
  QTableWidget* StringGrid;
  QMenu* pupIdentifiers;
  QMenu* puTools;
  QTimer* TimerSearch;
  // pop-up items of imInput and imInstrument
  QAction* puAddIdentifier;
  QAction* puAddList;
  QAction* N4;
  QAction* N3;
  QAction* puDeleteIdentifier;
  QAction* puCopyToClipboard;
  QAction* miCopyAll;
  QAction* miShowIdentElements;
  QAction* miUnUsedIdents;
  QAction* puAddSheet;
  QAction* puEditSheet;
  QAction* puSetSheet;
  QAction* puDeleteSheet;
  QAction* puRemoveIden;
  QAction* miRefreshObject;
  // pop-up items of imIntegrator
  QAction* N5;
  QAction* miSetSelected;
  QAction* miReadFromSubs;
  QAction* IDENTMESSAGE;
  QAction* miCopyAll1;
  // the action list: every action disabled
  std::vector<QAction*> ActionList;

  // the pop-up menu's items as they would show for the current state
  void UpdateMenuItems();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildControls();
  void UpdatePageButtons();
  bool AutoRefreshOn() const;
  void FireChange(bool OnlyWithAutoRefresh);
  void MarkModelModified();
  void FillRow(int32_t ARow, TIdentifier* Ident);
  std::vector<TIdentifier*> TabIdentifiers() const;
  bool GridKey(QKeyEvent* k);
  bool EditorKey(QLineEdit* Editor, QKeyEvent* k);
  void GridMouse(QEvent* e);
  void CellChanged(int32_t Row, int32_t Col, int32_t PrevRow, int32_t PrevCol);
  void UpdateCellEditing();
  void ShowPopup(const QPoint& GlobalPos);

  TIdentifierList* fIdentifierList = nullptr;
  std::unique_ptr<TIdentifierList> fOwnedList;
  TIdenFormMode fMode = imInput;
  bool fChanged = false;
  bool fReadOnly = false;
  int32_t OldRow = -1, OldCol = -1;
  QWidget* DockForPanel = nullptr;
  std::string fSearchString;
  int32_t BeginRow = -1;
  bool CanDrag = false;
  bool fDragging = false;
  QPoint fPressPos;
  std::string fFileName;
  bool CanDestroy = false;
  std::vector<TIdentifier*> fShown;  // the identifiers of the grid rows 1..n
  bool fInternalMove = false;
  QMetaObject::Connection fFocusConnection;  // the application's focus changes
  bool fCommitting = false;
};

// installs the identifier edit dialog behind TIdentifier::Modify
void InstallIdentifierEditDialog();

}  // namespace qw
