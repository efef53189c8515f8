#pragma once
// The linear force elements tab: six force and moment components between a
// frame at point A on body 1 and a frame at point B2 on body 2, given by 6x6
// matrices of expressions (stiffness or damping, a second stiffness of a
// bilinear characteristic, the damping of an elastic element) and a
// stationary force; the modal editor of one matrix.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "input/forms/two_body_form.h"
#include "model/forces/linear_force.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace qw {

class TMatrixForm : public TDataForm {
  Q_OBJECT
 public:
  // Owner: the widget the dialog is centred on
  explicit TMatrixForm(QWidget* Owner);
  ~TMatrixForm() override;

  QDialog* Dialog;
  std::array<TQwEdit*, 36> Edits{};  // Tag 6 (row - 1) + column
  QPushButton* btnOK;
  QPushButton* btnCancel;
  TLFrc* flFrcElement = nullptr;
  TLFrcMatrix OldMatrix;
  bool AcceptData = false;
  bool Bilinear = false;
  bool Diss = false;

  // the edited matrix of the element: DissMatrix, ElementMatrix2 or ElementMatrix
  TLFrcMatrix* Matrix() const;
  void SetMatrix(TLFrc* Element);
  // shows the editor modally; true when it was left with OK
  bool ShowModal();
  void btnOKClick();
  void btnCancelClick();
  // any entry differs from the one the editor was opened with
  bool Changed() const;

 private:
  void Closed();
};

class TLFrcForm : public TbiBdbiPtForm {
  Q_OBJECT
 public:
  explicit TLFrcForm(TWizardForm* Wizard);
  ~TLFrcForm() override;

  QTabWidget* PageControl1;
  QWidget* TabSheet2;  // position
  QWidget* TabSheet4;  // parameters
  std::array<TQwEdit*, 3> Point1Edits{};   // edX11, edY11, edZ11 (Tags 1-3)
  std::array<TQwEdit*, 3> Point2Edits{};   // edX_2, edY_2, edZ_2 (Tags 4-6)
  std::array<TQwEdit*, 3> Point21Edits{};  // edX21, edY21, edZ21 (Tags 20-22)
  std::array<QComboBox*, 6> cbRot{};       // cbRot11 .. cbRot23 (Tags 0-5)
  std::array<QDoubleSpinBox*, 6> seAngle{};  // seAngle11 .. seAngle23 (Tags 1-6)
  QWidget* PanelForOrientation;
  QWidget* PanelForPoint21;
  QLabel* lbB1;
  QCheckBox* chkAutoDetection2;
  QToolButton* btnCompute2Body;
  // picking in the 3D view: point A with frame SCA (mode 0), point B2 with
  // frame SCB2 (mode 1), point B1 (mode 2)
  QToolButton* btnSCA;
  QToolButton* btnSCB2;
  QToolButton* btnB1;
  QLabel* lbMatrix;
  TQwEdit* ceMatrix;      // Tag 1
  QWidget* PanelForBilinear;
  TQwEdit* ceMatrix2;     // Tag 2
  TQwEdit* edHeightDifference;  // Tag 100
  QGroupBox* gbBilinear;
  std::array<QRadioButton*, 2> gbBilinearItems{};
  QWidget* PanelForDissMatrix;
  QLabel* lbDissMatrix;
  TQwEdit* ceDissMatrix;  // Tag 3
  QGroupBox* gbStatFrc;
  std::array<TQwEdit*, 6> ForceEdits{};  // edFX .. edMZ (Tags 7-12; the moments hidden)
  std::unique_ptr<TMatrixForm> MatrixForm;

  TLFrc* LinearForce() const;
  void SetCurrentData(TBasicElement* E) override;
  void SetElementType(int32_t Index) override;
  void SetElementTypeByIndex(int32_t Index) override;
  void cbElementTypeChange() override;
  void SelectBody(TBasicElement* Obj, bool& Accepted) override;
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  void cbRotChange(int32_t Tag);
  void gbBilinearClick(int32_t Item);
  void chkAutoDetection2Click();
  void btnCompute2BodyClick();
  // the matrix of the edit's Tag in the modal editor
  void ceMatrixButtonClick(TQwEdit* Edit);
  // the button of the mode down, the others up; the 3D view hands its picked
  // points to PointSelectedFromImage while a mode is set (-1: none)
  void SetFromImageMode(int32_t Mode) override;
  // a picked point: modes 0 and 1 take it (an oriented point with its frame)
  // as the point of that end, mode 2 a point of body 1 as point B1
  void PointSelectedFromImage(TBasicElement* Obj) override;

 private:
  bool fFilling = false;
  bool fSwitchedToFull = false;  // picking made the view draw the whole model
  void ShowMatrixSummaries();
  void ShowKindControls();
};

}  // namespace qw
