// SPDX-License-Identifier: MIT
// What is undone when the program ends before its work is done: a failure
// end, or a signal or console event that ends it.
#ifndef BAC2STK_PROCESS_EARLY_END_H_
#define BAC2STK_PROCESS_EARLY_END_H_

namespace process {

// Adds `hook` to those run, in the order added, when the program ends
// early; they run at most once. A hook added again is not added twice.
// REQUIRES: `hook` is async-signal-safe (no allocation, no locks; it calls
// the system directly, not through the fault seam, and reads only what was
// written with the end signals blocked); at most four hooks in a run.
using EarlyEndHook = void (*)();
void AddEarlyEndHook(EarlyEndHook hook);
// Runs the hooks not run yet.
void RunEarlyEndHooks();

}  // namespace process

#endif  // BAC2STK_PROCESS_EARLY_END_H_
