// SPDX-License-Identifier: MIT
#include "process/standard_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "process/error_table.h"
#include "process/write_all_posix.h"

namespace process {
namespace {

// WriteAll gives 0 or an errno value; StatusFor turns the latter into the program's error number,
// told that a write failed.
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

int StandardErrorTerminalWidth() {
  if (isatty(STDERR_FILENO) != 1) return 0;
  winsize size = {};
  // A terminal can answer the call yet report zero columns; 0 would read as "no terminal" to the
  // caller, so 80 is given.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return 80;
  }
  return size.ws_col;
}

}  // namespace process
