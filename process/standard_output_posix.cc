// SPDX-License-Identifier: MIT
#include "process/standard_output.h"

#include <unistd.h>

#include "process/error_table.h"
#include "process/write_all_posix.h"

namespace process {
namespace {

Status WriteTo(int fd, std::string_view text) {
  const int error = WriteAll(fd, text.data(), text.size());
  if (error == 0) return kOk;
  return StatusFor(error, IoSide::kWrite);
}

}  // namespace

Status WriteStandardOutput(std::string_view text) {
  return WriteTo(STDOUT_FILENO, text);
}

Status WriteStandardError(std::string_view text) {
  return WriteTo(STDERR_FILENO, text);
}

}  // namespace process
