#pragma once
// The kinematic functions of expressions while a model runs: distances,
// velocities, accelerations and angles of points and frames on bodies,
// joint coordinates and body inertia, read from the run-time subsystems.
// Every missing or invalid argument gives 0.

namespace qw {

// makes the expression library when it does not exist yet, appends "dstep"
// and "ddstep" (the smooth step's first and second derivative) when it lacks
// them, and binds the run-time routines into its function objects
// ("coordinate" ... "bodyinertia"); a name the library lacks is skipped.
// Call again after the library is remade.
void RegisterKinematicFunctions();

}  // namespace qw
