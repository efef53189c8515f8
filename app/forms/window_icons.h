#pragma once
// The icons of the program's windows, drawn in code.
#include <QIcon>

#include <cstdint>

namespace qw {

enum TWindowIconKind : int32_t {
  wiInputMode,        // the wizard while the model is edited
  wiSimulationMode,   // the wizard while the model is open for simulation
  wiGraphWindow,      // a graph window of the simulation
  wiAnimationWindow,  // an animation window of the simulation
};

// the same icon object for every call of a kind
const QIcon& WindowIcon(TWindowIconKind Kind);

}  // namespace qw
