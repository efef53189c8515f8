#pragma once
// The phases of one generation as the driver runs them for each method (0
// direct, 1 separate bodies, 2 composite bodies, 3 recursive): the symbols of
// the model, the kinematics of every body, the forces and, where the method
// forms them, the mass matrix and the generalised forces.
#include <cstdint>

#include "generator/body_kinematics.h"
#include "generator/composite_kinematics.h"
#include "generator/force_derivation.h"
#include "generator/generator_data.h"
#include "generator/mass_matrix.h"
#include "generator/polyglot.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/mbs_object.h"

namespace qw::genfix {

// a fresh generation of the model by the method: globals reset, symbols set up
inline void StartGeneration(TQWMBSObject& model, int32_t method) {
  ResetGeneratorGlobals();
  SetPackingConstants(8);
  InitSubexpressions();
  PolyEnabled = true;
  GenerationLanguage = 0;
  GenerationMethodCode = method;
  SetUpSymbols(model);
}

// the body sweep in index order or, childrenFirst, from the last body down
// (every parent is derived first all the same)
inline void SweepBodies(void (*step)(int32_t), bool childrenFirst) {
  if (childrenFirst) {
    for (int32_t b = BodyCount; b >= 1; --b) step(b);
  } else {
    for (int32_t b = 1; b <= BodyCount; ++b) step(b);
  }
}

// kinematics, forces and equations of the started generation; kinematicsOnly
// stops after the kinematics (for methods 2 and 3 with their accelerations)
inline void DeriveEquations(TQWMBSObject& model, int32_t method, bool kinematicsOnly = false,
                            bool childrenFirst = false) {
  StartBodyKinematics(model);
  switch (method) {
    case 0:
      SweepBodies(DeriveBodyKinematics, childrenFirst);
      if (kinematicsOnly) return;
      ProjectForces();
      break;
    case 1:
      SweepBodies(DeriveBodyKinematicsSeparate, childrenFirst);
      if (kinematicsOnly) return;
      ProjectForces();
      return;
    case 2:
      SweepBodies(DeriveCompositeKinematics, childrenFirst);
      ClearBodyDoneMarks();
      for (int32_t b = 1; b <= BodyCount; ++b) CompositeAccelerations(b);
      if (kinematicsOnly) return;
      ProjectForces();
      CompositeForces();
      ClearBodyDoneMarks();
      CompositeInertiaSetup();
      for (int32_t b = 1; b <= BodyCount; ++b) CompositeInertiaSums(b);
      CompositeMassMatrix();
      break;
    default:
      SweepBodies(DeriveRecursiveKinematics, childrenFirst);
      ClearBodyDoneMarks();
      for (int32_t b = 1; b <= BodyCount; ++b) RecursiveAccelerations(b);
      return;
  }
  OptimizeMassMatrix();
  SetDependentParameterDiagonals();
}

// the entries of the subexpression list
inline int CountSubexpressionEntries() {
  int n = 0;
  for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next) ++n;
  return n;
}

}  // namespace qw::genfix
