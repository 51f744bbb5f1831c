// SPDX-License-Identifier: MIT
// The one table from the system's error codes to the report's error numbers.
#ifndef BAC2STK_PROCESS_ERROR_TABLE_H_
#define BAC2STK_PROCESS_ERROR_TABLE_H_

#include <string>

#include "process/status.h"

namespace process {

// Whether the failed call read the disk or wrote to it: an I/O error is a
// read fault or a write fault accordingly.
enum class IoSide { kRead, kWrite };

// Returns the error number for `system_code`, the system's code for the
// failure: errno on POSIX, GetLastError() on Windows.
ErrorNumber ErrorNumberFor(int system_code, IoSide side);
// Returns the same number in a status that keeps the code for ErrorText;
// ReadError and WriteError for the side each names.
Status StatusFor(int system_code, IoSide side);
Status ReadError(int system_code);
Status WriteError(int system_code);

// Returns the system's text for the status's code ("No such file or
// directory"); without a code, or where the system has no text for it, what the
// error number means.
std::string ErrorText(Status status);

// Returns the system's own text for `system_code`, without a closing full stop
// or line end; empty where it has none. Each system's error table has it.
std::string SystemErrorText(int system_code);

}  // namespace process

#endif  // BAC2STK_PROCESS_ERROR_TABLE_H_
