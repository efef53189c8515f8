#pragma once
// The expression editor: a modal dialog in which a longer expression of an
// editor form's edit is written, with buttons that insert operators and
// functions, a calculator, a tree of names to insert (identifiers, standard
// functions, bodies) and the check of the text in a model's identifiers.
#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "modeltext/expressions/expression_type.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace qw {

class TIdentifier;
class TQWCustomFunction;
class TQWCustomObject;

// the name lists of the dialog
enum TExprListType : int32_t {
  eltIdentifier, eltSTFunction, eltBody, eltVarFunction, eltVariable, eltPoint, eltOrientedPoint, eltJoint,
};

// how InsertText treats a selection
enum class TInsertMode { Replace, Wrap, Operator };

class TSimpleEditForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSimpleEditForm(QWidget* Owner = nullptr);
  ~TSimpleEditForm() override;

  QPlainTextEdit* RichEdit;
  QComboBox* cbDataType;
  QTreeWidget* TreeView;
  QLineEdit* RxCalcEdit;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* btnVerify;

  TExpressionType fAxpressionType = etConstant;
  TQWCustomObject* fQwSimpleObject = nullptr;
  bool CanClose = false;  // the text has passed a check
  TExprListType DataType = eltIdentifier;
  TIdentifier* fIdentToEdit = nullptr;

  // an entry of a name list: its text and, for library functions, the function
  struct TEntry {
    std::string Text;
    TQWCustomFunction* Function = nullptr;
  };
  std::vector<TEntry> IdentList, FunctionList, BodyList;
  std::vector<TExprListType> TypeIndexArray;  // the kind of each item of cbDataType

  // the text with a line break after every ";"
  void SetMemoText(const std::string& Text);
  // the lines joined without separators
  std::string GetMemoText() const;
  void SetExpressionType(TExpressionType Type);
  void SetIdentToEdit(TIdentifier* I) { fIdentToEdit = I; }
  // builds the name lists of the model and shows the identifiers
  void SetObject(TQWCustomObject* Model);

  void InsertText(const std::string& S, TInsertMode Mode, int32_t Offset);
  // Sender: the check button itself (then a passed check says so)
  bool btnVerifyClick(QObject* Sender);
  void cbDataTypeChange(int Index);
  void TreeViewDblClick();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* e) override;

 private:
  void BtnClick(int32_t Tag);
  void Button1Click();
  void RxCalcEditExit();
  void RefreshTree();
  const std::vector<TEntry>& ListOf(TExprListType T) const;
  void FillFunctionList();
};

// opens the editor on Text of Kind in the scope of Model; true and the new
// text in Text when it closes with OK
bool EditExpressionText(QWidget* Owner, std::string& Text, TExpressionType Kind, TQWCustomObject* Model,
                        TIdentifier* IdentToEdit = nullptr);

}  // namespace qw
