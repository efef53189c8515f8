#pragma once
// Editors of a model's curves: the curve form (kind, points of the image,
// locked ends) with the data form of the curve's kind embedded, and the data
// form of a curve given by expressions of its parameter.
#include <QPointer>

#include "input/forms/data_list_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace qw {

class TInpAnimationWindow;
class TPositionForm;
class TQWCurve;

// X, Y, Z of the parameter p and the range of p
class TCurveExpressionForm : public TDataForm {
  Q_OBJECT
 public:
  TCurveExpressionForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  TQwEdit* edX;
  TQwEdit* edY;
  TQwEdit* edZ;
  TQwEdit* edPMin;
  TQwEdit* edPMax;
  void SetCurrentData(TBasicElement* E) override;
};

// a plane contour, edited in the curve window
class TCurve2DPointsForm : public TDataForm {
  Q_OBJECT
 public:
  TCurve2DPointsForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QLineEdit* ComboEdit1;  // what the contour is, read only
  QToolButton* btnEditCurve;  // the contour in the curve window
  void SetCurrentData(TBasicElement* E) override;
  void btnEditCurveClick();
};

// the points of a B-spline or cubic-spline curve, each coordinate an expression
class TCurve3DPointsForm : public TDataForm {
  Q_OBJECT
 public:
  TCurve3DPointsForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QTableWidget* StringGrid;  // number, x, y, z; row 0 the header
  QWidget* NoDataPanel;
  QToolButton* btnAddPoint;
  QToolButton* btnInsert;
  QToolButton* btnCopyPoint;
  QToolButton* btnInsertCopy;
  QToolButton* btnDeletePoint;
  QToolButton* btnReadFromFile;
  QSpinBox* seOrder;
  QCheckBox* chkPeriodic;
  bool RefreshProcess = false;

  void SetCurrentData(TBasicElement* E) override;
  void ApplyConstSTringGridData(QTableWidget* Grid) override;
  // a new point (a copy of the selected one when Copy) appended, or before the selected row
  void AddPoint(bool Before, bool Copy);
  void btnDeletePointClick();
  void btnReadFromFileClick();
  // a point picked in the curve's 3D window: its row becomes current
  void SelectPoint(TBasicElement* P);

 private:
  void FillGrid();
};

// the model's curves: one at a time, without tabs; each curve is a
// sub-element node under the first element node of the tree's first category
class TCurveForm : public TDataListForm {
  Q_OBJECT
 public:
  explicit TCurveForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TCurveForm() override;
  QComboBox* cbCurveType;
  TQwEdit* edNPoints;
  QCheckBox* chkLockedLeft;
  QCheckBox* chkLockedRight;
  QWidget* PanelForLockedEnds;
  QTabWidget* pcCurve;
  QWidget* tsPosition;
  QWidget* tsData;  // the data form of the curve's kind
  TPositionForm* PositionForm = nullptr;  // the curve's frame, on tsPosition
  QToolButton* btnAnimate;
  QToolButton* btnCurvature;
  QToolButton* btnSave;
  int32_t fLCurveType = -1;
  QPointer<TInpAnimationWindow> AnimationWindow;  // the curve's 3D window while it is open

  TQWCurve* CurrentCurve() const;
  void SetCurrentData(TBasicElement* E) override;
  // the curve evaluated again (numbers, length, image) after every change
  void SetDataModification(bool Value) override;
  // embeds the data form of kind K; a curve of another kind gets kind K
  void SetCurveType(int32_t K);
  void edNPointsExit();
  // the curves as sub-element nodes (name and icon of the kind), the shown one selected
  void SetNodeChildren() override;
  // the curve's image in a 3D window of its own, opened once
  void btnAnimateClick();
  // the open 3D window gets the curve's image made again and repaints
  void RefreshAnimation();
  // the curvature along the curve's length at its image's point count, in a modal graph window
  void btnCurvatureClick();
  // the curve's image points into a text file the user chooses
  void btnSaveClick();
  // the additions of the 3D window: the points in the curve's frame, its
  // small axes and the locked ends in red
  void DrawCurveMarks();

 private:
  bool fShowing = false;
};

}  // namespace qw
