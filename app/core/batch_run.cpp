/*
 * Carries a command-line run from its arguments to a process exit code. The parsed TBatchOptions
 * drive RunBatch, which reads and verifies the model, opens it for simulation, loads the variable
 * list and then steps the run driver one output interval at a time. Trouble travels through shared
 * flags: the SIGTERM handler sets gTerminated, TBatchProgress turns it into ClusterSessionLost,
 * and the stepping loop tests that flag. Message counting starts before the model is read, so
 * errors that are only said still refuse the opening. Clean-up hangs on local objects, whose order
 * of declaration therefore matters.
 */
#include "app/core/batch_run.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/core/cad_simulation.h"
#include "cad/cad_object.h"
#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "modeltext/error_code_messages.h"
#include "model/basic_element.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "platform/settings_store.h"
#include "results/variable_list.h"
#include "simulation/ident_macros.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_startup.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kMsgFileMissing = 167;
constexpr int32_t kMsgRunStatus = 1757;
constexpr int32_t kMsgNoModelFolder = 1790;
constexpr int32_t kMsgBadParameter = 1791;
constexpr int32_t kMsgNoValueSet = 1792;
constexpr int32_t kMsgSessionLost = 1793;
constexpr int32_t kMsgNotOpened = 1794;
constexpr int32_t kMsgProgress = 1795;
constexpr int32_t kMsgEndedEarly = 1796;

// the scheduler's end of the job, seen by the run at its next step
std::atomic<bool> gTerminated{false};
// A signal handler may touch an atomic only when it is lock-free, so a platform without that must
// not compile.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnTerminate(int) { gTerminated.store(true); }

bool IsBatchSwitch(const char* a) {
  // Only the first two characters count: "/B" and "/batch" both match, "b" does not, and a null
  // argument gives false.
  return a && std::strlen(a) >= 2 && a[0] == '/' && (a[1] == 'b' || a[1] == 'B');
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return s.size() >= n && SameText(s.substr(0, n), prefix);
}

void SayError(const std::string& text) { AppMessageDlg(text, mtError, mbOK); }

std::string NumberText(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

// the model folder read as the model window reads it: its whole model file
// when there is one, else its model text
std::unique_ptr<TQWCADObject> ReadModelFolder(const fs::path& folder) {
  auto model = std::make_unique<TQWCADObject>();
  model->VisibleWindows = false;
  // On a failed read the half-filled model is freed here and the caller gets null.
  if (!ReadModelFolderFiles(*model, folder.string())) return nullptr;
  model->QWData = true;
  model->OnBodyListChanged(false, true);
  model->CalcTree(true);
  model->Refresh();
  return model;
}

// the value set of the folder's identifier macros written into the model's identifiers
bool ApplyValueSet(TQWCADObject& model, const fs::path& folder, const TBatchOptions& o) {
  TIdentMacrosList macros;
  ReadIdentMacrosFile((folder / "macros").string(), macros);
  for (const auto& m : macros) {
    // Without a macro name each macro is tried in list order, and the first one holding the value
    // set wins.
    if (!o.MacroName.empty() && !SameText(Trim(m->Name), o.MacroName)) continue;
    for (int32_t column = 0; column < m->ValueSetCount(); ++column) {
      if (!SameText(Trim(m->ValueNames[column]), o.ValueSet)) continue;
      // Lines without an identifier, or whose identifier is not numerical, are passed over without
      // a message.
      for (const TIdentMacroLine& line : IdentMacroLines(model, *m, column))
        if (line.Ident && line.Ident->Numerical()) line.Ident->SetValue(line.Value);
      model.Refresh();
      return true;
    }
  }
  const std::string name = o.MacroName.empty() ? o.ValueSet : o.MacroName + ":" + o.ValueSet;
  SayError(FormatOneArg(GetResText(kMsgNoValueSet), name));
  return false;
}

// the progress once a second on standard output and in the session's
// "Progress"; a session whose key has gone, or the end of the job, is lost
class TBatchProgress {
 public:
  explicit TBatchProgress(TRunData& run) : fRun(run), fLast(std::chrono::steady_clock::now()) {}
  void Poll() {
    TRunValues& values = fRun.Values;
    // Tested ahead of the one-second limit, so the end of the job is noticed at every call and not
    // only when a line is due.
    if (gTerminated.load()) values.ClusterSessionLost = true;
    const auto now = std::chrono::steady_clock::now();
    if (now - fLast < std::chrono::seconds(1)) return;
    // Counted from this report, so late polls are not made up for: polls at 0.9, 1.3, 2.1 and 2.4
    // s print at 1.3 and 2.4.
    fLast = now;
    std::printf("%s\n", FormatOneArg(GetResText(kMsgProgress), std::to_string(values.ProgressPercent)).c_str());
    // Output to a pipe or a file is buffered in blocks; without the flush the progress would
    // arrive late.
    std::fflush(stdout);
    ReportClusterSession(values);
  }

 private:
  TRunData& fRun;
  std::chrono::steady_clock::time_point fLast;
};

// the error messages said while the model opens count as a failed opening
class TErrorCount {
 public:
  TErrorCount() {
    fSaved = foundation::Services().MessageLog;
    // The callback holds this object's address, so the counter must stay in place until its
    // destructor puts the saved log back.
    foundation::Services().MessageLog = [this](const std::string& line) {
      if (line.rfind("[error]", 0) == 0) ++Count;
      std::fprintf(stderr, "%s\n", line.c_str());
    };
  }
  ~TErrorCount() { foundation::Services().MessageLog = fSaved; }
  int Count = 0;

 private:
  std::function<void(const std::string&)> fSaved;
};

}  // namespace

bool BatchSwitchGiven(int argc, char** argv) {
  // Starts at 2 because argv[1] is the model folder, whose path may itself begin with "/b".
  for (int i = 2; i < argc; ++i)
    if (IsBatchSwitch(argv[i])) return true;
  return false;
}

void PrepareBatchPlatform(int argc, char** argv) {
  // The last argument 1 replaces a platform already set in the environment.
  if (BatchSwitchGiven(argc, argv)) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

TBatchOptions ParseBatchArguments(int argc, char** argv) {
  TBatchOptions o;
  // A missing folder leaves the field empty, which RunBatch refuses.
  if (argc > 1 && argv[1]) o.ModelFolder = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i] ? argv[i] : "";
    if (IsBatchSwitch(argv[i])) continue;
    if (StartsWithNoCase(a, "/set=")) {
      const std::string v = a.substr(5);
      // The split is at the first colon: "/set=a:b:c" gives macro "a" and value set "b:c", while
      // "/set=a:" has no value set and is an error.
      const size_t colon = v.find(':');
      o.MacroName = colon == std::string::npos ? std::string() : Trim(v.substr(0, colon));
      o.ValueSet = Trim(colon == std::string::npos ? v : v.substr(colon + 1));
      if (o.ValueSet.empty()) o.Errors.push_back(a);
    } else if (StartsWithNoCase(a, "/session=")) {
      o.Session = Trim(a.substr(9));
      if (o.Session.empty()) o.Errors.push_back(a);
    } else if (LowerCase(fs::path(a).extension().string()) == ".icf" && o.ControlFile.empty()) {
      // One control file is taken; a second ".icf" name falls through to the errors.
      o.ControlFile = a;
    } else {
      o.Errors.push_back(a);
    }
  }
  return o;
}

std::string VariantFolderName(const std::string& ValueSet) {
  std::string name;
  for (char c : ValueSet) {
    // The cast keeps bytes above 127, as in UTF-8 names, from being negative where char is signed
    // and so counting as control characters.
    const bool bad = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                     c == '>' || c == '|' || static_cast<unsigned char>(c) < 32;
    name += bad ? '_' : c;
  }
  // These two names would lead to the model folder itself or to its parent.
  if (name == "." || name == "..") name = "_" + name;
  return name;
}

int RunBatch(const TBatchOptions& Options) {
  TErrorCount errors;
  for (const std::string& a : Options.Errors) SayError(FormatOneArg(GetResText(kMsgBadParameter), a));
  if (!Options.Errors.empty()) return kBatchFailed;

  // the model folder, whole: a folder, or its model file
  std::error_code ec;
  fs::path folder = fs::absolute(Options.ModelFolder, ec).lexically_normal();
  // "model/" and "." end in a separator once normalized; it is dropped because
  // ReadModelFolderFiles takes the model's name from the last path component.
  if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
  if (fs::is_regular_file(folder, ec)) {
    const std::string stem = LowerCase(folder.stem().string());
    // Any other regular file stays as it is and fails the directory test below.
    if (stem == "input") folder = folder.parent_path();
  }
  if (Options.ModelFolder.empty() || !fs::is_directory(folder, ec)) {
    SayError(FormatOneArg(GetResText(kMsgNoModelFolder), Options.ModelFolder));
    return kBatchFailed;
  }
  // a control file named: the working folder's, else the model folder's
  std::string controlFile;
  if (!Options.ControlFile.empty()) {
    fs::path c = Options.ControlFile;
    if (!fs::is_regular_file(c, ec) && c.is_relative()) c = folder / c;
    if (!fs::is_regular_file(c, ec)) {
      SayError(FormatOneArg(GetResText(kMsgFileMissing), Options.ControlFile));
      return kBatchFailed;
    }
    controlFile = fs::absolute(c, ec).lexically_normal().string();
  }
  if (!Options.Session.empty()) {
    ClusterSessionName = Options.Session;
    ClusterSessionReporting = true;
  }

  std::unique_ptr<TQWCADObject> model = ReadModelFolder(folder);
  // A read that returned a model still counts as failed when an error message was logged on the
  // way.
  if (!model || errors.Count > 0) {
    SayError(FormatOneArg(GetResText(kMsgNotOpened), folder.string()));
    return kBatchFailed;
  }
  if (!Options.ValueSet.empty() && !ApplyValueSet(*model, folder, Options)) return kBatchFailed;
  // the model's check, as before the model window's simulation mode: each error said
  TProblemList problems;
  model->Verify(problems, model->GetName(), nullptr);
  if (!model->DataOK) {
    // Message 272 serves as a prefix: problem lines that begin with it are said, the others are
    // left out.
    const std::string error = GetResText(272);
    for (const TProblemLine& l : problems)
      if (l.Text.compare(0, error.size(), error) == 0) SayError(l.Text);
    ShowErrorByCode(210, model->GetName(), 1);
    return kBatchFailed;
  }

  // opened for simulation as the model window opens it, with the control file
  struct TFree {
    ~TFree() { FreeCadSimulation(); }
  };
  // Declared after the model, so it is destroyed first and the run-time object is freed while the
  // model it uses still exists.
  std::unique_ptr<TFree> freeAtEnd;
  const bool opened = OpenCadSimulation(*model, controlFile);
  if (opened) freeAtEnd = std::make_unique<TFree>();
  if (!opened || errors.Count > 0) {
    SayError(FormatOneArg(GetResText(kMsgNotOpened), folder.string()));
    return kBatchFailed;
  }

  // the folder's variable list is what the run records, in the variant's own folder
  fs::path results = folder;
  if (!Options.ValueSet.empty()) {
    // the variant as named: "<value set>" or "<macro>:<value set>"
    results = folder / VariantFolderName(Options.MacroName.empty() ? Options.ValueSet
                                                                    : Options.MacroName + ":" + Options.ValueSet);
    fs::create_directories(results, ec);
  }
  const std::string name = model->GetName();
  TVariableList& list = GlobalVariableList();
  list.Clear();
  list.SetFileName("");
  const fs::path varFile = folder / (name + ".var");
  if (fs::is_regular_file(varFile, ec)) {
    if (!list.LoadFromFile(varFile.string()) || errors.Count > 0) return kBatchFailed;
  }
  // Variables are read from the model folder, but the list's file name points into the results
  // folder; the two differ only with a value set.
  list.SetFileName((results / (name + ".var")).string());

  // the run: an unattended one, one call per output interval
  TRunData& run = OwnRunData();
  TBatchProgress progress(run);
  auto& svc = integration::Services();
  // The callback refers to the local progress object; TRestore, declared later, clears it before
  // that object goes.
  svc.ProcessMessages = [&progress] { progress.Poll(); };
  svc.DoPause = nullptr;
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, &previous);
  struct TRestore {
    struct sigaction& previous;
    ~TRestore() {
      sigaction(SIGTERM, &previous, nullptr);
      integration::Services().ProcessMessages = nullptr;
    }
  } restore{previous};

  constexpr int32_t kUnattended = 1;
  // A stop left set would end the loop after its first interval.
  run.Values.StopRequested = false;
  if (IntegrBegin(run, kUnattended) != 0) {
    const int32_t status = IntegrEnd(run, kUnattended, true);
    SayError(FormatOneArg(GetResText(kMsgRunStatus), std::to_string(status)));
    return kBatchFailed;
  }
  const double end = run.Settings.Integration.EndTime;
  const double step = run.Settings.Integration.OutputStep;
  double reached = 0.0;
  bool lost = false;
  // The tolerance, a millionth of a step, absorbs rounding in the repeated additions.
  while (end - reached > 1e-6 * step && run.State.SimStatus == 0) {
    // the lost session is taken before the next interval starts as well
    progress.Poll();
    if (run.Values.ClusterSessionLost) {
      lost = true;
      break;
    }
    double target = reached + step;
    // With end 1 and step 0.1 the tenth sum is 0.9999999999999999; it is snapped to 1 so the last
    // interval ends exactly there.
    if (std::fabs(target - end) < 1e-6 * step) target = end;
    double clock = RunClockSeconds();
    const int32_t r = IntegrRun(run, kUnattended, clock, target);
    if (r != 0) {
      // The flag may also have been set by a poll inside the interval, which tells a lost session
      // from a failed step.
      lost = run.Values.ClusterSessionLost;
      break;
    }
    // Moved only after a successful interval, so a broken one never counts as reached.
    reached = target;
    if (run.Values.StopRequested) break;
  }
  // a stop of the finish conditions is a finished run; any other end is not
  const bool finished = !lost && run.State.SimStatus == 0 &&
                        (end - reached <= 1e-6 * step || (run.Values.FinishConditions && run.Values.StopRequested));
  // Taken before IntegrEnd, so the messages below give the time at which stepping stopped.
  const double at = CurrentTime;
  // the result files are closed whole in every case
  const int32_t status = IntegrEnd(run, kUnattended, true);
  // Tested before the status, so a lost session keeps its own exit code even when closing also
  // reports an error.
  if (lost) {
    SayError(FormatOneArg(GetResText(kMsgSessionLost), NumberText(at)));
    return kBatchSessionLost;
  }
  if (status != 0) {
    SayError(FormatOneArg(GetResText(kMsgRunStatus), std::to_string(status)));
    return kBatchFailed;
  }
  if (!finished) {
    SayError(FormatOneArg(GetResText(kMsgEndedEarly), NumberText(at)));
    return kBatchFailed;
  }
  return kBatchFinished;
}

bool ReadModelFolderFiles(TQWCADObject& Model, const std::string& Folder) {
  const fs::path folder(Folder);
  std::error_code ec;
  const fs::path whole = folder / "input.qwd";
  if (!fs::is_regular_file(whole, ec)) return Model.ReadFromFile(folder.string());
  const bool ok = Model.ReadFromFile(whole.string());
  // For "/m/crane" the path becomes "/m" and the name "crane", replacing whatever the file set.
  Model.SetPath(folder.parent_path().string());
  Model.SetName(folder.filename().string());
  return ok;
}

std::string ClusterSessionKey(const std::string& Session) {
  return "\\SYSTEM\\CurrentControlSet\\Services\\qwclient\\Parameters\\Sessions\\" + Session;
}

void ReportClusterSession(TRunValues& values) {
  if (ClusterSessionName.empty() || !ClusterSessionReporting) return;
  // the client service keeps its sessions as keys of the machine
  const std::string key = ClusterSessionKey(ClusterSessionName);
  constexpr platform::SettingsRoot root = platform::SettingsRoot::LocalMachine;
  if (!platform::SettingsKeyExists(root, key)) {
    // Only sets the flag; the loop in RunBatch acts on it after its next poll.
    values.ClusterSessionLost = true;
    return;
  }
  // The value is updated only where the session already has one; it is not created here.
  if (platform::SettingsRead(root, key, "Progress"))
    platform::SettingsWriteString(root, key, "Progress", std::to_string(values.ProgressPercent));
}

}  // namespace qw
