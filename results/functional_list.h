#pragma once
// Functionals: named computations that turn a sampled curve into one number
// (RMS and the like). They are the exported procedures of plug-in libraries
// loaded from the program's plug-in folder; every procedure is called with
// the C calling convention as
//   void f(const double* X, const double* Y, int32_t N, double* Result, uint8_t* Status)
// One global list lives for the whole process and keeps its libraries loaded.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/open_arrays.h"

namespace qw {

inline constexpr int32_t kMsgFunctionalExists = 66;
inline constexpr int32_t kMsgNotAFunctionalLibrary = 5205;

using TFunctionalProc = void (*)(const double* X, const double* Y, int32_t N, double* Result, uint8_t* Status);

class TFunctionalList {
 public:
  TFunctionalList();
  ~TFunctionalList();
  TFunctionalList(const TFunctionalList&) = delete;
  TFunctionalList& operator=(const TFunctionalList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(List.size()); }
  // appends a functional; -1 (and said) when one of that name exists
  int32_t Add(const std::string& aName, const std::string& aDLLName, void* aProc);
  // first functional of that name, ignoring case; -1 when none
  int32_t FindByName(const std::string& Name) const;
  // loads one library: every procedure it exports is a functional
  void LoadFunctionalsFromDll(const std::string& DLLName);
  // loads every shared library of the folder, in name order
  void LoadFunctionalsFromDir(const std::string& Dir);
  const std::string& Name(int32_t i) const { return List[static_cast<size_t>(i)].Name; }
  const std::string& Library(int32_t i) const { return List[static_cast<size_t>(i)].Library; }
  void* Procedure(int32_t i) const { return List[static_cast<size_t>(i)].Proc; }

 private:
  struct TFunctional {
    std::string Name;
    void* Proc = nullptr;
    std::string Library;
  };
  std::vector<TFunctional> List;
  std::vector<void*> Handles;  // loaded libraries, in load order
};

// the names of the defined functions a shared library exports; false when
// the file is no shared library of this machine
bool ListDllExports(const std::string& FileName, std::vector<std::string>& Names);

// the process's functional list (empty until the plug-ins are loaded)
TFunctionalList& GlobalFunctionalList();
// the program's plug-in folder: "plugins" beside the program file
std::string FunctionalPluginFolder();
// loads the plug-ins of the program's plug-in folder into the global list once
void LoadProgramFunctionals();
// the names of the global list, in order
void FunctionalNames(std::vector<std::string>& Lines);
// calls a functional of the global list; Init when the name or the data do not fit
double ComputeFunctional(const std::string& Name, const TSingleArray& X, const TSingleArray& Y, double Init,
                         uint8_t* Status);
// the task libraries' service: the functional of the first N points; result 0 and status 0 when it does not fit
void GetFunctional(const std::string& Name, const float* X, const float* Y, int32_t N, double* Result,
                   int32_t* StatusOut);
// installs the run-time service through which task libraries reach functionals
void InstallFunctionalService();

}  // namespace qw
