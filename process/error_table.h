// SPDX-License-Identifier: MIT
// The one table from the system's error codes to the report's error numbers.
#ifndef BAC2STK_PROCESS_ERROR_TABLE_H_
#define BAC2STK_PROCESS_ERROR_TABLE_H_

#include <string>

#include "util/status.h"

namespace process {

// Whether the failed call read the disk or wrote to it: an I/O error is a
// read fault or a write fault accordingly.
enum class IoSide { kRead, kWrite };

// `system_code` is the system's code for the failure: errno on POSIX,
// GetLastError() on Windows.
util::ErrorNumber ErrorNumberFor(int system_code, IoSide side);
// The same number, with the code kept for ErrorText.
util::Status StatusFor(int system_code, IoSide side);

// The system's text for the status's code ("No such file or directory");
// without a code, what the error number means.
std::string ErrorText(util::Status status);

}  // namespace process

#endif  // BAC2STK_PROCESS_ERROR_TABLE_H_
