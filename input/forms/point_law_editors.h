#pragma once
// The editors of the tabulated force laws: the argument and the tie of the
// graph that every table law shares, the law drawn as one curve, and the law
// given as a table of points whose coordinates are expressions.
#include <vector>

#include "input/forms/data_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QToolButton;

namespace qw {

class TBFrcCustomPoints;
class TQwEdit;

// the fields of every table law: argument, compression sign, variable, tie, period
class TBFrcCustomPointForm : public TDataForm {
  Q_OBJECT
 public:
  TBFrcCustomPointForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QGroupBox* rgAbscissaType;  // x, v, t, var
  std::vector<QRadioButton*> rgAbscissaTypeItems;
  QWidget* PanelPositiveType;
  QCheckBox* chkCompressionPositive;
  QWidget* PanelVariable;
  QComboBox* cbVariable;
  QWidget* Panelfor1;
  TQwEdit* edOriginXValue;
  TQwEdit* edOriginYValue;
  QGroupBox* rgAdjustmentType;  // by abscissa, by force
  std::vector<QRadioButton*> rgAdjustmentTypeItems;
  QWidget* PanelPeriodic;
  QCheckBox* chkPeriodic;
  QWidget* PanelData2;  // the derived form's own controls

  void SetCurrentData(TBasicElement* E) override;
  void rgAbscissaTypeClick(int Item);

 protected:
  TBFrcCustomPoints* Law() const;
  void ShowPanels();
  bool fFilling = false;
};

// a law drawn as one curve, times a multiplier
class TBFrcCurveForm : public TBFrcCustomPointForm {
  Q_OBJECT
 public:
  TBFrcCurveForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QLineEdit* ComboEdit1;  // what the curve is, read only
  QToolButton* btnEditCurve;  // the curve in the curve window
  TQwEdit* edMultiplier;
  void SetCurrentData(TBasicElement* E) override;
  void btnEditCurveClick();
};

// a law given by a table of points (x, force), each coordinate an expression
class TBFrcPointsSymbForm : public TBFrcCustomPointForm {
  Q_OBJECT
 public:
  TBFrcPointsSymbForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QTableWidget* StringGrid;  // row number, x, y; row 0 the header
  QWidget* NoDataPanel;
  QToolButton* btnAddPoint;
  QToolButton* btnDeletePoint;
  QToolButton* btnCopyPoint;
  QToolButton* btnVisualize;
  void SetCurrentData(TBasicElement* E) override;
  void ApplyConstSTringGridData(QTableWidget* Grid) override;
  void btnAddPointClick();
  void btnCopyPointClick();
  void btnDeletePointClick();
  // the points drawn as a curve in a modal graph window
  virtual void btnVisualizeClick();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FillGrid();
};

}  // namespace qw
