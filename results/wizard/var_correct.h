#pragma once
// The dialog that opens when a stored output variable names an element the
// model opened for simulation no longer holds: remove the variable, pick the
// element under its new name, keep the variable without computing it, or
// cancel. The answer is WhatDo; after vwdNothing the picked full name is
// ceElement's text.
#include <cstdint>
#include <memory>
#include <string>

#include <QDialog>
#include <QPointer>

#include "model/basic_element.h"
#include "model/custom_object.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QToolButton;

namespace qw {

enum class TVarWhatDo;
class TElemListFrm;

inline constexpr int32_t kMsgNoElementOfKind = 333;

class TVarCorrectForm : public QDialog {
  Q_OBJECT
 public:
  explicit TVarCorrectForm(QWidget* parent = nullptr);
  ~TVarCorrectForm() override;

  QTextEdit* Memo = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QRadioButton *rbRemove = nullptr, *rbRename = nullptr;
  QLineEdit* ceElement = nullptr;
  QToolButton* ceElementButton = nullptr;
  QPushButton *btnApply = nullptr, *btnIgnore = nullptr, *btnCancel = nullptr;
  QPointer<TElemListFrm> ElemListForm;

  TVarWhatDo WhatDo;

  void SetElementType(TElementType ElType);
  void SetMessageText(const std::string& Text);
  void ceElementButtonClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ElementSelected(bool& ShouldClose);
  TElementType FElementType = etBody;
  std::unique_ptr<TNamedList> ElementList;
};

// the correction service of the output variables: the dialog, modal
void InstallVarCorrectForm();

}  // namespace qw
