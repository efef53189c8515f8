#pragma once
// Starting a program with an argument list and waiting for it.
#include <string>
#include <vector>

namespace qw::platform {

struct ProcessResult {
  bool started = false;   // the program could be started
  bool timedOut = false;  // killed when the time limit ran out
  int exitCode = -1;      // exit code when it ended normally
  bool crashed = false;   // ended by a signal
};

// Runs program with args in workDir (empty: the program's folder) and waits at
// most timeoutMs milliseconds (negative: no limit). No shell is involved.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, int timeoutMs);

}  // namespace qw::platform
