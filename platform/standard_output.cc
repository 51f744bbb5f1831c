/*
 * Sends text to standard output and turns a failed write's errno value into a failure-report error
 * number.
 */
#include "platform/standard_output.h"

#include <unistd.h>

#include "platform/error_numbers.h"
#include "platform/write_all.h"

namespace platform {

int WriteStandardOutput(std::string_view text) {
  const int error = WriteAll(STDOUT_FILENO, text.data(), text.size());
  return error == 0 ? 0 : ErrorNumberFor(error, IoSide::kWrite);
}

}  // namespace platform
