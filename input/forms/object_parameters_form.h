#pragma once
// The page of the model as a whole: folder and identifier, the gravity
// direction, the characteristic size, the scene image and the comment; the
// increments of the spin edits and the settings of the input view; the
// model's sensors and local frames. Each change writes the model and the
// input view at once.
#include <QPointer>

#include <cstdint>
#include <string>

#include "input/forms/data_form.h"

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace qw {

class TAnimationWindow;

class TObjParamForm : public TDataForm {
  Q_OBJECT
 public:
  explicit TObjParamForm(TWizardForm* Wizard);
  ~TObjParamForm() override;

  QTabWidget* PageControl1;
  QWidget* tsMain;
  QWidget* TabSheet1;
  QTabWidget* TabSheet1Pages;
  QWidget* TabSheet2;
  QWidget* TabSheet3;
  QWidget* tsSensors;
  QLabel* lbObjectPath;
  QGroupBox* gbObjectIdentifier;
  QLineEdit* edObjectIdentifier;
  TQwEdit* edGravityX;  // Tags 1..3
  TQwEdit* edGravityY;
  TQwEdit* edGravityZ;
  QDoubleSpinBox* seObjectSize;
  QComboBox* comboGO;
  QMenu* puGO;
  QAction* miToGO;
  QAction* miRemoveGOAssignment;
  QLineEdit* edComment;
  QWidget* PanelForConvertToSubsystem;
  QDoubleSpinBox* seLinearIncrement;
  QDoubleSpinBox* seAngleIncrement;
  QPushButton* Button1;
  QGroupBox* rgSelection;
  QRadioButton* rgSelectionItems[2];
  QGroupBox* rgMouseRStyle;
  QRadioButton* rgMouseRStyleItems[4];
  QToolButton* shBackgroundColor;
  QToolButton* shGridColor;
  QSlider* tbAxeSaturation;
  QDoubleSpinBox* seSensitivityThreshold;
  QToolButton* sbSetDefaults;
  QMenu* puSetDefaults;
  QAction* N1;  // background
  QAction* N2;  // grid colour
  QAction* N3;  // axes saturation
  QAction* N5;  // all three
  QTabBar* tcSensors;
  QTableWidget* sgSensors;
  QToolButton* btnDeletePoint;
  QToolButton* btnFromImage1;
  int32_t fMouseMode = -1;

  void SetCurrentData(TBasicElement* E) override;
  virtual void RefreshDataFromModel();
  void edConstExprExit(TQwEdit* Edit) override;
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  void Button1Click();
  void comboGOChange();
  void edCommentExit();
  void edObjectIdentifierExit();
  void rgSelectionClick();
  void rgMouseRStyleClick();
  // a colour confirmed in the colour dialog
  // the colour dialog, starting at the shape's colour; a confirmed colour
  // goes to the shape, the model and the window
  void ShapeColorClick(QToolButton* Shape);
  void SetBackgroundColor(int32_t Color);
  void SetGridColor(int32_t Color);
  void tbAxeSaturationChange(int Position);
  void SetDefaults(QAction* Item);
  void seSensitivityThresholdChange();
  void SetSensors(int Tab);
  void tcSensorsChange(int Tab);
  void btnDeletePointClick();
  void SetSensorPickMode(int32_t Mode);
  // the view's pick: a body point becomes a sensor (mode 1) or a local frame (mode 2)
  void GetPointFromGO(TBasicElement* Item);
  TAnimationWindow* View() const;

 protected:
  bool fFilling = false;
  // Delete in the scene combo clears the scene
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void ShowColor(QToolButton* Shape, int32_t Color);
};

class TMBSObjParamForm : public TObjParamForm {
  Q_OBJECT
 public:
  explicit TMBSObjParamForm(TWizardForm* Wizard);
};

}  // namespace qw
