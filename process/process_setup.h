// SPDX-License-Identifier: MIT
// What the system needs of a process at its start, and what is given back
// at its end.
#ifndef BAC2STK_PROCESS_PROCESS_SETUP_H_
#define BAC2STK_PROCESS_PROCESS_SETUP_H_

namespace process {

// On POSIX, standard input, output and error that the program was started
// without are opened on /dev/null; on Windows, a failing drive gives its
// error code instead of asking the user.
void SetUpProcess();
void RestoreProcess();

}  // namespace process

#endif  // BAC2STK_PROCESS_PROCESS_SETUP_H_
