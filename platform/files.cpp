#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qw::platform {

namespace {
bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}
}  // namespace

namespace {

// the whole of data at offset (or at the file position when offset < 0)
bool WriteAll(int fd, const char* p, size_t left, int64_t offset, std::string& why) {
  while (left > 0) {
    const ssize_t n = offset < 0 ? ::write(fd, p, left) : ::pwrite(fd, p, left, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      why = "nothing written";
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
  return true;
}

}  // namespace

// A thread that flushes a descriptor's data to disk each time it is asked,
// while the writer goes on; it is joined before the descriptor closes.
class TFlushBehind {
 public:
  explicit TFlushBehind(int fd) : fFd(fd), fThread([this] { Loop(); }) {}
  ~TFlushBehind() {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fStop = true;
    }
    fWake.notify_one();
    fThread.join();
  }
  void Ask() {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fAsked = true;
    }
    fWake.notify_one();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;) {
      fWake.wait(lock, [this] { return fAsked || fStop; });
      if (fStop) return;
      fAsked = false;
      lock.unlock();
      ::fdatasync(fFd);
      lock.lock();
    }
  }
  int fFd;
  std::mutex fMutex;
  std::condition_variable fWake;
  bool fAsked = false, fStop = false;
  std::thread fThread;
};

namespace {
// started on the first request, so that a file written in one piece makes no thread
void AskFlush(std::unique_ptr<TFlushBehind>& flusher, int fd) {
  if (fd < 0) return;
  if (!flusher) flusher = std::make_unique<TFlushBehind>(fd);
  flusher->Ask();
}
}  // namespace

TAtomicFile::TAtomicFile() = default;

TAtomicFile::~TAtomicFile() { Discard(); }

void TAtomicFile::Discard() {
  fFlusher.reset();
  if (fFd < 0) return;
  ::close(fFd);
  ::unlink(fTemp.c_str());
  fFd = -1;
}

namespace {

bool IsTempSuffix(std::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// the temporaries that saves of name left behind in dir when they were
// killed: a save at work holds a lock on its temporary, a dead one does not
void RemoveStaleTemporaries(const fs::path& dir, const std::string& name) {
  const std::string prefix = "." + name + ".";
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0 ||
        !IsTempSuffix(std::string_view(n).substr(prefix.size())))
      continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(it->path().c_str());
    ::close(fd);
  }
}

}  // namespace

std::string WritableTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "it is no plain file";
  // the file's own write permission holds, for the owner of the program too
  mode_t bit = S_IWOTH;
  if (st.st_uid == ::geteuid()) bit = S_IWUSR;
  else if (st.st_gid == ::getegid()) bit = S_IWGRP;
  if (::geteuid() == 0) bit = S_IWUSR | S_IWGRP | S_IWOTH;
  if ((st.st_mode & bit) == 0) return "the file is read-only";
  return {};
}

bool TAtomicFile::Open(const std::string& path) {
  Discard();
  fPath = path;
  fEnd = 0;
  fError.clear();
  fs::path target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // a link or a read-only file in the file's place is not replaced
  fError = WritableTarget(path);
  if (!fError.empty()) return false;
  RemoveStaleTemporaries(dir, target.filename().string());
  fTemp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  fFd = ::mkstemp(fTemp.data());
  if (fFd < 0) {
    fError = std::strerror(errno);
    return false;
  }
  // held until the descriptor closes: the next save sees that this one is alive
  ::flock(fFd, LOCK_EX | LOCK_NB);
  return true;
}

bool TAtomicFile::Write(std::string_view data) { return WriteAt(fEnd, data); }

bool TAtomicFile::WriteAt(uint64_t offset, std::string_view data) {
  if (fFd < 0) return false;
  std::string why;
  if (!WriteAll(fFd, data.data(), data.size(), static_cast<int64_t>(offset), why)) {
    fError = why;
    Discard();
    return false;
  }
  fEnd = std::max(fEnd, offset + data.size());
  return true;
}

void TAtomicFile::FlushBehind() { AskFlush(fFlusher, fFd); }

bool TAtomicFile::Commit() {
  if (fFd < 0) return false;
  fFlusher.reset();
  // keep the permissions of the file replaced, else the usual ones
  struct stat st {};
  mode_t mode = 0644;
  if (::lstat(fPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  ::fchmod(fFd, mode);
  // the descriptor is closed whether the flush works or not
  std::string why;
  if (::fsync(fFd) != 0) why = std::strerror(errno);
  if (::close(fFd) != 0 && why.empty()) why = std::strerror(errno);
  fFd = -1;
  if (why.empty() && ::rename(fTemp.c_str(), fPath.c_str()) != 0) why = std::strerror(errno);
  if (!why.empty()) {
    ::unlink(fTemp.c_str());
    fError = why;
    return false;
  }
  // the folder's entry is flushed too, so that the rename survives a crash;
  // the new file is in place already, so a folder that cannot be flushed
  // does not fail the write
  fs::path dir = fs::path(fPath).parent_path();
  if (dir.empty()) dir = ".";
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool AtomicWriteFile(const std::string& path, std::string_view data, std::string* error) {
  TAtomicFile f;
  const bool ok = f.Open(path) && f.Write(data) && f.Commit();
  if (!ok && error) *error = f.Error();
  return ok;
}

TAppendFile::TAppendFile() = default;

TAppendFile::~TAppendFile() { Close(); }

bool TAppendFile::Open(const std::string& path, bool truncate) {
  Close();
  fFailed = false;
  fError.clear();
  // a link in the file's place is not written through
  fFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : O_APPEND), 0644);
  if (fFd < 0) {
    fError = std::strerror(errno);
    return false;
  }
  return true;
}

bool TAppendFile::Write(const void* data, size_t size) {
  if (fFd < 0 || fFailed) return false;
  const off_t before = ::lseek(fFd, 0, SEEK_END);
  if (!WriteAll(fFd, static_cast<const char*>(data), size, -1, fError)) {
    // a write cut short by a full disk leaves no part of its data: the file
    // ends where the last whole write ended, and nothing more is written
    if (before >= 0 && ::ftruncate(fFd, before) == 0) ::lseek(fFd, before, SEEK_SET);
    fFailed = true;
    return false;
  }
  return true;
}

void TAppendFile::FlushBehind() { AskFlush(fFlusher, fFd); }

bool TAppendFile::Close() {
  fFlusher.reset();
  if (fFd < 0) return !fFailed;
  if (::close(fFd) != 0 && !fFailed) {
    fError = std::strerror(errno);
    fFailed = true;
  }
  fFd = -1;
  return !fFailed;
}

TMappedFile::~TMappedFile() { Close(); }

void TMappedFile::Close() {
  if (fData) ::munmap(const_cast<char*>(fData), fSize);
  fData = nullptr;
  fSize = 0;
}

bool TMappedFile::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && st.st_size > 0) {
    // the whole file at once, not a fault per page
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) ok = false;
    else {
      fData = static_cast<const char*>(p);
      fSize = static_cast<size_t>(st.st_size);
    }
  }
  ::close(fd);
  return ok;
}

void DropCachedPages(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

bool RemoveFileBehind(const std::string& path) {
  // the space of a removed file is freed when its last descriptor closes:
  // that close is left to a thread that touches nothing else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (::unlink(path.c_str()) != 0) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  if (fd >= 0) {
    try {
      std::thread([fd] { ::close(fd); }).detach();
    } catch (...) {
      ::close(fd);
    }
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& data) {
  data.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string PathOutsideFolder(const std::string& folder, const std::string& path) {
  const fs::path base = fs::path(folder).lexically_normal();
  const fs::path whole = fs::path(path).lexically_normal();
  // lexically below the folder: no ".." climbs out of it
  const fs::path rel = whole.lexically_relative(base);
  if (rel.empty() || *rel.begin() == ".." || rel == ".") return "it is not inside the folder " + folder;
  // no link on the way down: a folder shipped as a link leads elsewhere
  fs::path at = base;
  for (const fs::path& part : rel) {
    if (part.empty() || part == ".") continue;
    at /= part;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(at, ec);
    if (ec || st.type() == fs::file_type::not_found) break;
    if (st.type() == fs::file_type::symlink) return at.string() + " is a symbolic link";
  }
  return {};
}

std::string ExecutablePath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string FindFileNoCase(const std::string& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(fs::path(folder) / name, ec)) return name;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    std::string n = e.path().filename().string();
    if (SameNoCase(n, name)) return n;
  }
  return {};
}

}  // namespace qw::platform
