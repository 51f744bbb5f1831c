// Program start and end: the exit status, the failure report, and what has
// to be undone when the process ends early.
#ifndef BAC2STK_PLATFORM_PROGRAM_END_H_
#define BAC2STK_PLATFORM_PROGRAM_END_H_

#include <cstdint>

namespace platform {

// Installs the handlers for SIGTERM and SIGHUP, and ignores SIGXFSZ so that a
// file-size limit shows as a short write.
void StartProgram();

// Closes the console at the end of the program; returns true when a pending
// break took effect there, which turns the end into status 255.
using ConsoleCloser = bool (*)();
void SetConsoleCloser(ConsoleCloser closer);

// Run, in order, on a failure end and when SIGTERM or SIGHUP ends the
// program; must be async-signal-safe and may run more than once.
using KillHook = void (*)();
void AddKillHook(KillHook hook);

// The normal end: closes the console, then exits with `status`.
[[noreturn]] void EndProgram(int status);

// The failure end: closes the console, runs the kill hooks, writes
// "Runtime error NNN at SSSS:OOOO." to file descriptor 1 and exits with
// `error_number`. `location` is the segment in its high 16 bits.
[[noreturn]] void FailureEnd(int error_number, uint32_t location);

}  // namespace platform

#endif  // BAC2STK_PLATFORM_PROGRAM_END_H_
