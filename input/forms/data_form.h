#pragma once
// The base of every editor form of a model element. A concrete form lays its
// controls on PanelData and edits one element (fData) in place; the base
// gives the binding to the wizard and the model, the modification protocol
// (one undo step per user action however deeply forms nest), the checks of
// expression edits and the layout helpers. The form widget itself is never
// shown: the wizard moves PanelData into its property panel.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/expression_type.h"
#include "foundation/forms/qw_string_grid.h"
#include "model/basic_element.h"
#include "input/forms/element_list.h"
#include "model/expression_checks.h"  // InputError

class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QTableWidget;

namespace qw {

class TQWCustomObject;
class TQWMBSObject;
class TQwEdit;
class TWizardForm;

// what the input animation window draws while a form is active
enum InpAWindType : int32_t {
  awtNoObject, awtGO, awtBody, awtJoint, awt2Bodies, awtObject, awtSubsystem, awtWFrc, awtResistance,
  awtInductance, awtCondenser, awtSource, awtWire, awtESElement, awtPartSet,
};

// nested SetDataModification calls of all editor forms (0 when idle)
extern int32_t ModificationDepth;

// makes a new element of a form's kind for a model
using TBasicElementRef = std::function<std::unique_ptr<TBasicElement>(TQWCustomObject* model)>;

// Checks Text as an expression of Kind in the identifiers of Scope; names not
// yet defined become new identifiers of Scope, which the model's
// new-identifiers event lets the user define. The check shows its own message
// when it refuses. InputError (model/expression_checks.h) follows the result.
class TDataForm;
bool VerifyExpressionText(const std::string& Text, TExpressionType Kind, TQWCustomObject* Scope,
                          TDataForm* Requester);

// the error report of the model data: code 206 shows text 303, 208 text 2,
// 221 text 287, any other text 272, each formatted with Arg
void ShowModelDataError(int32_t Code, const std::string& Arg);

class TDataForm : public QWidget {
  Q_OBJECT
 public:
  // Wizard: the model wizard that hosts the form (may be null for a dialog);
  // Owner: the enclosing editor form when nested
  TDataForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TDataForm() override;

  QWidget* PanelData;  // holds every control of the editor

  std::function<void()> fonAddIdentifiers;  // an expression check added identifiers
  bool fCancelModified = false;             // root form: SetDataModification records nothing
  QWidget* fModifiedControl = nullptr;      // root form: the control whose change is recorded
  bool fDestroying = false;
  TWizardForm* fWizardForm = nullptr;
  TBasicElement* fData = nullptr;
  bool fModified = false;
  std::string OldTextData;  // text of the expression edit when it was entered
  std::unique_ptr<TBasicElement> fUnDoCopy;  // the state before the next change
  TQWCustomObject* fDataOwner = nullptr;     // scope of the expressions
  TDataForm* OwnerForm = nullptr;
  TBasicElementRef DataClass;
  InpAWindType DrawObjectType = awtNoObject;
  bool NewDataInit = false;
  bool CanRedraw = true;
  bool CanClose = true;
  QMenu* PopUpMenu = nullptr;  // the identifier pop-up, made on first use

  // ---- the contract of a concrete form ----
  virtual void SetCurrentData(TBasicElement* E);
  // fills the form with its handlers muted
  void ReplaceCurrentData(TBasicElement* E);
  virtual void RefreshData() { SetCurrentData(fData); }
  virtual bool GetCurrentData() { return true; }
  virtual void SetDataModification(bool Value);
  virtual void SetUnDoCopy(TBasicElement* E);
  virtual void SetDataOwner(TQWCustomObject* O) { fDataOwner = O; }
  virtual void SetDestroying(bool B) { fDestroying = B; }
  virtual void HideData(bool B);
  virtual void SelectDataByIndices(int32_t Element, int32_t Sub) {}
  virtual bool IsListForm() const { return false; }

  // ---- expression edits ----
  // OnEnter: OldTextData := the edit's text
  void edExprEnter(TQwEdit* Edit);
  // the check of a constant expression edit on leaving it; the concrete
  // handler writes the text afterwards when InputError is clear and the
  // text differs from OldTextData
  virtual void edConstExprExit(TQwEdit* Edit);
  virtual void edTFuncExit(TQwEdit* Edit) { ExprExit(Edit, etTimeFunction, true); }
  virtual void edNumericExprExit(TQwEdit* Edit) { ExprExit(Edit, etNumeric, true); }
  // Wires an expression edit: the check on leaving it (and on Enter), then
  // Apply(text) with SetDataModification when the text passed and changed;
  // Alt+Backspace undoes the edit's text.
  void BindExpressionEdit(TQwEdit* Edit, std::function<void(const std::string& Text)> Apply);
  // the value of the edit's expression as its hint (text 335)
  void SetCExprHint(TQwEdit* Edit);
  // Leaving a function-name edit: a valid name that is no reserved word
  // passes; any other text (the empty one too) shows text 212 and sets
  // InputError. Enter checks it too.
  virtual void edFunctionNameExit(QLineEdit* Edit);
  void BindFunctionNameEdit(QLineEdit* Edit, std::function<void(const std::string& Name)> Apply);

  // ---- the identifier pop-up ----
  // the identifiers Text uses (the run's variables left out), in the order found
  static std::vector<std::string> IdentifierNames(const std::string& Text);
  // one item (text 1383) with a sub-item per identifier of Text; choosing one
  // shows it in the wizard's identifier list. Nothing without identifiers.
  void IdentifierPopup(const std::string& Text, const QPoint& GlobalPos);

  // ---- identifier grids ----
  // the cell being edited and the check rule of each column (filled by the form)
  AModifiedCell ModifiedCell;
  bool sgEnabled = true;  // false while a refused cell is selected again
  std::function<void()> FonApplyConstSTringGridData;
  // wires a grid: the edited cell is checked when it is left, on Enter and
  // when the grid loses the focus; cell hints; a double click edits a typed
  // column's cell in the expression editor; a right click shows the
  // identifiers of the cell. Rows above FixedRows are never checked.
  void BindConstStringGrid(QTableWidget* Grid, int FixedRows = 1);
  // true when the edited cell may be left (a refused one is selected again)
  virtual bool ConstStringGridVerifyCell(QTableWidget* Grid);
  virtual void ApplyConstSTringGridData(QTableWidget* Grid) {
    if (FonApplyConstSTringGridData) FonApplyConstSTringGridData();
  }
  // the hint of a data cell: empty for an empty cell and for a number of a
  // numeric column, the value (text 335) of an expression there, else the text
  std::string ConstStringGridCellHint(QTableWidget* Grid, int Row, int Col);

  // ---- spin edits ----
  // Enter, or leaving the spin edit while no form fills: SpinEditChanged runs
  // with SpinEntered raised (spinning alone writes nothing)
  virtual void SpinEditChanged(QAbstractSpinBox* Spin) {}
  void BindSpinEdit(QAbstractSpinBox* Spin, bool Angular);
  bool SpinEntered = false;

  // a label named "Label" + a control's name gives that control the focus when clicked
  void BindLabel(QLabel* Label);
  static void LabelSetFocus(QLabel* Label);

  // ---- the chain of forms ----
  TDataForm* GetRootForm();
  void SetModifiedControl(QWidget* C) { GetRootForm()->fModifiedControl = C; }
  // a check box's state into a flag of the data as one change; false when
  // nothing was stored (the form is showing its data, or the state is the same)
  bool StoreCheck(QCheckBox* Box, bool& Flag);
  QWidget* GetModifiedControl() { return GetRootForm()->fModifiedControl; }
  void SetCancelModified(bool B) { GetRootForm()->fCancelModified = B; }
  TBasicElement* RootUnDoCopy() { return GetRootForm()->fUnDoCopy.get(); }
  void SetProjectModified(bool B);
  bool DestroyingProcess();
  // the focused control of the window that holds PanelData
  QWidget* GetEditedControl();
  // the focus goes to C, through the pages that hold it
  void SetDataActiveControl(QWidget* C);
  // a control of the form by object name and parent's object name
  QWidget* GetControlByName(const std::string& Name, const std::string& ParentName);

  // ---- helpers of concrete forms ----
  // the combo box holds First (when not empty), then the names of List's elements
  static void AddComboItems(QComboBox* Combo, const TEditList& List, const std::string& First);
  // "Base0" and the names; "External", "Base0" and the names
  static void AddComboFirstBody(QComboBox* Combo, const std::vector<std::string>& Names);
  static void AddComboSecondBody(QComboBox* Combo, const std::vector<std::string>& Names);
  // the focused control under Parent, null when none
  static QWidget* FocusedControl(QWidget* Parent);
  // before a tab change: a pending expression edit is checked and stored
  void DoTabChanging();
  // some form on the OwnerForm chain is a list form deleting an element
  bool OwnerDeleting() const;
  TQWMBSObject* GetMBSOwner() const;
  // the expression editor on an expression edit (Sender, or the edit held
  // in Sender's "qwEdit" property); on OK the edit's exit stores the text
  void EditExpression(QWidget* Sender);

  // ---- layout (positions in pixels) ----
  static void AlignHorz3(int W, QWidget* C1, QWidget* C2, QWidget* C3);
  static void AlignHorz2(int W, int Mode, QWidget* C1, QWidget* C2);
  static void AlignHorz1(int W, int Pos, QWidget* C);
  // one column: from 4 with width W - 7 (mode 0) or from C1's left with
  // W - left - 3 (mode 1); the controls up to the first null one (eight at most)
  static void AlignVert(int W, int Mode, std::initializer_list<QWidget*> Controls);
  // AlignVert for every edit, combo box and spin edit of Panel, into its group boxes
  // (Width < 1: the panel's width; mode 1 starts at Ref's left)
  static void AlignCol1(QWidget* Panel, QWidget* Ref, int Width, int Mode);
  // combo box keys: typed characters are discarded; Up, Down and Enter choose
  static bool ComboBoxKeyDown(QComboBox* Combo, QKeyEvent* Key);

 protected:
  // the shared pattern of the exit handlers
  void ExprExit(TQwEdit* Edit, TExpressionType Kind, bool AlwaysAct);
  void KeepFocus(TQwEdit* Edit);
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FunctionNameDone(QLineEdit* Edit);
  void ConstStringGridDblClick(QTableWidget* Grid, int Row, int Col);
  int GridFixedRows(QTableWidget* Grid) const;
  std::map<QLineEdit*, std::function<void(const std::string&)>> fFunctionNameApply;
};

// a host's sub-form goes: the host's pointer is cleared before the form is destroyed
template <class TForm>
void DestroySubForm(TForm*& Form) {
  if (!Form) return;
  TDataForm* f = Form;
  Form = nullptr;
  f->SetDestroying(true);
  delete f;
}

}  // namespace qw
