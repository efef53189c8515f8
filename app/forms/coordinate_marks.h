#pragma once
// The marks of the coordinate grids (16 x 16 images drawn in the fix and
// step columns) and the kinds of a joint's coordinates in them.
#include <QIcon>
#include <QString>

#include <cstdint>
#include <vector>

class QBoxLayout;
class QDoubleSpinBox;
class QTableWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace qw {

enum TCoordinateMark : int32_t {
  cmStep = 0,      // the row is stepped by the plus and minus buttons
  cmFixed = 1,     // fixed by the user
  cmNotFixable = 2 // fixed by the model, or no coordinate
};

// the same icon object for every call of a kind
const QIcon& CoordinateMark(TCoordinateMark Kind);

class TJoint;

// the kinds of the first count coordinates of a general joint in their order
// (reversed for a reversed joint): 0 a translation, 1 a rotation; 0 for the
// rest and for a joint without general data
std::vector<int32_t> GeneralCoordinateKinds(TJoint& joint, int32_t count);

// the parts both coordinate windows build alike
// the window's one panel (Name, filling the window) and the panel's column
QVBoxLayout* MakeCoordinatePanel(QWidget* Window, const char* Name, QWidget*& Panel);
// a button of the window's tool bar
QToolButton* CoordinateToolButton(QToolBar* Bar, const char* Name, const QString& Text);
// the step boxes of translations (ceDX) and turns (ceDA) on Row, both 0.1
void AddCoordinateStepBoxes(QWidget* Parent, QBoxLayout* Row, QDoubleSpinBox*& DX, QDoubleSpinBox*& DA);
// the grid's title row of Columns cells (shown only) with the columns' widths
void MakeCoordinateTitleRow(QTableWidget* Grid, const int* Widths, int Columns);
// a step box shows Value without its change signal; Field keeps it
void SetCoordinateStep(QDoubleSpinBox* Box, double& Field, double Value);

}  // namespace qw
