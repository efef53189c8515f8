#pragma once
// The step buffers of a run: working space the integrators keep from one
// step to the next, so that a step allocates nothing. Their values carry
// nothing between calls.
#include <cstdint>
#include <memory>
#include <vector>

#include "simulation/profiler.h"

namespace qw {

class TSimGeneralSubsystem;
class TSimSubsystem;

// a buffer of a type the run data does not know (one of the integrators'
// own): made at its first use, freed with the run
class TScratchSlot {
 public:
  // the slot's object; every use of one slot names the same type
  template <class T>
  T& Get() {
    if (!fObject) fObject = TObject(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(fObject.get());
  }

 private:
  using TObject = std::unique_ptr<void, void (*)(void*)>;
  TObject fObject{nullptr, nullptr};
};

// the subsystems cast once while a row of output values is computed (scopes nest)
struct TOutputRowSubsystems {
  int32_t depth = 0;
  std::vector<TSimGeneralSubsystem*> general;
  std::vector<TSimSubsystem*> sim;
};

struct TRunScratch {
  // the output values' subsystems of the row under way
  TOutputRowSubsystems OutputRow;
  // the classical Runge-Kutta method's sums of the coordinates and velocities
  std::vector<double> RungeKuttaX, RungeKuttaV;
  // the rows of a subsystem's mass matrix as a library's equations take them
  std::vector<double*> MassMatrixRows;
  // the joint accelerations of the articulated-body recursion of one subsystem
  std::vector<double> ArticulatedAccelerations;
  // the generalized forces of a library's separate bodies between its mass matrix and its equations
  std::vector<double> SeparateBodyForces;
  // the records an evaluation of the right-hand side hands to its method
  TScratchSlot EvaluationRecords;
  // the states kept between the output times of an interval
  TScratchSlot OutputTimeStates;
  // the run driver's segments of the run-time object's profiler, found by name
  TSegmentMemo MainStepMemo, SingleStepMemo;
};

}  // namespace qw
