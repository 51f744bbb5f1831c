// SPDX-License-Identifier: MIT
// Plain text on the standard output and error streams: the answers to
// --help and --version, and the screen's text where no terminal shows it.
#ifndef BAC2STK_PROCESS_STANDARD_OUTPUT_H_
#define BAC2STK_PROCESS_STANDARD_OUTPUT_H_

#include <string_view>

#include "process/status.h"

namespace process {

// Writes all of `text`, or fails with the error number of the write.
Status WriteStandardOutput(std::string_view text);
Status WriteStandardError(std::string_view text);

// Returns the width in columns of the terminal that standard error is, 80 when
// it cannot be read; 0 when standard error is no terminal (a log, a pipe).
int StandardErrorTerminalWidth();

}  // namespace process

#endif  // BAC2STK_PROCESS_STANDARD_OUTPUT_H_
