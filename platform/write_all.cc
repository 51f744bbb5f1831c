/*
 * Repeats write() until the buffer is drained or a call fails, since one call may take only part.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace platform
