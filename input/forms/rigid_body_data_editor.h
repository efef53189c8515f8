#pragma once
// The editor of a rigid body's inertial data (embedded in the body editor):
// mass, tensor and centre of mass, the image, visibility, the automatic
// inertia from the image; and the modal editor of the added-mass matrix.
#include <array>
#include <string>

#include <QPointer>

#include "input/forms/data_form.h"

class QCheckBox;
class QComboBox;
class QMenu;
class QToolButton;

namespace qw {

class TBody;
class TRigidBodyData;
class TAddedMassForm;

class TRigidBodyForm : public TDataForm {
  Q_OBJECT
 public:
  // the data panel, placed in an embedding form's panel, may go before this form
  QPointer<QWidget> fPanelGuard;
  TRigidBodyForm(TWizardForm* Wizard, TDataForm* Owner);
  ~TRigidBodyForm() override;

  QComboBox* comboGO;
  QToolButton* btnGO;  // hidden; the image menu of the automatic inertia
  QCheckBox* chkVisible;
  TQwEdit* edMass;
  TQwEdit* edIx;
  TQwEdit* edIxy;
  TQwEdit* edIxz;
  TQwEdit* edIy;
  TQwEdit* edIyz;
  TQwEdit* edIz;
  TQwEdit* edXC;
  TQwEdit* edYC;
  TQwEdit* edZC;
  TQwEdit* ceAddedMass;
  QCheckBox* cbAutoCalcInertia;
  QMenu* puGO;
  TAddedMassForm* AddedMassForm = nullptr;  // while the modal editor is open
  bool ToMaterial = false;

  // the edits by Tag 1..10
  std::array<TQwEdit*, 10> Edits{};

  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;

  void comboGOChange();
  void btnGOClick();
  // a new image of graphic element kind K, named after the body
  void AddGo(int32_t K);
  void OnBodyImageDelete(TBody* B);
  void cbAutoCalcInertiaClick();
  void chkVisibleClick();
  void ceAddedMassButtonClick();

  TRigidBodyData* Data() const;
  TBody* Body() const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowAddedMassState();
};

// the upper triangle of the 6 x 6 added-mass matrix, edited on a working
// copy; OK stores the entries that changed, Cancel drops them
class TAddedMassForm : public TDataForm {
  Q_OBJECT
 public:
  TAddedMassForm(TWizardForm* Wizard, TDataForm* Owner);

  std::array<TQwEdit*, 21> Edits{};  // edMass, QwEdit1 .. QwEdit21 (no 20)
  QToolButton* btnOK;
  QToolButton* btnCancel;
  TRigidBodyData* flBody = nullptr;
  std::array<std::array<std::string, 6>, 6> _Matrix;
  bool AcceptData = false;

  void SetBodyData(TRigidBodyData* D);
  void edConstExprExit(TQwEdit* Edit) override;
  void btnOKClick();
  void btnCancelClick();
  // the modal window; true when the entries were accepted
  bool Execute(const QString& Caption);

 private:
  void FormClose();
  class QDialog* fDialog = nullptr;
};

}  // namespace qw
