// SPDX-License-Identifier: MIT
// Writing a whole buffer to a descriptor, from the program or from a signal
// handler.
#ifndef BAC2STK_PROCESS_WRITE_ALL_POSIX_H_
#define BAC2STK_PROCESS_WRITE_ALL_POSIX_H_

#include <cstddef>

namespace process {

// Writes until everything is written or the descriptor refuses more.
// Returns 0, or the errno value of the refusal (ENOSPC when it takes
// nothing). Async-signal-safe.
int WriteAll(int fd, const char* data, size_t size);

}  // namespace process

#endif  // BAC2STK_PROCESS_WRITE_ALL_POSIX_H_
