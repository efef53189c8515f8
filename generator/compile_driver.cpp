// The compile driver.
#include "generator/compile_driver.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "foundation/app_globals.h"
#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "foundation/registry_paths.h"
#include "generator/generator_data.h"
#include "generator/services.h"
#include "generator/task_source.h"
#include "model/input_options.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/function_library.h"
#include "platform/files.h"
#include "platform/process.h"

namespace qw {

namespace generator {
// Compiles the generated task source of a model into QWTask.so and reports the outcome.
// CompileTaskDll handles the model and then its external subsystems; for each it sets SyntParam
// and calls CompileSubsystem, which finds the compiler, writes a shell script, runs it under a
// time limit and takes the presence of the library as success. The compiler's output lands in
// wCompile.er, from which the error parser and the output tail are read after the run. SyntParam
// is shared state: ParseCompilerErrors takes the task name from it, and CompileTaskDll puts the
// old values back at the end.
TServices& Services() {
  static TServices s;
  return s;
}
// Assigns a fresh set to the same object, so references obtained from Services() earlier stay
// valid.
void ResetServices() { Services() = TServices(); }
}  // namespace generator

namespace fs = std::filesystem;

namespace {

// the compile's time limit: the setting "CompileTimeLimit" in seconds, or
// without it two minutes and two more for every megabyte of task source
constexpr const char* kCompileLimitSetting =
    "HKEY_CURRENT_USER\\Software\\Quillwave Software\\QW\\QWBrio7.0\\CompileTimeLimit";
// The upper bound also keeps the limit in milliseconds within 32 bits: 86,400 seconds become
// 86,400,000.
constexpr int32_t kBaseCompileSeconds = 120, kCompileSecondsPerMegabyte = 120, kLongestCompileSeconds = 24 * 3600;
constexpr int32_t kMsgCompileTimedOut = 2850, kMsgCompilerNotStarted = 2851, kMsgCompileNoLibrary = 2852,
                  kMsgNumericEquations = 2853;

// the bytes of the task source the compiler reads
uintmax_t TaskSourceBytes(const std::string& dir, int32_t language) {
  uintmax_t bytes = 0;
  // An error in ec ends the walk, while an error on a single entry goes to e. A missing source
  // folder therefore counts as 0 bytes and gets the base time limit.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir + (language == 0 ? "/Pascal" : "/C"), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code e;
    if (it->is_regular_file(e)) bytes += it->file_size(e);
  }
  return bytes;
}

// the last lines of the compiler's output (at most count), joined by line breaks
std::string CompilerOutputTail(const std::string& dir, size_t count) {
  std::ifstream in(dir + "/wCompile.er", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty()) continue;
    lines.push_back(l);
    // Keeps a sliding window: with a count of 5, the sixth line pushes out the first, so a long
    // output never sits in memory as a whole.
    if (lines.size() > count) lines.erase(lines.begin());
  }
  std::string r;
  for (const std::string& l : lines) r += (r.empty() ? "" : "\n") + l;
  return r;
}

void RemoveFile(const std::string& path) {
  // The error-code form does not throw, and a file that is not there is no failure.
  std::error_code ec;
  fs::remove(path, ec);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// the compiler commands of the language into the script; false when the
// compiler is not found (compiler then holds the name that was looked for)
bool WriteScript(std::ostream& out, const std::string& dir, int32_t language, std::string& compiler) {
  // The options may not exist yet, in which case the default compiler names apply.
  const TInputOptions* o = InputOptions.get();
  const std::string wanted = language == 0 ? (o ? o->DCCPath : std::string(kDefaultPascalCompiler))
                                           : (o ? o->VisualCLPath : std::string(kDefaultCCompiler));
  const std::string found = FindCompiler(wanted);
  if (found.empty()) {
    compiler = wanted;
    return false;
  }
  const std::string redirect = " >" + ShellQuoted(dir + "/wCompile.er") + " 2>&1";
  out << "#!/bin/sh\n";
  // The C command names its source relative to the task folder, so the script stops if it cannot
  // change there.
  out << "cd " << ShellQuoted(dir) << " || exit 1\n";
  if (language == 0) {
    const std::string units = dir + "/Pascal/units";
    out << "mkdir -p " << ShellQuoted(units) << "\n";
    // -B rebuilds all units and -Cg makes the position-independent code a shared library needs;
    // -FU sends the compiled units to their own folder, which the script empties afterwards.
    out << ShellQuoted(found) << " -B -Mdelphi -Cg " << ShellQuoted("-FU" + units) << " "
        << ShellQuoted("-Fu" + dir + "/Pascal") << " " << ShellQuoted("-Fu" + DataFolder + "/com");
    if (o && !o->DCUPath.empty()) out << " " << ShellQuoted("-Fu" + o->DCUPath);
    for (const std::string& p : SearchPathList) out << " " << ShellQuoted("-Fu" + p);
    out << " " << ShellQuoted("-o" + dir + "/QWTask.so") << " " << ShellQuoted(dir + "/Pascal/QwTask.dpr") << redirect
        << "\n";
    // Saved at once, because the commands after it would overwrite the shell's $? and hide the
    // compiler's exit code.
    out << "status=$?\n";
    out << "echo end >" << ShellQuoted(dir + "/end") << "\n";
    // The wildcards stand outside the quotes, otherwise the shell would look for a file literally
    // named *.ppu.
    out << "rm -f " << ShellQuoted(units) << "/*.ppu " << ShellQuoted(units) << "/*.o\n";
    out << "exit $status\n";
  } else {
    // the generated procedures are long runs of stores into the task's record:
    // with strict aliasing a store of a double need not reload the record's
    // pointers, which makes a chain's right-hand side about a tenth cheaper;
    // -O2 gains no more there and compiles a 32-link chain seven times longer
    out << ShellQuoted(found) << " -shared -fPIC -O1 -fstrict-aliasing";
    // Include folders are searched in the order given: the option's path, then the search path
    // list, then the program's own com folder.
    if (o && !o->VisualCHPath.empty()) out << " " << ShellQuoted("-I" + o->VisualCHPath);
    for (const std::string& p : SearchPathList) out << " " << ShellQuoted("-I" + p);
    out << " " << ShellQuoted("-I" + DataFolder + "/com");
    if (o && !o->VisualCLibPath.empty()) out << " " << ShellQuoted("-L" + o->VisualCLibPath);
    out << " -o " << ShellQuoted(dir + "/QWTask.so") << " C/QwTask.cpp "
        << ShellQuoted("-Wl,--version-script=" + dir + "/C/QwTask.map") << redirect << "\n";
    out << "status=$?\n";
    out << "echo end >" << ShellQuoted(dir + "/end") << "\n";
    out << "exit $status\n";
  }
  return true;
}

// the leading integer of a text (0 when it has none)
int32_t LeadingInteger(const std::string& s) {
  int32_t n = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    // Further digits are dropped once n has nine of them, so the result is at most 999,999,999 and
    // cannot overflow.
    if (n < 100000000) n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::string ModelTaskFolder(TQWMBSObject& model) {
  // An external subsystem's folder goes by its ParentName, not by its own name, so subsystems with
  // the same ParentName and external path share one.
  if (auto* sub = dynamic_cast<TMBSSubsystem*>(&model)) return sub->GetExternalPath() + "/" + sub->ParentName;
  return model.fPath + "/" + model.GetName();
}

std::string ShellQuoted(const std::string& text) {
  std::string r = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'')
      r += "'\\''";
    else
      r += c;
  }
  return r + "'";
}

std::string FindCompiler(const std::string& name) {
  if (name.empty()) return {};
  auto executable = [](const std::string& p) { return FileExists(p) && access(p.c_str(), X_OK) == 0; };
  // A name with a slash is taken as a path and is not looked for in PATH, as in the shell.
  if (name.find('/') != std::string::npos) return executable(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  if (!path) return {};
  const std::string paths = path;
  // The comparison admits a == size so that a trailing colon counts as an empty entry: for "/bin:"
  // the second pass starts at 5, the length, and looks in the current folder.
  for (size_t a = 0; a <= paths.size();) {
    size_t b = paths.find(':', a);
    if (b == std::string::npos) b = paths.size();
    const std::string folder = b > a ? paths.substr(a, b - a) : std::string(".");
    if (executable(folder + "/" + name)) return folder + "/" + name;
    a = b + 1;
  }
  return {};
}

// The base ends with a dot, so QWTask.dsk becomes QWTask.~dsk. An older hidden copy is removed
// first, and files that do not exist are passed over.
void HideProjectFiles(const std::string& base) {
  for (const char* ext : {"dsk", "cfg", "dof"}) {
    std::error_code ec;
    fs::remove(base + "~" + ext, ec);
    fs::rename(base + ext, base + "~" + ext, ec);
  }
}

void RestoreProjectFiles(const std::string& base) {
  for (const char* ext : {"dsk", "cfg", "dof"}) {
    std::error_code ec;
    // Where nothing was hidden the rename fails without effect.
    fs::rename(base + "~" + ext, base + ext, ec);
  }
}

int32_t ParseCompilerErrors(TQWMBSObject& model, std::string& taskName, std::string& fileName, int32_t& line,
                            std::string& message) {
  std::ifstream in(ModelTaskFolder(model) + "/wCompile.er", std::ios::binary);
  if (!in) return 0;
  std::string l;
  bool found = false;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    const std::string low = Lower(l);
    // The first line containing either word in any case is taken, wherever the word stands in it.
    if (low.find("error") != std::string::npos || low.find("fatal") != std::string::npos) {
      found = true;
      break;
    }
  }
  if (!found) return 0;
  taskName = SyntParam.SyntTaskName;
  message = l;
  fileName.clear();
  line = 0;
  const size_t paren = l.find('(');
  // g++: file:line:column: error: text
  const size_t colon = l.find(':');
  if (colon != std::string::npos && colon > 0 && (paren == std::string::npos || colon < paren) && colon + 1 < l.size() &&
      std::isdigit(static_cast<unsigned char>(l[colon + 1]))) {
    fileName = l.substr(0, colon);
    line = LeadingInteger(l.substr(colon + 1));
  } else if (paren != std::string::npos) {
    // fpc: file(line,column) Error: text
    fileName = l.substr(0, paren);
    const size_t close = l.find(')', paren);
    // LeadingInteger stops at the comma, so QwTask.dpr(12,5) yields 12. Without a closing bracket
    // the rest of the line is read the same way.
    line = LeadingInteger(l.substr(paren + 1, close == std::string::npos ? std::string::npos : close - paren - 1));
  }
  return 1;
}

int32_t CompileTimeLimitSeconds(uintmax_t sourceBytes) {
  // A missing setting reads as 0, and zero or a negative value selects the limit computed from the
  // source size.
  const int32_t set = RegReadInteger(kCompileLimitSetting, 0);
  if (set > 0) return std::min(set, kLongestCompileSeconds);
  // Rounded up to whole megabytes: one byte counts as 1 and gives 120 + 120 = 240 seconds, 3.5 MB
  // count as 4 and give 600, and no source gives 120.
  const uintmax_t megabytes = (sourceBytes + (1u << 20) - 1) >> 20;
  const uintmax_t seconds = kBaseCompileSeconds + kCompileSecondsPerMegabyte * megabytes;
  return static_cast<int32_t>(std::min<uintmax_t>(seconds, kLongestCompileSeconds));
}

bool CompileSubsystem(TQWMBSObject& model, int32_t language, std::vector<std::string>& log) {
  const std::string dir = ModelTaskFolder(model);
  if (language != 0 && language != 1) return false;
  const std::string script = dir + "/CompWDll.sh";
  {
    // the compiler is looked for first: without it nothing of the task folder changes
    const TInputOptions* o = InputOptions.get();
    const std::string wanted = language == 0 ? (o ? o->DCCPath : std::string(kDefaultPascalCompiler))
                                             : (o ? o->VisualCLPath : std::string(kDefaultCCompiler));
    if (FindCompiler(wanted).empty()) {
      ShowErrorByCode(218, wanted, 1);
      return false;
    }
  }
  const std::string library = dir + "/QWTask.so";
  // every file the compile writes lies in the task folder, reached without a link
  for (const char* f : {"/CompWDll.sh", "/QWTask.so", "/QwTask.o", "/wCompile.er", "/end", "/C/QwTask.map",
                        "/Pascal/units/QwTask.o"}) {
    if (std::string why = platform::PathOutsideFolder(dir, dir + f); !why.empty()) {
      AppMessageDlg(FormatResText(456, {dir + f, why}), mtError, mbOK);
      return false;
    }
  }
  {
    std::error_code ec;
    // An old library that cannot be deleted ends the compile here, since its presence afterwards
    // would be taken for success.
    if (fs::exists(library, ec) && !fs::remove(library, ec)) {
      AppMessageDlg(FormatOneString(GetResText(577), library), mtError, mbOK);
      return false;
    }
  }
  // The linker takes the exported names from the .map file, so it has to be written before the
  // script runs; the Pascal command does not use it.
  if (language == 1 && !WriteVersionScript(dir + "/C/QwTask.def", dir + "/C/QwTask.map")) {
    AppMessageDlg(FormatOneString(GetResText(389), dir + "/C/QwTask.map"), mtError, mbOK);
    return false;
  }
  {
    std::ostringstream out;
    std::string compiler, why;
    if (!WriteScript(out, dir, language, compiler)) {
      ShowErrorByCode(218, compiler, 1);
      return false;
    }
    // made afresh: a link in the script's place is not written through
    if (!platform::AtomicWriteFile(script, out.str(), &why)) {
      AppMessageDlg(FormatResText(456, {script, why}), mtError, mbOK);
      return false;
    }
  }
  // Leftovers must go before the run: if the shell wrote no new wCompile.er, the messages of the
  // previous compile would be reported as this one's.
  for (const char* f : {"/QwTask.o", "/QWTask.so", "/wCompile.er", "/end"}) RemoveFile(dir + f);
  const std::string base = dir + (language == 0 ? "/Pascal/QWTask." : "/C/QWTask.");
  // No return follows between here and RestoreProjectFiles, so the hidden files get their names
  // back on success and failure alike.
  HideProjectFiles(base);
  const int32_t limit = CompileTimeLimitSeconds(TaskSourceBytes(dir, language));
  // The script is passed to the shell as an argument, so it needs no execute permission.
  const platform::ProcessResult run = platform::RunProcess("/bin/sh", {script}, dir, limit * 1000);
  // a library left behind by a compile that was stopped is not trusted
  if (run.timedOut || !run.started) RemoveFile(library);
  // The file decides, not the exit code, which appears only in the message about a missing
  // library.
  const bool result = FileExists(library);
  // the program built this library itself: loading it asks nobody
  if (result) TrustLibraryFile(library);
  RemoveFile(dir + "/end");
  std::string task, file, message;
  int32_t line = 0;
  // a compile without a library says why, and that the model stays on its numeric equations
  auto failed = [&](const std::string& text) {
    log.push_back("   " + text);
    log.push_back("   " + GetResText(kMsgNumericEquations));
    AppMessageDlg(text + "\n" + GetResText(kMsgNumericEquations), mtError, mbOK);
  };
  if (!run.started) {
    failed(FormatOneString(GetResText(kMsgCompilerNotStarted), script));
  } else if (run.timedOut) {
    const std::string tail = CompilerOutputTail(dir, 5);
    failed(FormatOneString(GetResText(kMsgCompileTimedOut), std::to_string(limit)) + (tail.empty() ? "" : "\n" + tail));
  } else if (ParseCompilerErrors(model, task, file, line, message) == 1) {
    failed(message);
    if (!file.empty()) {
      std::string path = file;
      if (path.front() != '/') {
        // Compilers run in the task folder, so a relative name is resolved from there first.
        path = dir + "/" + file;
        // fpc names a unit by its file name alone
        if (!FileExists(path)) path = dir + (language == 0 ? "/Pascal/" : "/C/") + file;
      }
      if (FileExists(path) && generator::Services().OpenInEditor)
        generator::Services().OpenInEditor(path, line > 0 ? line - 1 : 0);
    }
  } else if (!result) {
    const std::string tail = CompilerOutputTail(dir, 5);
    // A crashed compiler has no exit code to show, so a dash takes its place, as it does for empty
    // output.
    failed(FormatResText(kMsgCompileNoLibrary, {run.crashed ? std::string("-") : std::to_string(run.exitCode),
                                                tail.empty() ? std::string("-") : tail}));
  }
  RestoreProjectFiles(base);
  RemoveFile(dir + "/end");
  return result;
}

void CompileTaskDll(TQWMBSObject& model, int32_t language, std::vector<std::string>* log) {
  std::vector<std::string> own;
  // Callers without a log get a local one, so the code below can append without checking.
  std::vector<std::string>& l = log ? *log : own;
  // the name is the task folder's: one plain part of the path
  if (!IsValidModelName(model.GetName())) {
    AppMessageDlg(FormatOneString(GetResText(386), model.GetName()), mtError, mbOK);
    l.push_back("   " + GetResText(576));
    return;
  }
  l.push_back("Compiling : " + model.fPath + "-->" + model.GetName());
  // Kept because the compiles below overwrite both fields; they are put back before the closing
  // message.
  const std::string task = SyntParam.SyntTaskName, folder = SyntParam.SyntUserPath;
  SyntParam.SyntTaskName = model.GetName();
  SyntParam.SyntUserPath = model.fPath;
  bool ok = CompileSubsystem(model, language, l);
  l.push_back("   " + GetResText(ok ? 575 : 576));
  // the external subsystems, each folder once
  std::vector<std::string> done;
  const int32_t n = model.ElementCount(etSubsystem, false, false);
  for (int32_t i = 0; i < n; ++i) {
    auto* element = dynamic_cast<TSubsystem*>(model.GetElement(i, etSubsystem, false));
    if (!element || element->GetSubsType() != ssMBSExternal) continue;
    TMBSSubsystem* sub = element->GetMBSModel();
    if (!sub) continue;
    // Lower case makes names that differ only in case count as the same folder, so the second of
    // them is logged and not compiled again.
    const std::string key = Lower(sub->ParentName);
    bool seen = false;
    for (const std::string& d : done) seen = seen || d == key;
    done.push_back(key);
    if (seen) {
      l.push_back("QWTask.DLL exists : -->" + sub->GetName());
      continue;
    }
    const std::string f = sub->GetExternalPath() + "/" + sub->ParentName;
    // Any value other than 1 is treated as Pascal, so CompileSubsystem gets only the two languages
    // it accepts.
    const int32_t subLanguage = sub->EquationLanguage == 1 ? 1 : 0;
    // a model on numeric equations needs no library: its folder has no task
    // source unless one was generated for it on purpose
    if (!sub->fEquationSymbolic && !FileExists(f + (subLanguage == 1 ? "/C/QwTask.cpp" : "/Pascal/QwTask.dpr"))) {
      l.push_back("Numeric equations, nothing to compile : -->" + sub->GetName());
      continue;
    }
    const std::string user = f + (subLanguage == 1 ? "/C/Cl" : "/Pascal/Cl") + sub->ParentName +
                             (subLanguage == 1 ? ".hpp" : ".pas");
    std::error_code e1, e2, e3;
    const auto lib = fs::last_write_time(f + "/QWTask.so", e1);
    const auto input = fs::last_write_time(f + "/input.dat", e2);
    const auto source = fs::last_write_time(user, e3);
    // The library is kept if it exists, is not older than input.dat and is strictly newer than the
    // user's source file. A missing input.dat or user file does not force a compile, but equal
    // times of library and user file do.
    if (!e1 && (e2 || lib >= input) && (e3 || lib > source)) {
      l.push_back("Old DLL exists : -->" + sub->GetName());
      continue;
    }
    l.push_back("Compiling : " + sub->fPath + "-->" + sub->GetName());
    SyntParam.SyntTaskName = sub->ParentName;
    SyntParam.SyntUserPath = sub->GetExternalPath();
    // Called on its own line because ok && CompileSubsystem(...) would skip the remaining
    // subsystems after the first failure.
    const bool subOk = CompileSubsystem(*sub, subLanguage, l);
    ok = ok && subOk;
    l.push_back("   " + GetResText(subOk ? 575 : 576));
  }
  SyntParam.SyntTaskName = task;
  SyntParam.SyntUserPath = folder;
  // One message covers the whole run, so a single failed subsystem turns it into an error even
  // when the model itself compiled.
  AppMessageDlg(GetResText(ok ? 575 : 576), ok ? mtInformation : mtError, mbOK);
}

}  // namespace qw
