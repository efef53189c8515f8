#pragma once
// The run-time state kept outside the integrator: the binary initial
// conditions "*.xv", the parameter file (first line "par"), the coordinate
// fixation file ".fix", the checked contact forces ".chc" and the in-memory
// state snapshots. All work on the run-time subsystems 1..count of the
// opened object (SimSubsystems, run_state.h) in order: those of the run
// data handed in.
//
// Stored part A of a state vector is entries 1..(SizeCount - NSimulink),
// stored part B entries SizeCount+1..VarCount: the continuous states of
// linked Simulink libraries are never stored in a file.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simulation/run/run_data_fwd.h"

namespace qw {

class TQWCustomObject;

// codes of the file routines (messages through ShowErrorByCode)
enum : int32_t {
  kStateFileShort = 39,     // the file is shorter than its data, or it could not be read
  kStateFileNoOpen = 40,    // cannot open
  kStateFileCloseIO = 47,   // output error when closing
  kStateFileNoCreate = 48,  // cannot create
  kStateFileHeader = 168,   // the header does not fit the open model
};

// ---- initial conditions "*.xv" ----

// N: the values stored per vector, over all subsystems
int32_t StoredStateCount(const TRunData& run);
// "xv" + N in decimal
std::string InitialConditionsHeader(const TRunData& run);
// writes folder + "/" + fileName; with the dialog ("*.xv") the user may move
// it, cancelling writes nothing and gives 0. 0 written, 48 not created, 47
// output error. The save is atomic: a failed save keeps the old file.
int32_t SaveInitialConditions(const TRunData& run, std::string folder, std::string fileName, bool withDialog);
// reads coordinates and velocities of all subsystems. 0, 40 cannot open,
// 168 header differs (nothing changed), 39 shorter than the data (the
// subsystems before the end are loaded). The header's length prefix must be
// the file's own: a file written for another N is refused even when its
// digits begin with the expected ones.
int32_t ReadInitialConditions(TRunData& run, const std::string& fullPath, const std::string& expectedHeader);
// the expected header of the open model and ReadInitialConditions; with the
// dialog the chosen folder becomes the folder of initial-conditions files;
// reports the code when report is set (168 without the dialog asks whether
// to delete the file). An exception while loading gives 39 (message 460).
int32_t LoadInitialConditions(TRunData& run, std::string folder, std::string fileName, bool withDialog, bool report);
// LoadInitialConditions without dialog on a full path; true for code 0
bool LoadInitialConditionsFrom(TRunData& run, const std::string& fullPath, bool report);

// ---- parameter file ----

// writes "par" and a line per numeric identifier of object and of its
// subsystems' models ("name = value", or "subsystem.name = value"), CR LF
// ends, 15 significant digits when they read back exactly, else 17. 0
// written, 1 not written (message of code 48 when report is set).
int32_t WriteParameterFile(const std::string& fileName, bool report, TQWCustomObject* object);

// a filter entry: a full identifier name and whether it is held with an
// object (an entry without one keeps the name's line from being applied)
using TParameterFilter = std::vector<std::pair<std::string, const void*>>;

// applies a parameter file to the identifiers of object and of its
// subsystems' models. applied gets "name = value text" of every line whose
// identifier exists, unknown the names without one. 0, 40 cannot open, 39
// read error.
int32_t ReadParameterFile(const std::string& fileName, TQWCustomObject* object,
                          std::vector<std::string>* applied = nullptr, std::vector<std::string>* unknown = nullptr,
                          const TParameterFilter* filter = nullptr);

// ---- coordinate fixation ".fix" ----

// one byte per stored part-A coordinate: 1 fixed, 0 otherwise
void SaveFixFile(const TRunData& run, const std::string& fileName);
// applies the file when its size fits the open model: a byte 1 fixes, any
// other frees, except that a dependent Euler parameter (2) stays 2
bool ReadFixFile(TRunData& run, const std::string& fileName);
// the same for one subsystem (1-based number)
bool ReadSubsystemFixFile(TRunData& run, const std::string& fileName, int32_t subsystem);

// ---- snapshots ----

// slot k (1-based) holds the coordinates and velocities of every subsystem,
// whole vectors, in subsystem order; one empty slot at program start
// (the run values' StateSnapshots, run_values.h)
void StoreStateSnapshot(TRunData& run, int32_t slot);
// does nothing for a missing slot or one of another size
void RestoreStateSnapshot(TRunData& run, int32_t slot, bool alsoPredictor);
// back to the one empty slot (tests, program start)
void ResetStateSnapshots(TRunData& run);

// ---- checked contact forces ".chc" ----

// 0 no such file (marks untouched), 1 read, -1 read error (marks emptied)
int32_t ReadCheckedForcesFile(const std::string& fileName, std::vector<int32_t>& marks);
// writes the low byte of every mark to fileName; 1 written, 0 failed (error
// box 461 with the path)
int32_t WriteCheckedForcesFile(const std::string& fileName, const std::vector<int32_t>& marks);
// asks for the file in the current object's folder with filter; 1 written, 0
// cancelled or failed
int32_t SaveCheckedForcesFile(const std::vector<int32_t>& marks, const std::string& filter);

// ---- a full configuration ----

// installs the run-time layer's service that writes the control file, the
// parameter file and the initial conditions under one base name
void InstallRunFileServices();

}  // namespace qw
