#pragma once
// The force element editors: the scalar force host (the editor of a law of
// any kind, embedding the law kind's own form), the bipolar force list
// editor with its law, and the vector force list editor (six components
// given by expressions or by the columns of a data file).
#include <QPointer>

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input/forms/force_law_editors.h"
#include "input/forms/two_body_form.h"

class QComboBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QLineEdit;

namespace qw {

class TScalarForce;

class TScalarForceForm : public TDataForm {
  Q_OBJECT
 public:
  TScalarForceForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TScalarForceForm() override;

  static constexpr int32_t kKinds = 18;
  QWidget* Panel1;
  QComboBox* cbForceType;
  QWidget* PanelForButtons;
  std::vector<TBFrcFormClass> BFrcForms;  // by combo position
  std::bitset<kKinds> AvailableTypes;
  std::bitset<kKinds> ExcludedTypes;
  int32_t fForceType = 0;  // combo position of the open sub-form's kind
  TScalarForce* fForce = nullptr;
  TDataForm* CurrentForm = nullptr;
  std::function<void(TScalarForceForm*)> fONTypeChanged;
  bool VisibleChildren = true;

  // combo position of a kind; -1 when it is not available
  int32_t RealIndex(int32_t Kind) const;
  // the available kind at a combo position
  int32_t RealType(int32_t Index) const;
  void ExcludeType(int32_t Kind);
  void SetCurrentData(TBasicElement* E) override;
  void SetElementTypeByIndex(int32_t Kind);
  void ChangeForceType(int32_t Index);
  // "type=<keyword>;" and the law's statements; empty without a law object
  std::string ResultAsString() const;
  bool GetFromString(const std::string& Text);

 private:
  QPointer<QWidget> fPanelGuard;
  void CloseCurrentForm();
  void HandOver();
};

class TBFrcForm : public TbiBdbiPtForm {
  Q_OBJECT
 public:
  explicit TBFrcForm(TWizardForm* Wizard, TElementType Category = etBFrc);
  ~TBFrcForm() override;

  QWidget* Panel1;
  QLabel* lbL;
  QLabel* lbLength;
  bool LocalChange = false;
  TScalarForceForm* ScalarForceForm = nullptr;

  void SetDataModification(bool Value) override;
  void SetCurrentData(TBasicElement* E) override;
  void SetElementTypeByIndex(int32_t Index) override;
  void SetElementType(int32_t) override {}
  void RefreshLength();
};

}  // namespace qw
