// SPDX-License-Identifier: MIT
// Every status the program exits with, so that a script can tell its ends
// apart. A failure exits with its error number.
#ifndef BAC2STK_PROCESS_EXIT_STATUS_H_
#define BAC2STK_PROCESS_EXIT_STATUS_H_

#include "process/status.h"

namespace process {

// The .STK is written and on disk.
inline constexpr int kExitConverted = 0;
// A usage report: a wrong call, nothing touched.
inline constexpr int kExitUsage = 1;
// A break (Ctrl-C) took effect.
inline constexpr int kExitBreak = 255;

// The status of a failure end: its error number, 2 to 162 (kNone, 0,
// for an answer such as --help that was written).
constexpr int ExitStatusFor(ErrorNumber number) {
  return static_cast<int>(number);
}

}  // namespace process

#endif  // BAC2STK_PROCESS_EXIT_STATUS_H_
