#pragma once
// The modal graph windows of the vector force editor (its expressions over
// time and the columns of its file), given to the input forms.

namespace qw {

// fills the input forms' hook; the window is a dialog of static curves
void InstallVectorForceGraphs();

}  // namespace qw
