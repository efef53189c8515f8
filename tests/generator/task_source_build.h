#pragma once
// A whole generation of a model's task source as the driver runs it (symbols,
// body kinematics, constraint equations, forces, mass matrix, the units), and
// the builds of the written source: fpc for Pascal, g++ for C, each into
// QWTask.so in the task folder, with the compilers' messages kept.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "generator/body_kinematics.h"
#include "generator/mass_matrix.h"
#include "generator/polyglot.h"
#include "generator/subexpressions.h"
#include "generator/task_source.h"
#include "tests/generator/derivation_steps.h"
#include "tests/generator/model_fixtures.h"

namespace qw::genfix {

// the symbol of the last subexpression entry (0 for none)
inline int32_t LastEntrySymbol() {
  const TSubexpressionEntry* e = LastSubexpressionEntry();
  return e ? e->Symbol : 0;
}

// derives the model by the method (0 to 3; numeric: no polynomials, the
// numeric equations' task source) and writes its task source into folder
inline void GenerateTaskSource(TQWMBSObject& model, int32_t language, const std::string& folder, const std::string& id,
                               int32_t method = 0, bool numeric = false) {
  ResetGeneratorGlobals();
  SetPackingConstants(8);
  InitSubexpressions();
  PolyEnabled = !numeric;
  GenerationLanguage = language;
  GenerationMethodCode = method;
  ConstraintRowCount = 0;
  SetUpSymbols(model);
  TaskFolder = folder + "/";
  TaskId = id;
  if (numeric) {
    WriteTaskSource(model);
    return;
  }
  StartBodyKinematics(model);
  if (method == 1) {
    SweepBodies(DeriveBodyKinematicsSeparate, false);
  } else if (method == 3) {
    SweepBodies(DeriveRecursiveKinematics, false);
    ClearBodyDoneMarks();
    for (int32_t b = 1; b <= BodyCount; ++b) RecursiveAccelerations(b);
  } else if (method == 2) {
    SweepBodies(DeriveCompositeKinematics, false);
    ClearBodyDoneMarks();
    for (int32_t b = 1; b <= BodyCount; ++b) CompositeAccelerations(b);
  } else {
    SweepBodies(DeriveBodyKinematics, false);
  }
  WriteConstraintEquations(model);
  KinematicsProductsEnd = LastEntrySymbol();
  const int32_t before = KinematicsProductsEnd;
  ProjectForces();
  if (method == 2) {
    CompositeForces();
    ClearBodyDoneMarks();
    CompositeInertiaSetup();
    for (int32_t b = 1; b <= BodyCount; ++b) CompositeInertiaSums(b);
    CompositeMassMatrix();
  }
  ForceProductsEnd = LastEntrySymbol() != before ? LastEntrySymbol() : 100000000;
  OptimizeMassMatrix();
  SetDependentParameterDiagonals();
  WriteTaskSource(model);
}

// the output and exit code of a command
inline int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf{};
  while (fgets(buf.data(), static_cast<int>(buf.size()), p)) output += buf.data();
  const int rc = pclose(p);
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// whether the compiler of the language is installed (fpc, g++)
inline bool HaveCompiler(int32_t language) {
  std::string out;
  return RunCommand(std::string("command -v ") + (language == 0 ? "fpc" : "g++"), out) == 0;
}

// builds QWTask.so of the task folder in the language; the compiler's messages in output
inline int BuildTaskLibrary(const std::string& folder, int32_t language, std::string& output) {
  const std::string lib = folder + "/QWTask.so";
  if (language == 0) {
    const std::string dir = folder + "/Pascal";
    // every unit built afresh: a unit compiled from an earlier source of the same second would be taken
    std::filesystem::create_directories(dir + "/units");
    return RunCommand("cd " + Quoted(dir) + " && fpc -B -Mdelphi -Cg -vw -FU" + Quoted(dir + "/units") + " -o" +
                          Quoted(lib) + " QwTask.dpr",
                      output);
  }
  const std::string dir = folder + "/C";
  if (!WriteVersionScript(dir + "/QwTask.def", dir + "/QwTask.map")) return -1;
  return RunCommand("cd " + Quoted(dir) + " && g++ -shared -fPIC -O1 -g -o " + Quoted(lib) + " QwTask.cpp -Wl,--version-script=" +
                        Quoted(dir + "/QwTask.map"),
                    output);
}

// the defined dynamic symbols of a library (nm -D), FPC's own entries left out
inline std::set<std::string> ExportedNames(const std::string& lib) {
  std::string out;
  RunCommand("nm -D --defined-only " + Quoted(lib), out);
  std::set<std::string> names;
  for (const std::string& line : SplitTextLines(out)) {
    std::vector<std::string> parts;
    for (size_t a = 0, b = 0; a < line.size(); a = b + 1) {
      b = line.find(' ', a);
      if (b == std::string::npos) b = line.size();
      if (b > a) parts.push_back(line.substr(a, b - a));
    }
    if (parts.size() < 3) continue;
    const std::string& kind = parts[1];
    if (kind != "T" && kind != "t" && kind != "W") continue;
    // fpc also lists its own names of the exported routines ("UNIT_$$_NAME$ARGS")
    if (parts[2].find('$') != std::string::npos) continue;
    names.insert(parts[2]);
  }
  return names;
}

}  // namespace qw::genfix
