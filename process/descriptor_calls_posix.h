// SPDX-License-Identifier: MIT
// The descriptor calls of process/'s POSIX sources that Linux makes in one
// step: the POSIX way in descriptor_calls_posix.cc, Linux's in
// descriptor_calls_linux.cc; CMake builds one of the two.
#ifndef BAC2STK_PROCESS_DESCRIPTOR_CALLS_POSIX_H_
#define BAC2STK_PROCESS_DESCRIPTOR_CALLS_POSIX_H_

namespace process {

// Makes a pipe whose ends close on exec: returns 0, or -1 with errno set.
int CloseOnExecPipe(int fds[2]);

// Returns the open flags for a folder opened only to hold a descriptor's
// place.
int PlaceHolderFlags();

}  // namespace process

#endif  // BAC2STK_PROCESS_DESCRIPTOR_CALLS_POSIX_H_
