#pragma once
// The CAD model opened for simulation from memory, in one call: what the
// main window's simulation mode needs of the run-time layer. The run-time
// object never owns the model; the model's run-settings block (end time,
// output step, tolerance, initial coordinates and velocities) reaches the run.
#include <string>
#include <vector>

namespace qw {

class TQWCADObject;

// opens the run-time model on Model with the numeric equations and the
// Park method, then takes the model's run settings (a value of 0 keeps the
// present one); false, with the run-time layer's message shown, when the
// model is refused (nothing is left open then). The control file is the
// model folder's "last.icf" unless ControlFile names another.
bool OpenCadSimulation(TQWCADObject& Model, const std::string& ControlFile = std::string());
// a run-time model is open on Model
bool CadSimulationOpen(const TQWCADObject& Model);
// the coordinates and velocities of the first run-time subsystem (empty when none is open)
void CadSimulationState(std::vector<double>& X, std::vector<double>& V);
// frees the run-time model opened by OpenCadSimulation; the model stays its owner's
void FreeCadSimulation();

}  // namespace qw
