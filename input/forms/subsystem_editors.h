#pragma once
// The editors of a model's subsystems: the list editor of the subsystems tab
// and the form of one subsystem's model (its identifier, scene, placement in
// the owner, the identifiers of its models and, for an external subsystem,
// the check of its data, its folder and the conversion into an included one).
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QPointer>

#include "input/forms/data_list_form.h"
#include "model/custom_object.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace qw {

class TBiLinkElement;
class TBody;
class TIdentifierForm;
class TMBSSubsystem;
class TQWMBSObject;
class TSubsystem;

// the subsystem's type, name, identifier, placement, scene flag and folder
// change places between live and copy; the models' elements stay where they are
void SwapSubsystemBase(TSubsystem* live, TSubsystem* copy);

// the body links of a model's own two-body elements, kept while its owner
// lets go of the model's bodies and put back afterwards (undo brings the
// model back whole)
class TOwnBodyLinks {
 public:
  explicit TOwnBodyLinks(TQWMBSObject* model);
  void Restore() const;

 private:
  struct TLinks {
    TBiLinkElement* e;
    TBody *b1, *b2, *ref1, *ref2, *bodyRef;
  };
  std::vector<TLinks> fLinks;
};

class TSubsystemsForm : public TDataListForm {
  Q_OBJECT
 public:
  explicit TSubsystemsForm(TWizardForm* Wizard);
  ~TSubsystemsForm() override;

  QComboBox* cbSSType;
  bool boolElementTypeSetting = false;
  int32_t fElementType = -1;  // the subsystem type whose sub-form is built; -1 none

  TSubsystem* Subsystem() const;
  // the element, and its model in the single-subsystem form
  void SetCurrentData(TBasicElement* E) override;
  // the list editor neither adds nor renames subsystems
  void btnAddClick() override {}
  void edNameExit() override {}
  void btnCopyClick() override;
  void btnDeleteClick(QObject* Sender) override;
  // the undo copy holds the placement only (the model is not copied)
  void SetUnDoCopy(TBasicElement* E) override;
  void SetElementTypeByIndex(int32_t Index) override;
  // after an undo step: the sub-form shows the model again when its type still matches
  void RefreshSubs();
  void CloseSubForm();

 private:
  void StartDeleting(TBasicElement* E);
  void ShowType();
};

class TSingleSSForm : public TDataForm {
  Q_OBJECT
 public:
  TSingleSSForm(TWizardForm* Wizard, TDataForm* Owner);
  ~TSingleSSForm() override;

  QTabWidget* PageControl;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QWidget* tsIdentifiers;
  QLineEdit* edSSIdent;
  QCheckBox* chkSceneImage;
  std::array<TQwEdit*, 6> Edits{};  // tags 1..6: ssPosition[1..6]
  TQwEdit* edTranslX;
  TQwEdit* edTranslY;
  TQwEdit* edTranslZ;
  TQwEdit* edTranslX2;
  TQwEdit* edTranslY2;
  TQwEdit* edTranslZ2;
  std::array<QComboBox*, 3> cbRot{};         // cbRot1..cbRot3, tags 1..3
  std::array<QDoubleSpinBox*, 3> seAngle{};  // seAngle1..seAngle3, tags 1..3
  QWidget* Panel1;
  QPushButton* btnOpenInWizard;
  QWidget* Panel2;
  QLabel* lbDataOK;
  QLabel* lbParentName;
  QLineEdit* edParentName;
  QPushButton* btnConvert;
  QWidget* PanelSubsList;
  TQwEdit* ceSubsystem;
  TIdentifierForm* IdentifierForm;
  QPointer<TIdentifierForm> fIdentGuard;  // the window may go with the panel before this form
  QMenu* ElemListForm = nullptr;  // the picker of the models while it is open

  std::unique_ptr<TNamedList> SubsNameList;
  TQWMBSObject* FIdentSelectedSub = nullptr;  // the model whose identifiers are shown

  TMBSSubsystem* Model() const;
  // the list editor's element, the owner of the model
  TSubsystem* OwnerSubsystem() const;

  void SetCurrentData(TBasicElement* E) override;
  void VerifyData();
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  void cbRot1Change(QComboBox* Combo);
  void chkSceneImageClick();
  void btnSeparateOpenClick();
  void btnConvertClick();
  void ceSubsystemButtonClick();
  // the picker chose a model: its identifiers are shown
  void SelectSubsystem(TQWMBSObject* Sub);

 private:
  bool fFilling = false;
  void IdentChanged();
  bool Equate(const std::string& Name, double Value);
  bool EquateSelected(const std::string& Name, TIdentifier* Ident, double Value);
  void ApplyIdentifier(const std::string& Typed);
  void ApplyShift(int32_t Tag, const std::string& Text);
  void Placed();
  void ShowIdentifiersOf(TQWMBSObject* Sub);
};

}  // namespace qw
