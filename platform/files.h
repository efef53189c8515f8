#pragma once
// File services: atomic writes, the program's own path, case-insensitive lookup.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qw::platform {

class TFlushBehind;

// A file written under a temporary name in the folder of its path and put in
// place whole by Commit (flushed to disk, renamed over the path, the folder
// flushed). Destroyed or failed before Commit, the temporary is removed and
// the old file stays. Open refuses a path that is a symbolic link or a file
// without write permission, and removes the temporaries of killed saves of
// the same file.
class TAtomicFile {
 public:
  TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;
  ~TAtomicFile();
  bool Open(const std::string& path);
  // data at the end of what was written, or at offset
  bool Write(std::string_view data);
  bool WriteAt(uint64_t offset, std::string_view data);
  // what was written so far goes to the disk beside the writer, so that
  // Commit has little left to wait for
  void FlushBehind();
  bool Commit();
  // why the last call failed
  const std::string& Error() const { return fError; }

 private:
  void Discard();
  int fFd = -1;
  std::string fPath, fTemp, fError;
  uint64_t fEnd = 0;
  std::unique_ptr<TFlushBehind> fFlusher;
};

// A file open for appending: whole writes, and what was written sent to the
// disk beside the writer, so that a later flush of the file waits less.
class TAppendFile {
 public:
  TAppendFile();
  TAppendFile(const TAppendFile&) = delete;
  TAppendFile& operator=(const TAppendFile&) = delete;
  ~TAppendFile();
  // truncate: the file starts empty, else writes go after its present end;
  // a symbolic link in the path's place is refused
  bool Open(const std::string& path, bool truncate);
  bool IsOpen() const { return fFd >= 0; }
  // the whole of data, or (a full disk) none of it: the file then keeps what
  // the writes before wrote and takes no more writes
  bool Write(const void* data, size_t size);
  void FlushBehind();
  // false when a write since Open failed or the close did
  bool Close();
  const std::string& Error() const { return fError; }

 private:
  int fFd = -1;
  bool fFailed = false;
  std::string fError;
  std::unique_ptr<TFlushBehind> fFlusher;
};

// A whole file mapped read-only; an empty file maps to no bytes.
class TMappedFile {
 public:
  TMappedFile() = default;
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;
  ~TMappedFile();
  bool Open(const std::string& path);
  void Close();
  const char* Data() const { return fData; }
  size_t Size() const { return fSize; }

 private:
  const char* fData = nullptr;
  size_t fSize = 0;
};

// Writes data to a temporary file in the folder of path, flushes it to disk,
// renames it over path and flushes the folder. On failure the old file is
// untouched, the temporary is removed and closed, false is returned and
// error says why.
bool AtomicWriteFile(const std::string& path, std::string_view data, std::string* error = nullptr);

// Why path cannot be replaced by a save: a symbolic link, no plain file, a
// file without write permission; empty when it can (or does not exist).
std::string WritableTarget(const std::string& path);

// Why path is no place for a file of folder: it lies outside the folder, or a
// symbolic link is on its way down from the folder (or is the file itself);
// empty when it is a place inside.
std::string PathOutsideFolder(const std::string& folder, const std::string& path);

// Lets the system drop the cached pages of a file that is flushed and read no
// more, so that removing it later costs less.
void DropCachedPages(const std::string& path);

// Removes a file at once; the system's work of freeing its space is done on a
// thread of its own, so that the caller does not wait for it. False when the
// file could not be removed.
bool RemoveFileBehind(const std::string& path);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data);

// Full path of the running program file.
std::string ExecutablePath();

// Name of an entry of folder that equals name without regard to letter case
// (the exact spelling wins); empty when none.
std::string FindFileNoCase(const std::string& folder, const std::string& name);

}  // namespace qw::platform
