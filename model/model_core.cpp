/*
 * Holds the process-wide state of the model core and connects the lower libraries to the model
 * classes. InitModelCore resets that state, makes the two shared bodies and installs callbacks
 * through which expression code reaches elements, variables and body inertia by name. Apart from
 * single bodies, element lookups by name end in one search that ignores letter case and returns
 * both the element and its index. Force libraries are handed out through a small adapter that the
 * library itself owns. DoneModelCore undoes the start-up and, for the program kind with a main
 * window, stores the input options first.
 */
#include "model/model_core.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "foundation/contours/contour.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "model/external_libraries.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/sfrc_data.h"
#include "model/services.h"
#include "model/variables.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/interpreter.h"
#include "model/formula_lists.h"
#include "model/ide_discovery.h"
#include "model/input_options.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/read_util.h"
#include "modeltext/services.h"

namespace qw {

std::unique_ptr<TBody> BaseBody;
std::unique_ptr<TBody> ExternalBody;
std::vector<TQWCustomObject*> OpenModelList;
std::vector<TMainForm*> OpenModelFormList;
std::array<std::vector<std::string>, 3> ComponentLibraryLists;
int32_t ZSurfaceCellCount = 0;
int32_t ProgramKind = 0;
bool ModelReading = false;
TPdfReaders PdfReaders;

namespace model_core {
int32_t PascalIDECount = 0, CBuilderCount = 0, VisualCCount = 0;
}

namespace {
// the first executable of one of the names in the folders of the search path
std::string FindProgram(const std::string& searchPath, std::initializer_list<const char*> names) {
  namespace fs = std::filesystem;
  // The condition is <= so that the last folder, which has no colon after it, is still reached.
  // For "/usr/bin:/opt" the folders start at 0 and 9; then start becomes 14, past the length 13,
  // and the loop ends. Empty entries are skipped.
  size_t start = 0;
  while (start <= searchPath.size()) {
    size_t end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    const std::string folder = searchPath.substr(start, end - start);
    if (!folder.empty()) {
      for (const char* name : names) {
        // The error_code overloads turn a missing or unreadable path into a failed test instead of
        // an exception, so the search goes on.
        std::error_code ec;
        const fs::path p = fs::path(folder) / name;
        const auto perms = fs::status(p, ec).permissions();
        if (fs::is_regular_file(p, ec) && (perms & fs::perms::owner_exec) != fs::perms::none) return p.string();
      }
    }
    start = end + 1;
  }
  return "";
}
// the element of a kind whose full name in the model equals name, letter
// case ignored (compiled formulas hand names over in lower case)
int32_t FindByNameNoCase(TQWMBSObject& model, TElementType kind, const std::string& name, TBasicElement*& found,
                         bool orientedOnly = false) {
  const std::string wanted = LowerCase(Trim(name));
  const int32_t n = model.ElementCount(kind, false, true);
  // Counts only the elements that pass the filters, so it can lag behind i. With orientedOnly and
  // the points P, O1, O2, where P has no frame, O2 is found at index 1, not 2.
  int32_t index = 0;
  for (int32_t i = 0; i < n; ++i) {
    TBasicElement* e = model.GetElement(i, kind, false);
    if (!e) continue;
    if (orientedOnly && !dynamic_cast<TQW3dOrientedPoint*>(e)) continue;
    std::string full;
    model.GetElementFullName(e, false, full);
    if (LowerCase(full) == wanted) {
      found = e;
      return index;
    }
    ++index;
  }
  found = nullptr;
  return -1;
}

// Points, vectors and oriented points share the kind etPoint, so all three are looked up among the
// same elements. A kind that gives etNoType has no elements to search, and the callers stop there.
TElementType KindOfArgument(TArgumentType kind) {
  switch (kind) {
    case atPoint:
    case atVector:
    case atOrientedPoint: return etPoint;
    case atJoint: return etJoint;
    case atBody: return etBody;
    default: return etNoType;
  }
}

// a loaded user force library as the library force law sees it
class TLoadedForceLibrary : public TForceLibraryInterface {
 public:
  // The pointer is not owned. It stays valid because FindForceLibrary stores this view inside the
  // library it points to.
  explicit TLoadedForceLibrary(TQWExternalInterface* library) : fLibrary(library) {}
  int32_t NParameters() const override { return fLibrary->fNParameters; }
  bool DefaultParameters(std::vector<double>& values) const override {
    // A negative count is raised to zero before the cast, which would otherwise turn it into a
    // huge size. When the library has no procedure for defaults, the caller gets false and a list
    // of zeros.
    values.assign(static_cast<size_t>(std::max(fLibrary->fNParameters, 0)), 0.0);
    if (!fLibrary->lProc_GetParameters || values.empty()) return false;
    int32_t status = 0;
    fLibrary->lProc_GetParameters(values.data(), &status);
    return status == 0;
  }
  TQWExternalInterface* fLibrary;
};

}  // namespace

// The callbacks capture nothing and receive the model on each call, so installing them again just
// overwrites the earlier ones.
void InstallModelServices() {
  modeltext::TServices& services = modeltext::Services();
  services.ModelElement = [](TArgumentType kind, const std::string& name, TQWCustomObject* model) -> TBasicElement* {
    auto* m = dynamic_cast<TQWMBSObject*>(model);
    if (!m) return nullptr;
    if (kind == atBody) return m->GetBodyByName(LowerCase(Trim(name)));
    const TElementType k = KindOfArgument(kind);
    if (k == etNoType) return nullptr;
    TBasicElement* e = nullptr;
    FindByNameNoCase(*m, k, name, e);
    return e;
  };
  services.ModelElementIndex = [](TArgumentType kind, const std::string& name, TQWCustomObject* model) -> int32_t {
    auto* m = dynamic_cast<TQWMBSObject*>(model);
    if (!m) return -1;
    const TElementType k = KindOfArgument(kind);
    if (k == etNoType) return -1;
    TBasicElement* e = nullptr;
    return FindByNameNoCase(*m, k, name, e, kind == atOrientedPoint);
  };
  services.BodyInertia = [](TBasicElement* body, int32_t index, double& value) {
    auto* b = dynamic_cast<TBody*>(body);
    if (!b || !b->BodyData || !b->fElOwner || index < 0 || index > 9) return false;
    // m, ix, iy, iz, ixy, ixz, iyz, cx, cy, cz
    static const int32_t kInert[7] = {0, 1, 4, 6, 2, 3, 5};
    // The first seven indices go through the table, the last three go straight to the centre.
    // Index 3 (iz) reads Inert[6], index 5 (ixz) reads Inert[3] and index 8 (cy) reads fCenter[1].
    const std::string& text = index < 7 ? b->BodyData->Inert[static_cast<size_t>(kInert[index])]
                                         : b->BodyData->fCenter[static_cast<size_t>(index - 7)];
    value = EvalExpression(b->fElOwner->IdentifierList.get(), text);
    return true;
  };
  services.UserVariable = [](TQWCustomObject* m, const std::string& name, TUserVariableFacts& facts) {
    TQWVariable* v = nullptr;
    if (!m || !m->FindVariable(name, v) || !v) return false;
    facts.Diff = v->Diff;
    facts.Name = v->GetName();
    facts.StoredNoType = v->fExpressionType == etExprNoType;
    // This closure and the next hold the bare variable pointer, so the facts must not be used
    // after the variable is deleted.
    facts.FitsExpressionType = [v](TExpressionType t) { return v->FitsExpressionType(t); };
    facts.DependsOnItself = [v]() { return v->DirectDependFrom(v); };
    return true;
  };
  services.ReadError = [](int32_t code, const std::string& text, int32_t mode) {
    ErrorCodeToMessage(code, text, static_cast<uint8_t>(mode));
  };
  foundation::Services().ReplaceSymbol = [](const std::string& o, const std::string& n, std::string& text) {
    return ReplaceSymbol(o, n, text);
  };
}

TForceLibraryInterface* FindForceLibrary(const std::string& name) {
  TQWExternalInterface* library = FindExternalInterface(LoadedForceLibraries, name);
  if (!library) return nullptr;
  // the library owns its view, so that no view outlives its library
  if (!library->fForceLawView) library->fForceLawView = std::make_unique<TLoadedForceLibrary>(library);
  return library->fForceLawView.get();
}

TPdfReaders FindPdfReaders(const std::string& searchPath) {
  // An empty argument means the PATH of the environment. If that is missing too, the path stays
  // empty and neither reader is found.
  std::string path = searchPath;
  if (path.empty())
    if (const char* env = std::getenv("PATH")) path = env;
  TPdfReaders r;
  r.AcrobatPath = FindProgram(path, {"acroread", "AcroRead"});
  r.AcrobatExists = !r.AcrobatPath.empty();
  r.FoxitPath = FindProgram(path, {"FoxitReader", "foxitreader"});
  r.FoxitExists = !r.FoxitPath.empty();
  if (r.AcrobatExists) r.Preferred = 2;
  // Comes second on purpose of the result: when both readers exist, 1 overwrites 2 and Foxit is
  // preferred.
  if (r.FoxitExists) r.Preferred = 1;
  return r;
}

TMainForm* GetModelForm(TQWCustomObject* model) {
  // The lists are matched by position, so with different lengths an index from one says nothing
  // about the other.
  if (OpenModelList.size() != OpenModelFormList.size()) return nullptr;
  auto it = std::find(OpenModelList.begin(), OpenModelList.end(), model);
  if (it == OpenModelList.end()) return nullptr;
  return OpenModelFormList[static_cast<size_t>(it - OpenModelList.begin())];
}

void InitModelCore() {
  ZSurfaceCellCount = 0;
  InitStandardFunctions();
  OpenModelList.clear();
  OpenModelFormList.clear();
  // the shared bodies are made once: elements refer to them by identity
  if (!BaseBody) {
    BaseBody = std::make_unique<TBody>(nullptr);
    BaseBody->SetName("Base0");
  }
  if (!ExternalBody) {
    ExternalBody = std::make_unique<TBody>(nullptr);
    ExternalBody->SetName("External");
  }
  // The unqualified calls are the discovery functions; the counters of the same names are reached
  // through model_core.
  model_core::PascalIDECount = PascalIDECount();
  model_core::CBuilderCount = CBuilderCount();
  model_core::VisualCCount = VisualCCount();
  InstallModelServices();
  for (auto& list : ComponentLibraryLists) list.clear();
  PdfReaders = FindPdfReaders();
}

void DoneModelCore() {
  OpenModelList.clear();
  OpenModelFormList.clear();
  // From here BaseBody.get() is null and pointers that elements kept to the shared bodies dangle,
  // so the models have to be gone before.
  BaseBody.reset();
  ExternalBody.reset();
  if (ProgramKind == 1 && InputOptions) {
    InputOptions->SaveToRegistry();
    InputOptions.reset();
  }
  for (auto& list : ComponentLibraryLists) list.clear();
}

}  // namespace qw
