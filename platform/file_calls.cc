#include "platform/file_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {
namespace {

int SystemOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

}  // namespace

FileCalls& ActiveFileCalls() {
  static FileCalls calls = {SystemOpen, ::read,  ::write,
                            ::fsync,    ::close, ::rename};
  return calls;
}

}  // namespace platform
