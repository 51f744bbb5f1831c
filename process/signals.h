// SPDX-License-Identifier: MIT
// Every signal handler of the program and every action it saved, in one
// place: the signals that end the process, Ctrl-C as the console's break,
// and the continue after a stop.
//
// Handlers only set flags or run the early-end hooks, which must be
// async-signal-safe; everything else reads the flags in the program's own
// flow.
#ifndef BAC2STK_PROCESS_SIGNALS_H_
#define BAC2STK_PROCESS_SIGNALS_H_

#include <cstdint>

namespace process {

// Catches every signal whose default action ends the process (Ctrl-C is the
// console's, see CatchBreak), except those ignored at start, which stay
// ignored: the hooks run, then the process dies of the same signal. Ignores
// the file-size limit's signal, so that it shows as a short write, and holds
// back the terminal's stop for background output, so that it never stops
// the program.
void CatchEndSignals();

// Keeps the signals that end the program out for as long as it lives, so
// that what the hooks read never half changes under them.
class EndSignalsBlocked {
 public:
  EndSignalsBlocked();
  ~EndSignalsBlocked();
  EndSignalsBlocked(const EndSignalsBlocked&) = delete;
  EndSignalsBlocked& operator=(const EndSignalsBlocked&) = delete;

 private:
  alignas(8) unsigned char saved_[128];  // the signal mask before
};

// Every signal out of the calling thread while it lives: a thread started
// meanwhile is born with them out and leaves them all to the main thread.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked();
  ~AllSignalsBlocked();
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  alignas(8) unsigned char saved_[128];
};

// Blocks the end signals for good: from here on no signal can end the
// program half way through its end.
void BlockEndSignalsForGood();

// Makes Ctrl-C mark a break as pending, unless it was ignored at start (a
// background job of a script), where it stays ignored.
void CatchBreak();
// Returns whether a break is pending, and clears the mark.
bool TakePendingBreak();

// Notes each continue after a stop: the terminal may show anything by then.
void WatchContinue();
// Returns whether the program was continued since the last call.
bool TakeContinued();

// Gives back every action saved above.
void RestoreSignals();

}  // namespace process

#endif  // BAC2STK_PROCESS_SIGNALS_H_
