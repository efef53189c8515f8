/*
 * Runs a child process through QProcess to its end or its time limit; the ProcessResult starts out
 * as "not started" and gains a field at each stage reached.
 */
#include "platform/process.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <unistd.h>

namespace qw::platform {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, int timeoutMs) {
  ProcessResult r;
  QProcess p;
  QStringList a;
  for (const auto& s : args) a << QString::fromStdString(s);
  QString prog = QString::fromStdString(program);
  p.setProgram(prog);
  p.setArguments(a);
  QString dir = workDir.empty() ? QFileInfo(prog).absolutePath() : QString::fromStdString(workDir);
  if (!dir.isEmpty() && QFileInfo(dir).isDir()) p.setWorkingDirectory(dir);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.setStandardInputFile(QProcess::nullDevice());
  // a group of its own, so that a time-out ends the programs it started too
  p.setChildProcessModifier([] { ::setpgid(0, 0); });
  p.start();
  if (!p.waitForStarted(30000)) return r;
  r.started = true;
  // False also comes back when the process has already ended, so the state decides whether this is
  // a time-out.
  if (!p.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs)) {
    if (p.state() != QProcess::NotRunning) {
      r.timedOut = true;
      // A negative pid addresses the group that setpgid made under the child's own pid; p.kill()
      // reaches the child alone.
      if (qint64 pid = p.processId(); pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
      p.kill();
      p.waitForFinished(5000);
      return r;
    }
  }
  r.crashed = p.exitStatus() == QProcess::CrashExit;
  if (!r.crashed) r.exitCode = p.exitCode();
  return r;
}

}  // namespace qw::platform
