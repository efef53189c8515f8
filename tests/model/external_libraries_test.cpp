// User force-law libraries: binding of the required and optional "EXT_"
// procedures, loading once, replacing, the library information and its
// reported statuses (Abort and Ignore), guarded name buffers and checked
// counts, parameter values by index, finding an interface by file name, and
// loading a library named in a model only from the allowed folders and only
// once the user agreed to that file.
#include "model/external_libraries.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "model/forces/scalar_force.h"
#include "model/model_core.h"
#include "modeltext/expressions/function_library.h"
#include "foundation/text_utils.h"
#include "platform/settings_store.h"
#include "tests/common/marker_library.h"
#include "tests/common/scoped_global.h"
#include "tests/common/test_util.h"
#include "foundation/services.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

// a handle of our own on a test library: keeps it loaded (so its counters
// live on) and reaches its TEST_ procedures
class Control {
 public:
  explicit Control(const char* path) : fHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(fHandle, nullptr) << dlerror();
    if (fHandle) Call<void (*)()>("TEST_Reset")();
  }
  ~Control() {
    if (fHandle) dlclose(fHandle);
  }
  template <class F>
  F Call(const char* name) {
    void* p = fHandle ? dlsym(fHandle, name) : nullptr;
    if (!p) throw std::runtime_error(std::string("no ") + name);
    return reinterpret_cast<F>(p);
  }
  int32_t Count(const char* name) { return Call<int32_t (*)()>(name)(); }
  void Fail(const char* procedure, int32_t status) {
    Call<void (*)(const char*, int32_t)>("TEST_Fail")(procedure, status);
  }

 private:
  void* fHandle;
};

class ExternalLibrariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    savedSearch = SearchPathList;
    savedLibraries = LibraryPathList;
    SearchPathList.clear();
    LibraryPathList.clear();
    // the user agrees to every library these tests load, unless a test answers otherwise
    foundation::Services().ConfirmLibraryLoad = [this](const std::string& q) {
      questions.push_back(q);
      return answer;
    };
  }
  void TearDown() override {
    FreeLoadedForceLibraries();
    foundation::Services().ConfirmLibraryLoad = nullptr;
    platform::SettingsDeleteKey(platform::SettingsRoot::CurrentUser, kTrustedLibrariesKey);
    foundation::Services().MessageBox = nullptr;
    foundation::Services().MessageLog = nullptr;
    SearchPathList = savedSearch;
    LibraryPathList = savedLibraries;
    FreeResTable();
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // a copy of the full test library under another name
  static std::string CopyLibrary(const std::string& folder, const std::string& name) {
    const std::string target = folder + "/" + name;
    fs::copy_file(QW_EXTLAW_FULL, target, fs::copy_options::overwrite_existing);
    return target;
  }

  std::vector<std::string> log;
  std::vector<std::string> savedSearch, savedLibraries;
  std::vector<std::string> questions;
  int32_t answer = mrYes;
};

TEST_F(ExternalLibrariesTest, FullLibraryBindsAndReportsItsInformation) {
  Control lib(QW_EXTLAW_FULL);
  TQWExternalInterface ext;
  ASSERT_TRUE(ext.LoadQWLibrary(QW_EXTLAW_FULL)) << ext.fLastError;
  EXPECT_EQ(ext.fFileName, QW_EXTLAW_FULL);
  EXPECT_EQ(ext.fCaption, fs::path(QW_EXTLAW_FULL).filename().string());
  EXPECT_NE(ext.fLibHandle, nullptr);
  EXPECT_EQ(ext.fModelName, "spring-damper law");
  EXPECT_EQ(ext.fInputCount, 2);
  EXPECT_EQ(ext.fNParameters, 3);
  EXPECT_EQ(ext.fParameters, (std::vector<std::string>{"stiffness", "damping", "preload"}));
  EXPECT_EQ(lib.Count("TEST_InitializeCount"), 1);
  EXPECT_TRUE(ext.lProc_StepConfirmed && ext.lProc_GetY && ext.lProc_GetYName && ext.lProc_GetUName);
  EXPECT_TRUE(ext.lProc_SimulationStarts && ext.lProc_SimulationStops && ext.lProc_GetStoredVars);
  // never bound here
  EXPECT_FALSE(ext.lProc_GetNumX || ext.lProc_GetDX);
  EXPECT_TRUE(ext.fLastError.empty());
}

TEST_F(ExternalLibrariesTest, OptionalProceduresMayBeMissing) {
  TQWExternalInterface ext;
  ASSERT_TRUE(ext.LoadQWLibrary(QW_EXTLAW_NOOPT)) << ext.fLastError;
  EXPECT_EQ(ext.lProc_SimulationStarts, nullptr);
  EXPECT_EQ(ext.lProc_GetNumStoredVars, nullptr);
  EXPECT_NE(ext.lProc_StepConfirmed, nullptr);
  EXPECT_EQ(ext.fNParameters, 3);
}

TEST_F(ExternalLibrariesTest, MissingRequiredProcedureRefusesTheLibrary) {
  Control lib(QW_EXTLAW_NOSTEP);
  TQWExternalInterface ext;
  EXPECT_FALSE(ext.LoadQWLibrary(QW_EXTLAW_NOSTEP));
  EXPECT_EQ(ext.fFileName, "");
  EXPECT_EQ(ext.fLibHandle, nullptr);
  EXPECT_EQ(ext.lProc_GetParameters, nullptr);
  EXPECT_EQ(ext.fNParameters, 0);
  EXPECT_NE(ext.fLastError.find("EXT_StepConfirmed"), std::string::npos) << ext.fLastError;
  // its code never ran
  EXPECT_EQ(lib.Count("TEST_InitializeCount"), 0);
  EXPECT_EQ(ext.GetParameterValue(0), 0.0);
}

TEST_F(ExternalLibrariesTest, SameFileLoadsOnceAndAnotherReplacesIt) {
  Control full(QW_EXTLAW_FULL);
  Control noopt(QW_EXTLAW_NOOPT);
  TQWExternalInterface ext;
  ASSERT_TRUE(ext.LoadQWLibrary(QW_EXTLAW_FULL));
  ASSERT_TRUE(ext.LoadQWLibrary(QW_EXTLAW_FULL));
  EXPECT_EQ(full.Count("TEST_InitializeCount"), 1);
  EXPECT_EQ(full.Count("TEST_TerminateCount"), 0);

  ASSERT_TRUE(ext.LoadQWLibrary(QW_EXTLAW_NOOPT));
  EXPECT_EQ(full.Count("TEST_TerminateCount"), 1);
  EXPECT_EQ(noopt.Count("TEST_InitializeCount"), 1);
  EXPECT_EQ(ext.fFileName, QW_EXTLAW_NOOPT);

  // a failed replacement leaves nothing callable behind
  EXPECT_FALSE(ext.LoadQWLibrary(QW_EXTLAW_NOSTEP));
  EXPECT_EQ(noopt.Count("TEST_TerminateCount"), 1);
  EXPECT_EQ(ext.fFileName, "");
  EXPECT_EQ(ext.lProc_Terminate, nullptr);
  EXPECT_EQ(ext.fLibHandle, nullptr);
}

TEST_F(ExternalLibrariesTest, NothingToLoadIsNoSuccess) {
  TQWExternalInterface ext;
  EXPECT_FALSE(ext.LoadQWLibrary(""));
  EXPECT_FALSE(ext.PureLoadLibrary("/nonexistent/extlaw.so"));
  EXPECT_FALSE(ext.LoadQWLibrary("/nonexistent/extlaw.so"));
  EXPECT_NE(ext.fLastError.find("/nonexistent/extlaw.so"), std::string::npos);

  // a file that is no library
  test::TempDir dir;
  test::WriteFile(dir.File("bad.so"), "not a library");
  EXPECT_FALSE(ext.LoadQWLibrary(dir.File("bad.so")));
  EXPECT_EQ(ext.fFileName, "");
  EXPECT_FALSE(ext.fLastError.empty());
}

TEST_F(ExternalLibrariesTest, ParameterValuesByIndex) {
  Control lib(QW_EXTLAW_FULL);
  TQWExternalInterface ext;
  ASSERT_TRUE(ext.LoadQWLibrary(QW_EXTLAW_FULL));
  EXPECT_EQ(ext.GetParameterValue(0), 1000.0);
  EXPECT_EQ(ext.GetParameterValue(2), 0.5);
  EXPECT_EQ(ext.GetParameterValue(3), 0.0);
  EXPECT_EQ(ext.GetParameterValue(-1), 0.0);

  ext.SetParameterValue(1, 20.0);
  EXPECT_EQ(lib.Count("TEST_SetCount"), 1);
  EXPECT_EQ(lib.Count("TEST_LastSetCount"), 3);
  EXPECT_EQ(ext.GetParameterValue(0), 1000.0);
  EXPECT_EQ(ext.GetParameterValue(1), 20.0);
  EXPECT_EQ(ext.GetParameterValue(2), 0.5);

  // outside the parameters nothing is written
  ext.SetParameterValue(3, 1.0);
  ext.SetParameterValue(-1, 1.0);
  EXPECT_EQ(lib.Count("TEST_SetCount"), 1);
}

TEST_F(ExternalLibrariesTest, ReportedStatusAsksAbortOrIgnore) {
  struct Case {
    const char* procedure;
    int32_t answer;
    bool loads;
  };
  const Case cases[] = {
      {"EXT_GetModelName", mrAbort, false},     {"EXT_GetNumU", mrAbort, false},
      {"EXT_GetNumParameters", mrAbort, false}, {"EXT_GetParameterName", mrAbort, false},
      {"EXT_GetParameterName", mrIgnore, true}, {"EXT_GetNumU", mrIgnore, true},
      {"EXT_Initialize", mrAbort, true},  // not examined
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.procedure) + (c.answer == mrAbort ? " abort" : " ignore"));
    Control lib(QW_EXTLAW_FULL);
    lib.Fail(c.procedure, 7);
    std::vector<TMessageRequest> asked;
    foundation::Services().MessageBox = [&](const TMessageRequest& rq, bool&) {
      asked.push_back(rq);
      return c.answer;
    };
    TQWExternalInterface ext;
    EXPECT_EQ(ext.LoadQWLibrary(QW_EXTLAW_FULL), c.loads);
    foundation::Services().MessageBox = nullptr;
    if (std::string(c.procedure) == "EXT_Initialize") {
      EXPECT_TRUE(asked.empty());
      continue;
    }
    ASSERT_FALSE(asked.empty());
    const TMessageRequest& rq = asked.front();
    EXPECT_EQ(rq.Buttons, static_cast<TMsgDlgButtons>(mbAbort | mbIgnore));
    EXPECT_NE(rq.Msg.find(QW_EXTLAW_FULL), std::string::npos) << rq.Msg;
    EXPECT_NE(rq.Msg.find(c.procedure), std::string::npos) << rq.Msg;
    EXPECT_NE(rq.Msg.find("7"), std::string::npos) << rq.Msg;
    if (std::string(c.procedure) == "EXT_GetParameterName") {
      EXPECT_EQ(asked.size(), c.answer == mrAbort ? 1u : 3u);
    }
    if (!c.loads) {
      EXPECT_EQ(ext.fFileName, "");
      EXPECT_EQ(ext.fLibHandle, nullptr);
      // the user has seen why already
      EXPECT_TRUE(ext.fLastError.empty());
    }
  }
}

TEST_F(ExternalLibrariesTest, NameBufferIsGuardedAndCountsChecked) {
  {
    Control lib(QW_EXTLAW_FULL);
    lib.Call<void (*)(int32_t)>("TEST_NameLength")(255);  // the longest name that fits
    TQWExternalInterface ext;
    ASSERT_TRUE(ext.LoadQWLibrary(QW_EXTLAW_FULL)) << ext.fLastError;
    EXPECT_EQ(ext.fModelName, std::string(255, 'm'));
  }
  {
    Control lib(QW_EXTLAW_FULL);
    lib.Call<void (*)(int32_t)>("TEST_NameLength")(300);
    TQWExternalInterface ext;
    EXPECT_FALSE(ext.LoadQWLibrary(QW_EXTLAW_FULL));
    EXPECT_NE(ext.fLastError.find("EXT_GetModelName"), std::string::npos) << ext.fLastError;
    EXPECT_EQ(ext.fFileName, "");
  }
  for (int32_t count : {-1, kMaxExtParameters + 1, 2000000000}) {
    SCOPED_TRACE(count);
    Control lib(QW_EXTLAW_FULL);
    lib.Call<void (*)(int32_t)>("TEST_ParameterCount")(count);
    TQWExternalInterface ext;
    EXPECT_FALSE(ext.LoadQWLibrary(QW_EXTLAW_FULL));
    EXPECT_NE(ext.fLastError.find(std::to_string(count)), std::string::npos) << ext.fLastError;
    EXPECT_EQ(ext.fNParameters, 0);
  }
  {
    Control lib(QW_EXTLAW_FULL);
    lib.Call<void (*)(int32_t)>("TEST_ParameterCount")(0);
    TQWExternalInterface ext;
    ASSERT_TRUE(ext.LoadQWLibrary(QW_EXTLAW_FULL));
    EXPECT_TRUE(ext.fParameters.empty());
    EXPECT_EQ(ext.GetParameterValue(0), 0.0);
  }
}

TEST_F(ExternalLibrariesTest, CopyLoadsTheSameFile) {
  TQWExternalInterface ext;
  ASSERT_TRUE(ext.LoadQWLibrary(QW_EXTLAW_FULL));
  std::unique_ptr<TQWExternalInterface> copy = ext.Copy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->fFileName, ext.fFileName);
  EXPECT_EQ(copy->fParameters, ext.fParameters);
  EXPECT_NE(copy->fLibHandle, nullptr);
  TQWExternalInterface empty;
  EXPECT_EQ(empty.Copy()->fFileName, "");
}

TEST_F(ExternalLibrariesTest, InterfaceIsFoundByFileNameInAnyCase) {
  test::TempDir dir;
  const std::string file = CopyLibrary(dir.path, "extlaw.DLL");
  TExternalInterfaceList list;
  auto ext = std::make_unique<TQWExternalInterface>();
  ASSERT_TRUE(ext->LoadQWLibrary(file)) << ext->fLastError;
  TQWExternalInterface* loaded = ext.get();
  list.Add(std::make_unique<TQWExternalInterface>());  // nothing loaded
  list.Add(std::move(ext));
  EXPECT_EQ(FindExternalInterface(list, "EXTLAW.dll"), loaded);
  EXPECT_EQ(FindExternalInterface(list, "extlaw.dll"), loaded);
  EXPECT_EQ(FindExternalInterface(list, "extlaw"), nullptr);
  EXPECT_EQ(FindExternalInterface(list, "other.dll"), nullptr);
  EXPECT_EQ(FindExternalInterface(list, ""), nullptr);
}

TEST_F(ExternalLibrariesTest, LibraryNamedInAModelLoadsOnlyFromAllowedFolders) {
  test::TempDir root;
  const std::string modelFolder = root.File("model");
  const std::string libFolder = root.File("libs");
  fs::create_directories(modelFolder);
  fs::create_directories(libFolder);
  CopyLibrary(modelFolder, "ExtLaw.so");
  CopyLibrary(root.path, "outside.so");
  CopyLibrary(libFolder, "shared.so");

  // the folder written with the name is dropped; the letter case of the file is found
  TQWExternalInterface* a = ForceLibraryInterface("C:\\libs\\..\\extlaw.so", modelFolder);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(fs::path(a->fFileName).parent_path(), fs::path(modelFolder));
  EXPECT_EQ(a->fCaption, "ExtLaw.so");
  // found again, not loaded again
  EXPECT_EQ(ForceLibraryInterface("EXTLAW.SO", modelFolder), a);
  EXPECT_EQ(LoadedForceLibraries.Count(), 1);

  // a path out of the folders is no way in
  log.clear();
  EXPECT_EQ(ForceLibraryInterface("../outside.so", modelFolder), nullptr);
  EXPECT_EQ(ForceLibraryInterface(root.path + "/outside.so", modelFolder), nullptr);
  EXPECT_EQ(ForceLibraryInterface("..", modelFolder), nullptr);
  EXPECT_TRUE(Logged("outside.so")) << (log.empty() ? "" : log.back());
  EXPECT_EQ(LoadedForceLibraries.Count(), 1);

  // the configured library folders
  EXPECT_EQ(ForceLibraryInterface("shared.so", modelFolder), nullptr);
  SearchPathList = {libFolder};
  TQWExternalInterface* b = ForceLibraryInterface("shared.so", modelFolder);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(fs::path(b->fFileName).parent_path(), fs::path(libFolder));
  SearchPathList.clear();
  LibraryPathList = {libFolder};
  EXPECT_EQ(FindForceLibraryFile("shared.so", ForceLibraryFolders(modelFolder)), libFolder + "/shared.so");
  // the model folder comes first
  CopyLibrary(libFolder, "extlaw.so");
  EXPECT_EQ(fs::path(FindForceLibraryFile("extlaw.so", ForceLibraryFolders(modelFolder))).parent_path(),
            fs::path(modelFolder));

  // a library that does not load is shown and not listed
  fs::copy_file(QW_EXTLAW_NOSTEP, modelFolder + "/nostep.so");
  log.clear();
  EXPECT_EQ(ForceLibraryInterface("nostep.so", modelFolder), nullptr);
  EXPECT_TRUE(Logged("EXT_StepConfirmed"));
  EXPECT_EQ(LoadedForceLibraries.Count(), 2);

  FreeLoadedForceLibraries();
  EXPECT_EQ(LoadedForceLibraries.Count(), 0);
}

TEST_F(ExternalLibrariesTest, ForceLawViewOfALibraryGoesWithIt) {
  InitModelCore();
  const fs::path full(QW_EXTLAW_FULL);
  const std::string name = full.filename().string();
  Control control(QW_EXTLAW_FULL);  // the same loaded library as below: its counters are ours
  control.Call<void (*)(int32_t)>("TEST_ParameterCount")(3);

  EXPECT_EQ(FindForceLibrary(name), nullptr);  // nothing loaded yet
  TQWExternalInterface* lib = ForceLibraryInterface(name, full.parent_path().string());
  ASSERT_NE(lib, nullptr);
  TForceLibraryInterface* view = FindForceLibrary(name);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->NParameters(), 3);
  // one view for the library, whatever the case of the name; the library owns it
  EXPECT_EQ(FindForceLibrary(UpperCase(name)), view);
  EXPECT_EQ(lib->fForceLawView.get(), view);

  // freed and loaded again: a new view that sees the new library
  FreeLoadedForceLibraries();
  EXPECT_EQ(FindForceLibrary(name), nullptr);
  control.Call<void (*)(int32_t)>("TEST_ParameterCount")(5);
  lib = ForceLibraryInterface(name, full.parent_path().string());
  ASSERT_NE(lib, nullptr);
  view = FindForceLibrary(name);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view, lib->fForceLawView.get());
  EXPECT_EQ(view->NParameters(), 5);
  DoneModelCore();
}

// a force library that a model names runs no code of its own before the user
// agreed to that file: No and a batch run without trust leave it unloaded
// (its constructor, which writes a marker, never runs); Yes loads it, once
TEST_F(ExternalLibrariesTest, ALibraryNamedInAModelLoadsOnlyOnceTheUserAgreed) {
  test::TempDir root;
  const std::string modelFolder = root.File("model");
  fs::create_directories(modelFolder);
  const std::string library = modelFolder + "/received.so", marker = root.File("marker");
  ASSERT_TRUE(test::BuildMarkerLibrary(library, marker, 1, {QW_EXTLAW_SOURCE}));
  const std::string file = fs::canonical(library).string();
  const std::string notAgreed = FormatResText(1492, {library, GetResText(5902)});

  // No: not loaded, and the reason shown
  answer = mrNo;
  EXPECT_EQ(ForceLibraryInterface("received.so", modelFolder), nullptr);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find(file), std::string::npos) << questions[0];
  EXPECT_TRUE(Logged(notAgreed)) << (log.empty() ? "" : log.back());
  EXPECT_EQ(test::MarkerLoads(marker), "");
  EXPECT_EQ(LoadedForceLibraries.Count(), 0);
  // batch mode asks nobody and loads nothing untrusted
  {
    test::ScopedGlobal<bool> batch(BatchMode, true);
    answer = mrYes;
    TQWExternalInterface ext;
    EXPECT_FALSE(ext.LoadQWLibrary(library));
    EXPECT_EQ(ext.fLastError, notAgreed);
    EXPECT_TRUE(Logged("The library " + file + " is not loaded"));
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(test::MarkerLoads(marker), "");
  }
  // Yes: loaded and working; the copy of the interface asks nobody
  TQWExternalInterface* lib = ForceLibraryInterface("received.so", modelFolder);
  ASSERT_NE(lib, nullptr) << (log.empty() ? "" : log.back());
  EXPECT_EQ(lib->fNParameters, 3);
  EXPECT_EQ(test::MarkerLoads(marker), "1\n");
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_NE(lib->Copy()->fLibHandle, nullptr);
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_TRUE(LibraryFileTrusted(library));
}

}  // namespace
}  // namespace qw
