// SPDX-License-Identifier: MIT
// The console window that closes as the program ends, where a person is
// there to read it: a program started from Explorer on Windows has one.
#ifndef BAC2STK_PROCESS_WINDOW_WAIT_H_
#define BAC2STK_PROCESS_WINDOW_WAIT_H_

namespace process {

// Returns whether the program's window closes as it ends with a person watching
// it: alone on a console of its own, standard input, output and error on
// that console, started by a program of the system, on a window station a
// person sees. Decided at the first call, which comes before any child
// shares the console; false on POSIX.
bool WindowClosesWithProgram();

// Where it does, writes "Press any key" on the row below what was written
// last and waits for a key.
void WaitWhereTheWindowCloses();

}  // namespace process

#endif  // BAC2STK_PROCESS_WINDOW_WAIT_H_
