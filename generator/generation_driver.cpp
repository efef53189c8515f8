// The generation driver and its work folder.
#include "generator/generation_driver.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "generator/body_kinematics.h"
#include "generator/composite_kinematics.h"
#include "generator/force_derivation.h"
#include "generator/mass_matrix.h"
#include "generator/polyglot.h"
#include "generator/polynomial.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "generator/task_source.h"
#include "model/custom_object.h"
#include "model/mbs_object.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/error_code_messages.h"

namespace qw {

namespace fs = std::filesystem;

const char* const kWorkSubfolders[12] = {"coor", "ai0", "vel", "vela", "acc", "acca",
                                         "b_",   "d_",  "Elf", "Disf", "Frc", "FrcJ"};
std::string WorkFolderBase;
std::vector<std::string> ElfFileNames, BFileNames, DFileNames, FjFileNames, DisfFileNames;
double GenerationSeconds = 0;

namespace {

std::chrono::steady_clock::time_point GenerationStart;

std::string WorkFolder() { return WorkFolderBase + "/QwTmp"; }

// a folder of its own: one found as a link (or anything else) is not used
bool MakeFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directory(path, ec);
  return !ec && fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// the plain files of the folder, then the folder itself (a symbolic link
// found there is removed as a link, never followed)
void RemoveFolder(const std::string& path) {
  std::error_code ec;
  if (fs::is_symlink(path, ec) || !fs::is_directory(path, ec)) return;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (it->is_symlink(e) || !it->is_directory(e)) fs::remove(it->path(), e);
  }
  fs::remove(path, ec);
}

// a stage's line; the per-body progress of the stage is shown after it
void LogStage(std::vector<std::string>& log, const char* text) {
  log.push_back(text);
  GenerationProgressStep = 0;
}

int32_t SubexpressionCount() {
  int32_t n = 0;
  for (const TSubexpressionEntry* e = FirstSubexpressionEntry(); e; e = e->Next) ++n;
  return n;
}

void MarkForceProductsEnd() {
  if (const TSubexpressionEntry* e = LastSubexpressionEntry()) ForceProductsEnd = e->Symbol;
}

// the body sweeps and the force and mass-matrix stage of the method; the
// count of subexpressions after the kinematics and constraints in entries
void DeriveByMethod(TQWMBSObject& model, int32_t method, std::vector<std::string>& log, int32_t& entries) {
  StartBodyKinematics(model);
  ClearBodyDoneMarks();
  LogStage(log, "  Kinematics");
  for (int32_t i = 1; i <= BodyCount; ++i) {
    switch (method) {
      case 1: DeriveBodyKinematicsSeparate(i); break;
      case 2: DeriveCompositeKinematics(i); break;
      case 3: DeriveRecursiveKinematics(i); break;
      default: DeriveBodyKinematics(i); break;
    }
  }
  // the accelerations of the composite and recursive methods belong to the
  // kinematic products (the element procedure computes them before the forces)
  if (method == 2 || method == 3) {
    ClearBodyDoneMarks();
    for (int32_t i = 1; i <= BodyCount; ++i) {
      if (method == 2)
        CompositeAccelerations(i);
      else
        RecursiveAccelerations(i);
    }
  }
  WriteConstraintEquations(model);
  entries = SubexpressionCount();
  const TSubexpressionEntry* last = LastSubexpressionEntry();
  KinematicsProductsEnd = last ? last->Symbol : 0;
  LogStage(log, "  Forces");
  ForceProductsEnd = 100000000;
  const int32_t before = KinematicsProductsEnd;
  ProjectForces();
  if (method == 2) CompositeForces();
  if (LastSubexpressionEntry() && LastSubexpressionEntry()->Symbol != before) MarkForceProductsEnd();
  if (method == 0) LogStage(log, "  Mass matrix");
  if (method == 2) {
    ClearBodyDoneMarks();
    CompositeInertiaSetup();
    for (int32_t i = 1; i <= BodyCount; ++i) CompositeInertiaSums(i);
    CompositeMassMatrix();
  }
  OptimizeMassMatrix();
  if (method != 1) SetDependentParameterDiagonals();
}

}  // namespace

bool CreateWorkFolders() {
  if (!MakeFolder(WorkFolder())) return false;
  bool ok = true;
  for (const char* sub : kWorkSubfolders) ok = MakeFolder(WorkFolder() + "/" + sub) && ok;
  return ok;
}

void RemoveWorkFolders() {
  // a link in the work folder's place leads to files that are not ours
  std::error_code ec;
  if (fs::symlink_status(WorkFolder(), ec).type() != fs::file_type::directory) return;
  for (const char* sub : kWorkSubfolders) RemoveFolder(WorkFolder() + "/" + sub);
  RemoveFolder(WorkFolder());
}

void SetBodyFileNames() {
  const size_t n = static_cast<size_t>(BodyCount < 0 ? 0 : BodyCount) + 1;
  for (auto* v : {&ElfFileNames, &BFileNames, &DFileNames, &FjFileNames, &DisfFileNames}) v->assign(n, std::string());
  const std::string base = WorkFolder();
  for (size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    ElfFileNames[i] = base + "/Elf/Elf_" + k;
    BFileNames[i] = base + "/b_/B_" + k;
    DFileNames[i] = base + "/d_/D_" + k;
    FjFileNames[i] = base + "/FrcJ/fj_" + k;
    DisfFileNames[i] = base + "/Disf/Disf_" + k;
  }
}

void ReportGenerationTime() {
  const auto now = std::chrono::steady_clock::now();
  GenerationSeconds = std::chrono::duration<double>(now - GenerationStart).count();
  if (GenerationLog) GenerationLog->push_back("  GenerationTime: " + FloatToStrShort(GenerationSeconds));
}

bool GenerateEquations(const TSyntParam& param, TQWMBSObject& model, std::vector<std::string>& log) {
  bool result = false;
  bool workFolder = false;
  try {
    ResetGeneratorGlobals();
    SyntParam.NewControlFile = param.NewControlFile;
    SyntParam.SyntLanguage = param.SyntLanguage;
    SyntParam.SyntGenerationMethod = param.SyntGenerationMethod;
    SyntParam.SyntTaskName = param.SyntTaskName;
    SyntParam.SyntUserPath = param.SyntUserPath;
    GenerationLanguage = static_cast<int32_t>(param.SyntLanguage) == 1 ? 1 : 0;
    GenerationMethodCode = param.SyntGenerationMethod;
    GenerationLog = &log;
    GenerationProtocol = &log;
    GenerationProgressStep = 0;
    const bool linear = model.EquationType == etLinear;
    TaskId = model.GetMainObjectIdentifier();
    // the identifier and the name form file names: each stays one plain part
    if (!IsValidIdentName(TaskId)) throw EQWError(FormatOneString(GetResText(397), TaskId));
    if (!IsValidModelName(param.SyntTaskName)) throw EQWError(FormatOneString(GetResText(386), param.SyntTaskName));
    TaskFolder = param.SyntUserPath + "/" + param.SyntTaskName + "/";
    {
      std::error_code ec;
      fs::create_directory(param.SyntUserPath + "/" + param.SyntTaskName, ec);
      fs::create_directory(TaskFolder + CurrentWriter().LangName, ec);
    }
    const bool symbolic = model.fEquationSymbolic;
    PolyEnabled = symbolic;
    ConstraintRowCount = 0;
    if (symbolic) {
      // the work folder lies in the model's own folder: a generation writes
      // nothing beside it
      WorkFolderBase = param.SyntUserPath + "/" + param.SyntTaskName;
      workFolder = true;
      if (!CreateWorkFolders()) throw EQWError(FormatResText(456, {WorkFolder(), "it is no folder of its own"}));
      SmallOrderTruncation = linear;
      if (linear) OptimizeEnabled = false;
      SetPackingConstants(8);
    }
    SetUpSymbols(model);
    int32_t entries = 0;
    if (symbolic) {
      InitSubexpressions();
      GenerationStart = std::chrono::steady_clock::now();
      SetBodyFileNames();
      DeriveByMethod(model, param.SyntGenerationMethod, log, entries);
      LogStage(log, "  OutputFiles");
    }
    WriteTaskSource(model);
    if (symbolic) {
      ReportGenerationTime();
      WriteTaskFile(TaskFolder + "integer.txt",
                    std::to_string(entries) + "\n" + std::to_string(ConstraintRowCount) + "\n0\n");
      RemoveWorkFolders();
      workFolder = false;
    }
    result = true;
    ReleaseGenerationData();
    std::error_code ec;
    fs::remove(TaskFolder + "QWTask.so", ec);
    log.push_back("  Equations : ok");
    log.push_back("");
    log.push_back("");
  } catch (const std::exception& e) {
    AppMessageDlg(e.what(), mtError, mbOK);
    AppMessageDlg(FormatOneString(GetResText(384), "GenerateEquations"), mtError, mbOK);
    try {
      ReleaseGenerationData();
    } catch (...) {
      LogCaughtException("releasing the generation data");
    }
  }
  if (workFolder) RemoveWorkFolders();
  GenerationLog = nullptr;
  GenerationProtocol = nullptr;
  // the files of a generation go to its task folder only while it runs
  TaskFolder.clear();
  return result;
}

}  // namespace qw
