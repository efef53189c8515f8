#pragma once
// The equations of motion as polynomials: the mass matrix M (entries on and
// above the diagonal) and the generalised forces Q, for the direct method
// (each body's share added after its kinematics) and for the method of
// composite bodies (sums over subtrees after the composite-body kinematics).
// Q_j is the inertia loads projected on coordinate j less the projected
// applied loads and joint forces; the body accelerations in it carry the
// generalised-acceleration symbols where the method puts them there.
#include <cstdint>
#include <vector>

#include "generator/generator_data.h"

namespace qw {

// M[k][j] for 1 <= k <= j <= CoordinateCount (the others stay nil)
extern std::vector<std::vector<ReihePtr>> MassMatrix;

// the mass matrix of a generation, empty
void StartMassMatrix();
void FreeMassMatrix();
// every formed entry through the subexpression extraction (after the sweep)
void OptimizeMassMatrix();
// the generation's last step for methods 0, 2 and 3: the dependent Euler
// parameter (the last coordinate) of every fictitious tree joint has 1 on
// the diagonal, for the equation its rate takes
void SetDependentParameterDiagonals();

// the direct method's share of body b: acceleration a (global), angular
// acceleration eps and angular velocity om (body axes), orientation Ai0, and
// per coordinate (index 1..CoordinateCount, null where the body does not
// depend on it) the partial velocity B (global) and angular partial D (body
// axes); fills the body's _hdMatr
void AddBodyInertia(int32_t b, const Coordin_& a, const Coordin_& eps, const Coordin_& om, const TransMatr& Ai0,
                    const std::vector<const Coordin_*>& B, const std::vector<const Coordin_*>& D);

// the method of composite bodies, after its kinematics: the accelerations of
// body b from its parent's (bodies 1..N), the generalised forces from the
// subtree wrenches, then (done marks cleared by the caller) the inertia of
// every body about the global origin, the subtree sums and the mass matrix
void CompositeAccelerations(int32_t b);
void CompositeForces();
void CompositeInertiaSetup();
void CompositeInertiaSums(int32_t b);
void CompositeMassMatrix();

// frees every array and record of a generation (the symbol tables included)
void ReleaseGenerationData();

}  // namespace qw
