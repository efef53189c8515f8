// The generate form's run.
#include "generator/generate_run.h"

#include <cctype>
#include <string>

#include "foundation/messages.h"
#include "generator/compile_driver.h"
#include "generator/generation_driver.h"
#include "generator/generator_data.h"
#include "generator/services.h"
#include "model/input_options.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "modeltext/error_code_messages.h"

namespace qw {

// Generates the equations of a model and of its external subsystem models, saves the model and
// compiles its task library. Before each generation the task name, folder and method are put into
// the shared SyntParam, and the generator receives a copy of it. The subsystems are visited in two
// passes: the first marks those to regenerate and sets their method, the second generates them, so
// the order must be kept. Form items and method codes are numbered differently, hence the two
// mappings between them.
int32_t MethodOfFormItem(int32_t item) {
  switch (item) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    default: return -1;
  }
}

// Undoes MethodOfFormItem for -1 to 2: method 1 is item 3 and method 2 is item 2. As an argument
// -1 means automatic, as a result it means no item.
int32_t FormItemOfMethod(int32_t method) {
  switch (method) {
    case -1: return 0;
    case 0: return 1;
    case 1: return 3;
    case 2: return 2;
    default: return -1;
  }
}

namespace {

// "/usr/bin/G++" gives "g++". The cast to unsigned char is needed because std::tolower is
// undefined for negative char values.
std::string LowerFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// the external subsystem models of the model's subsystem elements, in element order
template <class F>
void ForExternalSubsystems(TQWMBSObject& model, F f) {
  // The count is read once, so f must not add or remove subsystem elements. The subsystem type is
  // not filtered here; the callbacks test it themselves.
  const int32_t n = model.ElementCount(etSubsystem, false, false);
  for (int32_t i = 0; i < n; ++i) {
    auto* element = dynamic_cast<TSubsystem*>(model.GetElement(i, etSubsystem, false));
    if (!element) continue;
    if (TMBSSubsystem* s = element->GetMBSModel()) f(*element, *s);
  }
}

}  // namespace

// The start of the file name decides first, so "g++-12" is accepted and "gcc" is not; after that
// FindCompiler must find the path. Languages other than -1, 0 and 1 are not checked and give true.
bool TaskCompilerFound(const TQWMBSObject& model) {
  const TInputOptions* o = InputOptions.get();
  const int32_t language = model.EquationLanguage;
  if (language == -1 || language == 0) {
    const std::string path = o ? o->DCCPath : std::string(kDefaultPascalCompiler);
    return StartsWith(LowerFileName(path), "fpc") && !FindCompiler(path).empty();
  }
  if (language == 1) {
    const std::string path = o ? o->VisualCLPath : std::string(kDefaultCCompiler);
    const std::string name = LowerFileName(path);
    return (StartsWith(name, "g++") || StartsWith(name, "c++") || StartsWith(name, "clang++")) &&
           !FindCompiler(path).empty();
  }
  return true;
}

bool GenerateAndCompileModel(TQWMBSObject& M, std::vector<std::string>& log, bool autoDetect, bool compile, bool all,
                             const TGenerateRunHooks& hooks) {
  // the name is the task folder's: a name that is no plain folder name writes nothing
  if (!IsValidModelName(M.GetName())) {
    AppMessageDlg(FormatOneString(GetResText(386), M.GetName()), mtError, mbOK);
    return false;
  }
  // 1., 9. the task name and folder of the generation come back, whatever happens
  struct TKept {
    // Only the name and folder are put back; the method and language keep what the run last set.
    std::string task = SyntParam.SyntTaskName, folder = SyntParam.SyntUserPath;
    ~TKept() {
      SyntParam.SyntTaskName = task;
      SyntParam.SyntUserPath = folder;
    }
  } kept;
  auto process = [&] {
    if (hooks.ProcessEvents) hooks.ProcessEvents();
  };
  SyntParam.SyntTaskName = M.GetName();
  SyntParam.SyntUserPath = M.fPath;
  // 2.
  log.push_back(GetResText(655) + ": " + M.fPath + "-->" + M.GetName());
  // 3.
  if (autoDetect) {
    M.fEquationGenerationMethod = M.SuggestGenerationMethod();
    SyntParam.SyntGenerationMethod = M.fEquationGenerationMethod;
  } else {
    M.fEquationGenerationMethod = SyntParam.SyntGenerationMethod;
  }
  // 4.
  const TSyntParam param = SyntParam;
  // GenerateEquations resets the generator's globals and then refills SyntParam from its argument,
  // so it must get a copy and not SyntParam itself.
  bool ok = GenerateEquations(param, M, log);
  M.EquationLanguage = static_cast<int32_t>(SyntParam.SyntLanguage);
  process();
  // 5. the external subsystems to regenerate
  ForExternalSubsystems(M, [&](TSubsystem& element, TMBSSubsystem& S) {
    const bool linear = S.EquationType == etLinear;
    // Linear external subsystems are always taken, other external ones only with all. A subsystem
    // with method 1 is taken whatever its type.
    if (!((element.GetSubsType() == ssMBSExternal && (all || linear)) || S.fEquationGenerationMethod == 1)) return;
    S.fEquationsOK = false;
    if (linear) {
      log.push_back(FormatOneString(GetResText(656), S.ParentName));
      // Must come before the generation, which truncates small orders for a linear model.
      S.EquationType = etNonlinear;
    }
    // SyntParam still holds the main model's method here; the next pass overwrites it with each
    // subsystem's own.
    S.fEquationGenerationMethod = autoDetect ? S.SuggestGenerationMethod() : SyntParam.SyntGenerationMethod;
    S.EquationLanguage = static_cast<int32_t>(SyntParam.SyntLanguage);
  });
  // 6. each external subsystem without up-to-date equations, once per folder
  ForExternalSubsystems(M, [&](TSubsystem& element, TMBSSubsystem& S) {
    if (element.GetSubsType() != ssMBSExternal || S.EquationsUpToDate()) return;
    log.push_back(GetResText(655) + ": " + S.GetExternalPath() + "-->" + S.ParentName);
    process();
    SyntParam.SyntTaskName = S.ParentName;
    SyntParam.SyntUserPath = S.GetExternalPath();
    // The subsystem is generated and saved without its owner. The guard reattaches it when the
    // callback ends, after SaveToParent, or when an exception passes.
    TQWCustomObject* owner = S.GetElOwner();
    S.SetElOwner(nullptr);
    struct TReattach {
      TMBSSubsystem& s;
      TQWCustomObject* owner;
      ~TReattach() { s.SetElOwner(owner); }
    } reattach{S, owner};
    SyntParam.SyntGenerationMethod = S.fEquationGenerationMethod;
    const TSyntParam sub = SyntParam;
    S.fEquationsOK = GenerateEquations(sub, S, log);
    S.EquationLanguage = static_cast<int32_t>(SyntParam.SyntLanguage);
    // One failed subsystem makes the whole run fail, but the remaining ones are still generated.
    if (!S.EquationsUpToDate()) ok = false;
    S.SaveToParent();
    // 7. the other elements of the same folder share the result
    ForExternalSubsystems(M, [&](TSubsystem& other, TMBSSubsystem& O) {
      if (&O != &S && other.GetSubsType() == ssMBSExternal && O.ParentName == S.ParentName)
        O.fEquationsOK = S.EquationsUpToDate();
    });
  });
  // 7.
  M.JacobianMatricies = false;
  // Set before saving, so the saved model carries the result, failures of subsystems included.
  M.fEquationsOK = ok;
  // saved as the program saves it: the run settings and initial state stay
  if (const auto& save = generator::Services().SaveModelFolder)
    save(M);
  else
    M.SaveToFile(M.GetModelFolder());
  // 8.
  if (!ok) {
    ShowErrorByCode(214, M.GetName(), 1);
  } else if (compile && (hooks.CompilerFound ? hooks.CompilerFound(M) : TaskCompilerFound(M))) {
    CompileTaskDll(M, static_cast<int32_t>(SyntParam.SyntLanguage), &log);
  } else {
    // Reached when the equations are good but compiling was not asked for or no compiler was
    // found.
    ShowErrorByCode(213, M.GetName(), 2);
  }
  // The outcome of the compilation does not enter the result.
  return ok;
}

}  // namespace qw
