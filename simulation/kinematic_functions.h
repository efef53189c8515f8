#pragma once
// The kinematic functions of expressions while a model runs: distances,
// velocities, accelerations and angles of points and frames on bodies,
// joint coordinates and body inertia, read from the run-time subsystems.
// Every missing or invalid argument gives 0.

namespace qw {

// binds the run-time routines into the function objects of the expression
// library ("coordinate" ... "bodyinertia"); a name the library lacks is
// skipped. Call after the library is made (and again after it is remade).
void RegisterKinematicFunctions();

}  // namespace qw
