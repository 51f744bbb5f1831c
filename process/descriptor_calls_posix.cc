// SPDX-License-Identifier: MIT
#include "process/descriptor_calls_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace process {

// Without pipe2 (macOS) there is a moment for another thread's child to
// inherit the ends; this program starts its children from one thread.
int CloseOnExecPipe(int fds[2]) {
  if (pipe(fds) != 0) return -1;
  if (fcntl(fds[0], F_SETFD, FD_CLOEXEC) != 0 ||
      fcntl(fds[1], F_SETFD, FD_CLOEXEC) != 0) {
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    errno = error;
    return -1;
  }
  return 0;
}

int PlaceHolderFlags() { return O_RDONLY | O_DIRECTORY; }

}  // namespace process
