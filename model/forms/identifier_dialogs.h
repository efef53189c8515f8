#pragma once
// Small modal dialogs of the identifiers: the edit dialog of one identifier,
// the dialog of new symbols that an expression or a pasted element brought
// along, and the one-line text input.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qw {

class TBasicElement;
class TIdentifier;
class TQWCustomObject;
class TQwEdit;

// (old name, new name)
using TOnReplaceIdentProc = std::function<int32_t(const std::string& OldName, const std::string& NewName)>;
// (old name, new name, protocol, the elements renamed in, or none)
using TOnReplaceIdentEx = std::function<int32_t(const std::string& OldName, const std::string& NewName,
                                                std::string& Protocol, std::vector<TBasicElement*>* Elements)>;

class TIdenEditForm : public QDialog {
  Q_OBJECT
 public:
  explicit TIdenEditForm(QWidget* parent = nullptr);

  TIdentifier* GetIdentifier() const { return fIden; }
  // fills the boxes from the identifier
  void SetIdentifier(TIdentifier* Value);
  // the check inserted new identifiers into the list
  bool NewWereAdded() const { return fNewWereAdded; }
  // the check of the default button; closes the dialog with OK when it passes
  bool ChooseIdentifier();

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLineEdit* EditName;
  TQwEdit* EditExpr;
  QLineEdit* EditComment;
  QPushButton* Button1;
  QPushButton* Button2;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool Refuse(const std::string& Msg, QLineEdit* Field, int32_t CaretPos);
  TIdentifier* fIden = nullptr;
  bool fNewWereAdded = false;
  double hValue = 0;
};

class TNewSymbolsFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TNewSymbolsFrm(QWidget* parent = nullptr);

  // the new identifiers (they stay with the caller), one grid row each
  void AssignIdentifiers(const std::vector<TIdentifier*>& List);
  bool GetCanRenameSymbols() const { return FCanRenameSymbols; }
  void SetCanRenameSymbols(bool Value);
  TQWCustomObject* WizardProject() const { return fWizardProject; }
  void SetWizardProject(TQWCustomObject* Value) { fWizardProject = Value; }
  TOnReplaceIdentProc OnReplaceSymbol;
  TOnReplaceIdentEx OnRenameIdentifier;

  // the check of a cell (1-based data row, 0-based column); a failure is shown
  bool CheckCell(int32_t ACol, int32_t ARow);
  // the closing steps; false (and nothing changed) when the dialog stays open
  bool FormClose();
  // the accept button: the page, then closing
  void Button1Click();

  void done(int r) override;

  QTableWidget* StringGrid;
  QPushButton* Button1;
  QLabel* Label1;
  QComboBox* cbSheets;

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  std::string CellText(int32_t ACol, int32_t ARow) const;
  void FitLastColumn();
  std::vector<TIdentifier*> nList;
  std::vector<std::string> sList;
  std::vector<std::string> OldNewSymbols;
  bool FCanRenameSymbols = false;
  TQWCustomObject* fWizardProject = nullptr;
  bool fInCellCheck = false;
  bool fClosing = false;
  // closed without accepting: the model's own identifiers and names stay as they are
  bool fDeclined = false;
};

class TStringEdit;

class TStringEditForm : public QDialog {
  Q_OBJECT
 public:
  explicit TStringEditForm(QWidget* parent = nullptr);
  QLabel* AboutL;
  QLineEdit* Edit;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  TStringEdit* StringEdit = nullptr;
};

class TStringEdit {
 public:
  TStringEdit() = default;
  const std::string& GetPrompt() const { return fPrompt; }
  // also the caption while that is empty
  void SetPrompt(const std::string& Value);
  const std::string& GetFormCaption() const { return fFormCaption; }
  // also the prompt while that is empty
  void SetFormCaption(const std::string& Value);
  // shows the dialog; OK stores the edit into Value and gives true
  bool Modify();
  std::string Value;

 private:
  std::string fPrompt;
  std::string fFormCaption;
};

}  // namespace qw
