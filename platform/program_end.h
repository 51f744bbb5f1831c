// Program start and end: the exit status, the failure report, and what has
// to be undone when the process ends early.
#ifndef BAC2STK_PLATFORM_PROGRAM_END_H_
#define BAC2STK_PLATFORM_PROGRAM_END_H_

#include <signal.h>

#include <cstdint>

namespace platform {

// Catches every signal whose default action ends the process (SIGINT is the
// console's), except those ignored at start, which stay ignored. Ignores
// SIGXFSZ so that a file-size limit shows as a short write, and holds SIGTTOU
// back so that the terminal never stops the program.
void StartProgram();

// Closes the console at the end of the program; returns true when a pending
// break took effect there, which turns the end into status 255.
using ConsoleCloser = bool (*)();
void SetConsoleCloser(ConsoleCloser closer);

// Run, in the order added, on a failure end and when a signal ends the
// program. They must be async-signal-safe; they run at most once.
using KillHook = void (*)();
void AddKillHook(KillHook hook);

// Keeps the signals that end the program out for as long as it lives, so
// that what the kill hooks read never half changes under them.
class EndSignalsBlocked {
 public:
  EndSignalsBlocked();
  ~EndSignalsBlocked();
  EndSignalsBlocked(const EndSignalsBlocked&) = delete;
  EndSignalsBlocked& operator=(const EndSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// The normal end: closes the console, then exits with `status`.
[[noreturn]] void EndProgram(int status);

// The failure end: closes the console, runs the kill hooks, writes
// "Runtime error NNN at SSSS:OOOO." to file descriptor 1 and exits with
// `error_number`. `location` is the segment in its high 16 bits.
[[noreturn]] void FailureEnd(int error_number, uint32_t location);

}  // namespace platform

#endif  // BAC2STK_PLATFORM_PROGRAM_END_H_
