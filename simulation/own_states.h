#pragma once
// The states a subsystem integrates besides its coordinates: the states of
// the force laws with a differential equation of their own and those of the
// integrated user variables ("integral(...)"). Each is one auxiliary
// variable of the subsystem, placed right behind the coordinates (laws
// first, then variables): the state is the velocity-level entry, its
// integral the position-level one, and its rate enters as that entry's
// acceleration (a unit mass on the diagonal of the mass matrix).
#include <cstddef>
#include <cstdint>

#include "simulation/run/run_data_fwd.h"
#include "simulation/sim_element.h"

namespace qw {

class TQWVariable;
class TCustomSimSubsystem;
class TSimGeneralSubsystem;
struct TSquareMatrix;

// an integrated user variable bound to its state: the variable's value is
// the state, its expression the rate
class TSimDiff : public TSimBasicElement {
 public:
  TSimDiff(TQWVariable* Variable, TCustomSimSubsystem* Subsystem, int32_t Index);
  // the variable computes from its expression again
  ~TSimDiff() override;

  TQWVariable* Owner = nullptr;
  int32_t CoorSubs = 0;   // the subsystem's number
  int32_t CoorIndex = 0;  // 1-based place of the state in the subsystem's vectors

  // the state now (the predicted one while the run is in its predicted state)
  double VarValue(const TRunData& run) const;
  // the variable's expression: the rate of the state
  double RightHandSide();

 private:
  TCustomSimSubsystem* fSubsystem = nullptr;
};

// places the states of the subsystem's laws (DiffFrcList) and integrated
// variables (DiffVarList, made here from the model's variables) behind its
// Coordinates mechanical coordinates, sets the auxiliary count to their
// number and moves the entries behind them (the cut joints' coordinates)
// in the state vectors by the change; the laws are bound to their entries
void LayOwnStates(TSimGeneralSubsystem& S, int32_t Coordinates);
// the number of own states (laws' and variables')
int32_t OwnStateCount(const TSimGeneralSubsystem& S);
// the rates of the own states of run into b (Size entries, row i at b[i - 1])
void WriteOwnStateRates(TRunData& run, TSimGeneralSubsystem& S, double* b, size_t Size);
// the laws' diagonal terms into an iteration matrix in the numbering of the
// subsystem's tree (rows SizeShift + CoordIndex)
void AddOwnStateJacobian(const TRunData& run, TSimGeneralSubsystem& S, TSquareMatrix& Matrix);

}  // namespace qw
