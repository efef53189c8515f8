#pragma once
// Runs a call that might never end in a child process bounded in time and
// resident memory, so that a test of a hostile input fails instead of hanging
// or eating the machine. The call returns a short text that describes its
// outcome; the parent gets that text, or nothing with the reason why.
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace qw::test {

struct TCallBounds {
  // a guard against a call that never ends, wide enough for a sanitizer
  // build on a loaded machine
  std::chrono::milliseconds time{std::chrono::seconds(60)};
  // bytes the call may add to what the process held when it began (a child
  // starts with its parent's pages, which earlier tests may have grown)
  size_t resident = size_t{768} << 20;
};

namespace detail {
// resident bytes of a process, 0 when it cannot be read
inline size_t ResidentBytes(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  size_t pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}
}  // namespace detail

// the call's text; nullopt when it ran out of time or memory or crashed
// (Why says which)
inline std::optional<std::string> RunBounded(const std::function<std::string()>& Call,
                                             std::string* Why = nullptr, TCallBounds Bounds = {}) {
  auto fail = [Why](const char* reason) -> std::optional<std::string> {
    if (Why) *Why = reason;
    return std::nullopt;
  };
  int fd[2];
  if (pipe(fd) != 0) return fail("no pipe");
  std::fflush(stdout);
  std::fflush(stderr);
  const size_t before = detail::ResidentBytes(getpid());
  const pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return fail("no fork");
  }
  if (pid == 0) {
    // the child: the call, its text into the pipe, and out without cleanup
    close(fd[0]);
    std::string r;
    try {
      r = Call();
    } catch (const std::exception& e) {
      r = std::string("uncaught: ") + e.what();
    } catch (...) {
      r = "uncaught";
    }
    const char* p = r.data();
    size_t left = r.size();
    while (left > 0) {
      const ssize_t n = write(fd[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    close(fd[1]);
    _exit(0);
  }

  close(fd[1]);
  std::string text;
  const char* stopped = nullptr;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    pollfd pf{fd[0], POLLIN, 0};
    if (poll(&pf, 1, 20) > 0) {
      char buffer[4096];
      const ssize_t n = read(fd[0], buffer, sizeof buffer);
      if (n <= 0) break;  // the child is done
      text.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (std::chrono::steady_clock::now() - start > Bounds.time) {
      stopped = "out of time";
    } else if (detail::ResidentBytes(pid) > before + Bounds.resident) {
      stopped = "out of memory";
    }
    if (stopped) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (stopped) return fail(stopped);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("crashed");
  return text;
}

}  // namespace qw::test
