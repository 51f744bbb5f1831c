// SPDX-License-Identifier: MIT
// Every status the programs exit with, so that a script can tell their ends
// apart. A failure of bac2stk exits with its error number.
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

// bac2stk-all's own: every ticker converted; some failed (or none was
// listed); it could not run at all, and nothing was converted; a Ctrl-C
// stopped it, as a shell shows one.
inline constexpr int kBatchConverted = 0;
inline constexpr int kBatchSomeFailed = 1;
inline constexpr int kBatchCannotRun = 2;
inline constexpr int kBatchInterrupted = 130;
// SIGTERM or SIGHUP ended it, once the runs under way had ended: as a shell
// shows a process that died of the signal.
constexpr int BatchStatusForSignal(int signal) { return 128 + signal; }

// The status of a failure end: its error number, 2 to 162 (kNone, 0,
// for an answer such as --help that was written).
constexpr int ExitStatusFor(ErrorNumber number) {
  return static_cast<int>(number);
}

}  // namespace process

#endif  // BAC2STK_PROCESS_EXIT_STATUS_H_
