/*
 * Holds the one mutable table of system calls that callers get by reference, so replacing an entry
 * there changes what the next call through the table does.
 */
#include "platform/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// openat is variadic, so its address does not fit the table's four-argument pointer; this wrapper
// does.
int SystemOpenAt(int dir_fd, const char* path, int flags, mode_t mode) {
  return ::openat(dir_fd, path, flags, mode);
}

}  // namespace

FileCalls& ActiveFileCalls() {
  static FileCalls calls = {SystemOpenAt, ::read,      ::write,  ::fsync,
                            ::close,      ::fchown,    ::fchmod, ::linkat,
                            ::renameat,   ::fdopendir, ::readdir};
  return calls;
}

int OpenRetrying(int dir_fd, const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ActiveFileCalls().openat(dir_fd, path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace platform
