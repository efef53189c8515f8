#pragma once
// The generate form: the generation method, the language and the compile
// and simulation choices for the active model, and the log of a generation
// or compilation.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace qw {

class TQWMBSObject;

class TCompilForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCompilForm(QWidget* owner = nullptr);

  QTabWidget* PageControl = nullptr;
  QWidget* tsParameters = nullptr;
  QWidget* tsProtocol = nullptr;
  // radio groups: the buttons in item order
  QGroupBox* rgSyntForm = nullptr;
  std::vector<QRadioButton*> rgSyntFormItems;
  QGroupBox* rgLangForm = nullptr;
  std::vector<QRadioButton*> rgLangFormItems;
  QLabel* lbGrenerationMethodTXT = nullptr;
  QLabel* lbRecommendedMethod = nullptr;
  QCheckBox* chkCompiling = nullptr;
  QCheckBox* chkRewriteControlFile = nullptr;
  QCheckBox* chkSimulation = nullptr;
  QCheckBox* chkNumeric = nullptr;
  QCheckBox* chkJacibian = nullptr;
  QPlainTextEdit* ProtocolMemo = nullptr;
  QPushButton* btnGenerate = nullptr;
  QPushButton* btnGenerateAll = nullptr;
  QPushButton* btnQuit = nullptr;
  bool AutoDetection = false;

  // the method items: 3, or 4 with the articulated method
  int32_t SyntFormItemCount() const;
  int32_t SyntFormItemIndex() const;  // -1 when none is checked
  void SetSyntFormItemIndex(int32_t item);
  int32_t LangFormItemIndex() const;
  void SetLangFormItemIndex(int32_t item);

  // true: the log page alone, without the generate buttons
  void SetProtocolMode(bool protocol);
  // the run on the active model; the log lines go into the memo as they come
  void GenerateAndCompile(bool autoDetect, bool compile, bool all);
  // a compilation of the active model in its language, logged in the memo
  void CompileActiveModel();
  void btnGenerateClick(bool all);
  void btnCancelClick();
  void chkNumericClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void AddSyntFormItem(const QString& caption);
  void AppendLog(std::vector<std::string>& lines, size_t& shown);
  QWidget* fMethodItems = nullptr;
};

}  // namespace qw
