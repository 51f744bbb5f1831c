#include "platform/standard_output.h"

#include <unistd.h>

#include <cerrno>

#include "platform/error_numbers.h"

namespace platform {

int WriteStandardOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrorNumberFor(errno, IoSide::kWrite);
    if (n == 0) return kDiskFull;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace platform
