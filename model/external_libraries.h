#pragma once
// User force-law libraries: shared objects exporting the "EXT_" procedures
// (C calling convention, the status word by address as the last argument).
// An interface loads one library, binds its procedures, reads the model name
// and parameter names it declares, and reads and writes its parameter values.
// Library scalar forces find their interface by file name in the process-wide
// list LoadedForceLibraries.
//
// A library runs its own code when it is loaded, so a library named in a
// model is loaded only from the model folder or from the configured library
// folders (ForceLibraryInterface); a folder given with the name is not used.
// And it is loaded only once a person agreed to that file
// (foundation/library_trust.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/qw_object.h"

namespace qw {

class TForceLibraryInterface;  // model/forces/scalar_force.h

// the procedures of a library; names are written into caller buffers of
// kExtNameBufferSize one-byte characters
extern "C" {
typedef void (*TExtStatusProc)(int32_t* status);
typedef void (*TExtNameProc)(char* name, int32_t* status);
typedef void (*TExtCountProc)(int32_t* count, int32_t* status);
typedef void (*TExtIndexNameProc)(int32_t index, char* name, int32_t* status);
typedef void (*TExtGetValuesProc)(double* values, int32_t* status);
typedef void (*TExtSetValuesProc)(int32_t count, const double* values, int32_t* status);
// procedures bound here for the run-time model, which calls them with their own arguments
typedef void (*TExtProc)(void);
}

constexpr int32_t kExtNameBufferSize = 256;
// parameter counts above this are taken as a broken library
constexpr int32_t kMaxExtParameters = 100000;

class TQWExternalInterface : public TObject {
 public:
  // Create: nothing is loaded
  TQWExternalInterface();
  // Destroy: frees a loaded library
  ~TQWExternalInterface() override;
  TQWExternalInterface(const TQWExternalInterface&) = delete;
  TQWExternalInterface& operator=(const TQWExternalInterface&) = delete;

  int32_t fInputCount = 0;              // as "EXT_GetNumU" reports
  std::string fFileName;                // full name of the loaded library; empty when none
  std::vector<std::string> fParameters;  // parameter names in the library's order
  void* fLibHandle = nullptr;
  int32_t fStatus = 0;                  // status word of the calls; 0 success
  std::string fCaption;                 // the file name without folder
  std::string fModelName;               // as the library reports
  int32_t fNParameters = 0;
  // why the last load failed (not found, not loadable, missing procedures,
  // a broken answer); empty after a success or an Abort on a reported status
  std::string fLastError;

  TExtStatusProc lProc_Initialize = nullptr;
  TExtStatusProc lProc_Terminate = nullptr;
  TExtNameProc lProc_GetModelName = nullptr;
  TExtCountProc lProc_GetNumU = nullptr;
  TExtProc lProc_GetUName = nullptr;
  TExtProc lProc_GetNumY = nullptr;
  TExtProc lProc_GetYName = nullptr;
  TExtProc lProc_GetY = nullptr;
  TExtCountProc lProc_GetNumParameters = nullptr;
  TExtGetValuesProc lProc_GetParameters = nullptr;
  TExtIndexNameProc lProc_GetParameterName = nullptr;
  TExtSetValuesProc lProc_SetParameters = nullptr;
  TExtProc lProc_StepConfirmed = nullptr;
  TExtProc lProc_GetNumStoredVars = nullptr;
  TExtProc lProc_GetStoredVars = nullptr;
  TExtProc lProc_SetStoredVars = nullptr;
  TExtProc lProc_SimulationStarts = nullptr;
  TExtProc lProc_SimulationStops = nullptr;
  // declared for the run-time model; never bound here
  TExtProc lProc_GetNumX = nullptr;
  TExtProc lProc_GetNumDiscX = nullptr;
  TExtProc lProc_GetDiscY = nullptr;
  TExtProc lProc_GetX = nullptr;
  TExtProc lProc_GetDiscX = nullptr;
  TExtProc lProc_GetDX = nullptr;

  // the library as library force laws see it: made by the force-library
  // lookup when first asked for, it goes with this interface
  std::unique_ptr<TForceLibraryInterface> fForceLawView;

  // a new interface that loads the same library file
  std::unique_ptr<TQWExternalInterface> Copy() const;
  // loads an existing file; on success fFileName := FileName
  bool PureLoadLibrary(const std::string& FileName);
  // loads, binds and reads the library; true also when FileName is the
  // library loaded already (it is not initialised again)
  bool LoadQWLibrary(const std::string& FileName);

  // the library's current value of parameter Index (0-based); 0 outside
  double GetParameterValue(int32_t Index);
  // replaces the value of parameter Index and hands all values back
  void SetParameterValue(int32_t Index, double Value);

 private:
  // binds every procedure; false when a required one is missing (named in missing)
  bool BindProcedures(std::vector<std::string>& missing);
  // model name, input count and parameter names; false on Abort or a broken answer
  bool ReadLibraryInfo();
  // one reporting call: fStatus cleared before, a status shown after; false on Abort
  bool CheckStatus(const char* procedure);
  void FreeLibrary();
  void ClearProcedures();
};

using TExternalInterfaceList = TOOList<TQWExternalInterface>;

// The interfaces of the process: made by ForceLibraryInterface, freed by
// FreeLoadedForceLibraries (the model window, when it goes).
extern TExternalInterfaceList LoadedForceLibraries;
void FreeLoadedForceLibraries();

// the first interface whose file name without folder, trimmed and
// upper-cased, equals LibName upper-cased; null when none
TQWExternalInterface* FindExternalInterface(const TExternalInterfaceList& List, const std::string& LibName);

// The folders a library named in a model is loaded from: the model folder,
// then the search paths and the library paths of the input options.
std::vector<std::string> ForceLibraryFolders(const std::string& ModelFolder);
// The file of a library named LibName in the first of Folders that holds it
// (letter case ignored). Only the file name of LibName is used: a folder
// written with it ("/", "\", a drive) is dropped; "", "." and ".." name no
// file. Empty when no folder holds it.
std::string FindForceLibraryFile(const std::string& LibName, const std::vector<std::string>& Folders);
// The loaded interface of the library named LibName, or a new one loaded from
// the folders of ForceLibraryFolders and added to LoadedForceLibraries; null
// (with the reason shown) when it is not found or does not load.
TQWExternalInterface* ForceLibraryInterface(const std::string& LibName, const std::string& ModelFolder);

}  // namespace qw
