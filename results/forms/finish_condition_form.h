#pragma once
// The editor of a set of finish conditions: three rows of a variable (or the
// model time), an operator and a constant, the second and third switched on
// by their boxes and joined by "or"; the set opened from and saved to ".fin"
// files. Output variables are dropped on a row's variable field; its button
// makes the row compare the model time again.
#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qw {

class TFinishConditions;

class TFormFinishCondition : public QDialog {
  Q_OBJECT
 public:
  explicit TFormFinishCondition(QWidget* parent = nullptr);

  // the set the form edits (not owned); the form is filled from it
  void Link(TFinishConditions* Set);
  TFinishConditions* Set() const { return fSet; }
  // the rows from the set
  void Init();
  // the rows and the file buttons locked
  void SetReadOnly(bool ReadOnly);
  // the folder the file dialogs start in
  std::string Folder;

  QWidget *PanelMain = nullptr, *PanelBottomFinish = nullptr, *PanelBottom = nullptr;
  std::array<QLineEdit*, 3> ComboEditVar{};
  std::array<QToolButton*, 3> ComboEditVarButton{};
  std::array<QComboBox*, 3> ComboBoxOpr{};
  std::array<QLineEdit*, 3> CalcEdit{};
  QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
  QLabel *Label0 = nullptr, *Label1 = nullptr;
  QToolButton *btnOpen = nullptr, *btnSave = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CheckBoxClick(int32_t Row);
  void VarButtonClick(int32_t Row);
  void OprChange(int32_t Row);
  void ValueChange(int32_t Row);
  void ShowName(int32_t Row);
  void ApplyRowStates();
  void OpenClick();
  void SaveClick();

  TFinishConditions* fSet = nullptr;
  bool fFilling = false;
};

// the constant as the value field shows it: up to 10 decimals, no trailing zeros
std::string FinishValueText(double v);

}  // namespace qw
