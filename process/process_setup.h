// SPDX-License-Identifier: MIT
// What the system needs of a process at its start, and what is given back
// at its end.
#ifndef BAC2STK_PROCESS_PROCESS_SETUP_H_
#define BAC2STK_PROCESS_PROCESS_SETUP_H_

namespace process {

// Opens on /dev/null the standard input, output and error that the program
// was started without (POSIX); makes a failing drive give its error code
// instead of asking the user (Windows).
void SetUpProcess();
// Gives back what SetUpProcess() changed.
void RestoreProcess();

}  // namespace process

#endif  // BAC2STK_PROCESS_PROCESS_SETUP_H_
