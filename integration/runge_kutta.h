#pragma once
// The classical fourth-order Runge-Kutta method with a fixed step, on the
// first tree of subsystems.
namespace qw {

// integrates the first tree from T0 to T1 in steps of H (the last step takes
// the remainder; one of 1e-10 or less is skipped); CurrentTime ends at T1, or
// at the stage time where a right-hand side set SimStatus
void RungeKutta4Integrate(double T0, double T1, double H);

}  // namespace qw
