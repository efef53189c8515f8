#pragma once
// The curve window of an editor: a copy of a contour edited in a plot window
// of its own, taken over when the window is closed with OK.
#include <QString>

class QWidget;

namespace qw {

class TCustomContinuum;
class TQWCustomObject;

// Edits a copy of Curve (points may use Owner's identifiers); true, and Curve
// is the edited copy, when the window is closed with OK
bool EditContinuumInWindow(TCustomContinuum& Curve, TQWCustomObject* Owner, QWidget* Parent, const QString& Title);

}  // namespace qw
