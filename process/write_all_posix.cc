// SPDX-License-Identifier: MIT
#include "process/write_all_posix.h"

#include <unistd.h>

#include <cerrno>

namespace process {

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    // Nothing was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Without this, a size that never shrinks would loop forever.
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace process
