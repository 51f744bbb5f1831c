// SPDX-License-Identifier: MIT
// How the program starts and every way it ends.
//
// The end sequence, for a normal end and a failure end alike:
//  1. the signals that end the program are blocked for good, so that nothing
//     is done twice;
//  2. the stop steps run: nothing runs beside the main thread any more;
//  3. the console is closed, which acts on a pending break (status 255);
//  4. on a failure end, the early-end hooks run (a half-made file goes, the
//     terminal gets its modes back); a signal that ends the program runs
//     them too, from its handler;
//  5. every signal action saved at start is given back;
//  6. on a failure end, the diagnostic line goes to standard error where
//     that is a log, then the failure report to standard output;
//  7. the wait at exit: where the window closes with the program (Windows,
//     started from Explorer), a key is waited for;
//  8. the process exits with its status.
#ifndef BAC2STK_PROCESS_PROGRAM_END_H_
#define BAC2STK_PROCESS_PROGRAM_END_H_

#include <cstdint>
#include <string_view>

#include "process/status.h"

namespace process {

// Catches the signals that end the program (see CatchEndSignals), and
// memory running out: that ends the program as a general failure (162) at
// `out_of_memory_location`, like a failed check.
void StartProgram(uint32_t out_of_memory_location);

// What closing the console at the end of the program found: whether a
// pending break took effect there, which turns the end into status 255, and
// whether standard error is a log rather than the terminal the screen was
// drawn on.
struct ConsoleEnded {
  bool broken = false;
  bool error_is_log = true;
};
using ConsoleEnd = ConsoleEnded (*)();
void SetConsoleEnd(ConsoleEnd end);

// Sets step 7, run just before the process exits: the console sets it
// where the window closes with the program.
using ExitWait = void (*)();
void SetExitWait(ExitWait wait);

// Stops work that runs beside the main thread; not run from a signal
// handler, since a signal ends the threads with the process. A step added
// again is not added twice.
// REQUIRES: at most four steps in a run.
using StopStep = void (*)();
void AddStopStep(StopStep step);

// Ends the program normally, with `status`.
[[noreturn]] void EndProgram(int status);

// Ends the program as a failure: writes "Runtime error NNN at SSSS:OOOO." to
// standard output and exits with the error number. `location` is the segment in
// its high 16 bits. Where standard error is a log, "bac2stk: NAME: REASON" goes
// there first: `name` is the file the failed step worked on (left out when
// empty), REASON the system's text for the failure.
[[noreturn]] void FailureEnd(Status status, uint32_t location,
                             std::string_view name);

}  // namespace process

#endif  // BAC2STK_PROCESS_PROGRAM_END_H_
