#pragma once
// The inputs of the external libraries as output variables of the model
// opened for simulation: the run-time layer hands over the statements of an
// input's "grvar" block and gets the variable's value back.
namespace qw {

// installs the run-time layer's ExtLibraryInputVariable service
void InstallExtLibraryInputs();

}  // namespace qw
