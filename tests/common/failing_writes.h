#pragma once
// The test program's own write and pwrite, which come before the C library's
// and fail with ENOSPC on demand: a full disk for the code under test.
// Include this header in one source file of a test program only.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

namespace qw::test {
// while set, write to a file (not to the standard streams) fails
inline bool FailWrites = false;
// while set, every pwrite fails
inline bool FailPositionedWrites = false;
}  // namespace qw::test

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  using Real = ssize_t (*)(int, const void*, size_t);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "write"));
  if (qw::test::FailWrites && fd > 2) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, n);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  using Real = ssize_t (*)(int, const void*, size_t, off_t);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pwrite"));
  if (qw::test::FailPositionedWrites) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, n, offset);
}
