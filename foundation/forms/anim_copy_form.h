#pragma once
// The options of an animation recording: on or off, the kind of the result
// (bitmap series, AVI, GIF), the model time between frames, the base name of
// the result, the playback slow-down and the AVI quality.
#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qw {

enum TAnimationType { atBMP, atAVI, atGIF };

class TAnimCopyFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TAnimCopyFrm(QWidget* parent = nullptr);

  // each setter stores the value and shows it in its control
  void SetAnimType(TAnimationType v);
  TAnimationType AnimType() const { return fAnimType; }
  void SetAnimEnabled(bool v);
  bool AnimEnabled() const { return FAnimEnabled; }
  void SetFileMask(const std::string& v);
  const std::string& FileMask() const { return FFileMask; }
  void SetAnimationCopyStep(double v);
  double AnimationCopyStep() const { return FAnimationCopyStep; }
  void SetTimeAVIFactor(double v);
  double TimeAVIFactor() const { return fTimeAVIFactor; }

  QCheckBox* chbSaveAnimation;
  QComboBox* cbAnimType;
  QDoubleSpinBox* RxSpinEdit1;
  QLineEdit* Edit1;
  QLabel* lbTFactor;
  QDoubleSpinBox* seTFactor;
  QPushButton *btnOK, *btnCancel;
  QCheckBox* chkHighQualityAVI;  // ticked: reduced quality

 private:
  void ShowAviControls(bool Avi);
  void chbSaveAnimationClick();
  void btnOKClick();
  TAnimationType fAnimType = atAVI;
  bool FAnimEnabled = false;
  std::string FFileMask;
  double FAnimationCopyStep = 0.1, fTimeAVIFactor = 1.0;
};

}  // namespace qw
