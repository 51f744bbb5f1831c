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
//  6. on a failure end, the failure report goes to standard output;
//  7. the process exits with its status.
#ifndef BAC2STK_PROCESS_PROGRAM_END_H_
#define BAC2STK_PROCESS_PROGRAM_END_H_

#include <cstdint>

#include "util/status.h"

namespace process {

// Catches the signals that end the program (see CatchEndSignals).
void StartProgram();

// Closes the console at the end of the program; returns true when a pending
// break took effect there, which turns the end into status 255.
using ConsoleEnd = bool (*)();
void SetConsoleEnd(ConsoleEnd end);

// Stops work that runs beside the main thread; not run from a signal
// handler, since a signal ends the threads with the process.
using StopStep = void (*)();
void AddStopStep(StopStep step);

// The normal end, with `status`.
[[noreturn]] void EndProgram(int status);

// The failure end: "Runtime error NNN at SSSS:OOOO." on standard output and
// the error number as the status. `location` is the segment in its high 16
// bits.
[[noreturn]] void FailureEnd(util::ErrorNumber error_number, uint32_t location);

}  // namespace process

#endif  // BAC2STK_PROCESS_PROGRAM_END_H_
