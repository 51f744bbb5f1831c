// SPDX-License-Identifier: MIT
// For a program that must end its children before it ends itself
// (bac2stk-all): the signals that ask a process to end are taken in the
// program's own flow rather than ending it where it stands, and a closed
// pipe is a failed write, never the end.
#ifndef BAC2STK_PROCESS_END_REQUESTS_H_
#define BAC2STK_PROCESS_END_REQUESTS_H_

namespace process {

// From here on SIGTERM and SIGHUP (those not ignored at start, which stay
// ignored) are held back until TakeEndRequest() takes them, and SIGPIPE is
// held back for good, so that a write to a closed pipe fails with EPIPE.
// No handler runs: they stay pending, blocked in the signal mask, which
// children do not inherit (Children::Start). Nothing on Windows, where a
// console's close ends the process as it does for bac2stk.
void HoldEndRequests();

struct EndRequest {
  int signal = 0;              // 0: none came
  const char* name = nullptr;  // "SIGTERM"
};
// Returns the end request that came since HoldEndRequests(), and takes it;
// its signal is 0 where none came.
EndRequest TakeEndRequest();

}  // namespace process

#endif  // BAC2STK_PROCESS_END_REQUESTS_H_
