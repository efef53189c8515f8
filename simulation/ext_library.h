#pragma once
// External libraries coupled to a model at run time: shared objects with a
// fixed set of C procedures. A coupling loads its library from the path it
// is given (never searched for), binds the procedures of the library's style
// and exchanges inputs and outputs with it; a model library also has states
// that the program's integrator integrates with the mechanical coordinates,
// named parameters and opaque stored variables. The list of couplings is
// program-wide and reads and writes its settings as a text of blocks.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simulation/identifier_list_data.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TIdentifier;
class TQWMBSObject;
class TSimGeneralSubsystem;

enum TQWExtLibraryStyle : int32_t { lsNone = 0, lsSimulink = 1, lsExtLibrary = 2, lsTarnwick = 3 };

// the C procedures of a library
using TCoStatusProc = void (*)(int32_t* status);
using TCoNameProcU = void (*)(char16_t* name, int32_t* status);
using TCoNameProc = void (*)(char* name, int32_t* status);
using TCoCountProc = void (*)(int32_t* count, int32_t* status);
using TCoIndexNameProcU = void (*)(int32_t index, char16_t* name, int32_t* status);
using TCoIndexNameProc = void (*)(int32_t index, char* name, int32_t* status);
using TCoOutputsProc = void (*)(double t, double* U, double* X, double* Y, int32_t* status);
using TCoValuesProc = void (*)(double* values, int32_t* status);
using TCoSetValuesProc = void (*)(int32_t count, double* values, int32_t* status);
using TCoVoidProc = void (*)();

class TCustomExtLibraryInterfaceList;

class TCustomExtLibraryInterface {
 public:
  TCustomExtLibraryInterface();
  virtual ~TCustomExtLibraryInterface();
  TCustomExtLibraryInterface(const TCustomExtLibraryInterface&) = delete;
  TCustomExtLibraryInterface& operator=(const TCustomExtLibraryInterface&) = delete;

  void* lProc_LoadModelU = nullptr;  // bound, never called
  TCoStatusProc lProc_Initialize = nullptr;
  TCoStatusProc lProc_Terminate = nullptr;
  TCoNameProc lProc_GetModelName = nullptr;
  TCoNameProcU lProc_GetModelNameU = nullptr;
  TCoCountProc lProc_GetNumU = nullptr;
  TCoIndexNameProc lProc_GetUName = nullptr;
  TCoIndexNameProcU lProc_GetUNameU = nullptr;
  TCoCountProc lProc_GetNumY = nullptr;
  TCoIndexNameProc lProc_GetYName = nullptr;
  TCoIndexNameProcU lProc_GetYNameU = nullptr;
  TCoCountProc lProc_GetNumX = nullptr;
  TCoOutputsProc lProc_GetY = nullptr;
  TCoOutputsProc lProc_GetDX = nullptr;
  TCoCountProc lProc_GetNumParameters = nullptr;
  TCoValuesProc lProc_GetParameters = nullptr;
  TCoIndexNameProc lProc_GetParameterName = nullptr;
  TCoIndexNameProcU lProc_GetParameterNameU = nullptr;
  TCoSetValuesProc lProc_SetParameters = nullptr;
  TCoVoidProc lProc_StepConfirmed = nullptr;
  TCoCountProc lProc_GetNumStoredVars = nullptr;
  TCoValuesProc lProc_GetStoredVars = nullptr;
  TCoSetValuesProc lProc_SetStoredVars = nullptr;

  bool fActive = true;
  bool fChanged = false;
  std::string fCaption;
  std::string fFileName;
  void* fLibHandle = nullptr;
  TQWExtLibraryStyle fLibraryStyle = lsNone;
  int32_t fStatus = 0;
  std::vector<std::string> fInputNames, fOutputNames;
  std::vector<double> fInputArray, fOutputArray, fOutputArrayWhenTurnedOff;
  std::vector<double> fInputMultipliers, fOutputMultipliers;
  int32_t fInputCount = 0, fOutputCount = 0;
  int32_t fNumStoredVars = 0;
  std::vector<double> fStoredVars;
  TCustomExtLibraryInterfaceList* fOwner = nullptr;
  std::string fModelName;
  bool fResourcesReleased = false;
  int32_t fErrorHandlingExportedFunctionFoundCount = 0;
  std::string fErrorHandlingExportedFunctionNotFoundNames;

  // the change notification: stores the flag (a coupling of a list tells the list)
  virtual void Changed(bool Value);
  virtual void FreeResources();

  bool Active() const { return fLibHandle != nullptr && fActive; }
  void SetActive(bool Value);
  void SetCaption(const std::string& Value);
  // loads the file as a library (message 1756 when it does not exist) once a
  // person agreed to that file (foundation/library_trust.h); an already
  // loaded library is not freed first
  bool LoadExtLibrary(const std::string& FileName);
  // binds the procedures of the "EXT_" styles; false when a required one is missing
  bool ResolveExtLibraryProcedures();
  // binds the procedures of the "SIM_" style (a model library with states)
  bool ResolveSimulinkProcedures();
  std::string GetInputName(int32_t Index) const;
  std::string GetOutputName(int32_t Index) const;
  // kind 0 an input, 1 an output; 0 outside the ranges
  double GetVariableValue(int32_t Kind, int32_t Index) const;
  // a library procedure that threw, and one that set a non-zero status
  void OnException(const std::string& Procedure);
  void OnNonZeroStatus(const std::string& Procedure, int32_t Status);
  // the prefix of the style's procedure names in messages
  std::string Prefix() const;
  // gives the library back to the loader
  void FreeLibrary();

 protected:
  // one procedure by its exported name; a missing required one is collected
  void* Bind(const char* Name, bool Required, bool& Result);
};

class TCustomExtLibraryInterfaceList {
 public:
  TCustomExtLibraryInterfaceList() = default;
  virtual ~TCustomExtLibraryInterfaceList();
  virtual bool ReadFromFile(const std::string&) { return false; }
  virtual bool SaveToFile(const std::string&) { return false; }

  std::function<void(TCustomExtLibraryInterfaceList&)> fOnChange, fOnShowWizardVariables, fOnChangeEquationSet;
  bool fChanged = false;
  std::vector<std::unique_ptr<TCustomExtLibraryInterface>> fInterfaces;

  int32_t GetCount() const { return static_cast<int32_t>(fInterfaces.size()); }
  TCustomExtLibraryInterface* GetInterface(int32_t Index) const;
  TCustomExtLibraryInterface* GetInterfaceByCaption(const std::string& Caption) const;
  int32_t GetInterfaceIndexByCaption(const std::string& Caption) const;
  double GetVariableValue(const std::string& Caption, int32_t Kind, int32_t Index) const;
  bool HasActiveInterfaces() const;
  void SetChanged(bool Value);
};

// a model library: inputs from output variables of the model, outputs into
// its identifiers, states integrated by the program
class TExtLibraryInterface : public TCustomExtLibraryInterface {
 public:
  TExtLibraryInterface();
  ~TExtLibraryInterface() override;

  int32_t fStateVarCount = 0;
  int32_t fStateVarCountDisc = 0;
  std::vector<std::string> fSimulinkParameters;
  // per input: the value of the model's variable that feeds it (empty: not connected),
  // and the descriptor's block as read (written back when saving)
  std::vector<std::function<double()>> fVariables;
  std::vector<std::vector<std::pair<std::string, std::string>>> fVariableBlocks;
  std::vector<std::vector<std::string>> fOutputParameters;
  std::vector<TIdentifier*> fOutputIdentifiers;  // resolved, in output order
  std::vector<int32_t> fOutputIdentifierOutput;  // the output of each resolved identifier
  // what depends on the output identifiers, refreshed after every assignment
  TIdentifierListData fOutputRefresh;
  std::vector<bool> fOutputActive;
  std::vector<double> fX, fDX;
  std::vector<int32_t> fCoordIndices;
  std::string fLoadModelName;
  int32_t fLoadInputCount = 0, fLoadOutputCount = 0, fLoadStateVarCount = 0, fLoadStateVarCountDisc = 0;
  bool fIdentIndicesAlreadyGot = false;
  int32_t fNSimulinkParameters = 0;
  std::vector<std::string> fSimulinkParametersAssignedWith;
  std::vector<bool> fSimulinkParameterUseValues;
  std::vector<double> fSimulinkParameterValues;
  // a run initialised the library and has not terminated it yet
  bool fRunInitialized = false;
  // the library file as the settings wrote it (written back so; empty: fFileName)
  std::string fWrittenFileName;

  void Changed(bool Value) override;
  void FreeResources() override;
  // a copy of another coupling: the same library loaded again from its file
  // (initialised and described), the settings copied, the states zeroed
  void Assign(const TExtLibraryInterface& Source);
  int32_t StateCount() const { return fStateVarCount + fStateVarCountDisc; }

  // loads, initialises and describes the library
  bool LoadQWLibrary(const std::string& FileName);
  // a run's start: outputs resolved, the library initialised (a run that
  // was not stopped terminated first) and its stored variables read
  void StartIntegration(TRunData& run, TQWMBSObject* model);
  void Calculate(double t);
  void StepConfirmed();
  // a run's end: the library that the run initialised is terminated, once
  void StopIntegration();
  void SetSimulinkParameters();
  void LoadSimulinkParameterValues();
  // the lines of the coupling's parameter window, one a parameter: its
  // value, or the identifier it takes with that identifier's value now;
  // a single line saying so when the library has no parameters
  std::vector<std::string> ParameterItems();
  void GetStateVariables();
  void AssignOutputs();
  // the identifiers of output i from a text of names separated by commas;
  // names that are not identifiers of the model are reported and dropped
  void SetOutputParameters(int32_t Output, const std::string& Text, TQWMBSObject* model);
  std::string GetOutputParameters(int32_t Output) const;
  void Save(std::vector<std::string>& Lines) const;
  std::string GetStandardVariableName(int32_t Kind, int32_t Index) const;
  std::string GetStandardVariableComment(int32_t Kind, int32_t Index) const;

 private:
  // guarded calls: an exception and a non-zero status are reported
  template <class F>
  void Guarded(const char* Procedure, F&& call);
  bool ReadDescription();
};

class TExtLibraryInterfaceList : public TCustomExtLibraryInterfaceList {
 public:
  TExtLibraryInterfaceList();
  ~TExtLibraryInterfaceList() override;

  // the external states inside the run's state vector (the integrator's
  // velocity-level entries of the first subsystem), supplied by the run
  double* fFirstCoordPointer = nullptr;
  std::vector<double> fGlobalDX;
  bool fIntegrationMode = false;
  double ft1 = 0.0, ft2 = 0.0;
  // the model whose identifiers the outputs write and whose names the parameters read
  TQWMBSObject* Model = nullptr;
  // the settings file the list was read from: written back at the closing
  // when the couplings were changed since (empty: none)
  std::string SettingsFile;
  // why the last SaveToFile failed (empty: it did not)
  std::string SaveError;

  TExtLibraryInterface* NewInterface(const std::string& Caption);
  TExtLibraryInterface* Coupling(int32_t Index) const;
  void Add(std::unique_ptr<TExtLibraryInterface> Interface);
  void Remove(TExtLibraryInterface* Interface);
  void Clear();
  // the couplings of another list copied in place of this list's; the list
  // is then unchanged and its equation set handed on
  void Assign(const TExtLibraryInterfaceList& Source);
  int32_t GetCoordShift(const TExtLibraryInterface* Interface) const;
  int32_t StateCount() const;
  void StartIntegration(TRunData& run);
  void Calculate(double t);
  void StepConfirmed();
  void StopIntegration();
  void SetSimulinkParameters();
  bool ReadFromFile(const std::string& FileName) override;
  bool SaveToFile(const std::string& FileName) override;
  void SetIntegrationMode(bool Value) { fIntegrationMode = Value; }
  // after reading: the derivative array sized, the equation-set event fired
  void AfterChange();
};

// the program's list of external libraries (in line: the end of every step asks for it)
inline TExtLibraryInterfaceList& ExtLibraryList() {
  static TExtLibraryInterfaceList list;
  return list;
}

// the settings file of a model folder's external libraries
inline constexpr const char* kExtLibrarySettingsFile = "input.cosim";

// a model opened for simulation takes the external libraries its folder
// names: read, loaded and checked (false, with the message shown, when one
// cannot be used: the run must not start), their states placed behind the
// first subsystem's own states
bool OpenExtLibraries(TRunData& run, const std::string& folder, TQWMBSObject* model);
// the list's equation set handed to the first subsystem of the run: room for
// the list's states behind its own (sized again only when the count changed;
// the entries before them keep their values)
void ChangeExtEquationSet(TRunData& run);
// the libraries let go when the model closes; their settings, when changed
// since the opening (a parameter's tick, say), are written back to the
// folder's file first (a failure is said)
void CloseExtLibraries(TRunData& run);
// the place of the first external state among the first subsystem's entries (1-based)
int32_t ExtStateFirstIndex(const TSimGeneralSubsystem& S);
// one evaluation, before the forces: the libraries compute from the run's
// predicted state and write their outputs into the model's identifiers
void ComputeExtLibraries(TRunData& run, TSimGeneralSubsystem& S);
// the states' rates of the last evaluation into the velocity-level rows of b
void WriteExtLibraryRates(const TSimGeneralSubsystem& S, double* b, size_t Size);

}  // namespace qw
