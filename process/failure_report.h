// SPDX-License-Identifier: MIT
// The one line that a failure end writes.
#ifndef BAC2STK_PROCESS_FAILURE_REPORT_H_
#define BAC2STK_PROCESS_FAILURE_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "process/status.h"

namespace process {

// Returns "Runtime error " + three decimal digits + " at " + the segment (high
// 16 bits of `location`) and the offset, four upper-case hexadecimal digits
// each with a colon between + "." + CR LF.
std::string FailureReport(ErrorNumber error_number, uint32_t location);
// Writes the same into `report`, for an end that has no memory to spare.
inline constexpr size_t kFailureReportSize = 33;
void FormatFailureReport(ErrorNumber error_number, uint32_t location,
                         char (&report)[kFailureReportSize]);

// Returns what an error number means, for a failure the system gave no text of
// its own for ("Access denied").
const char* ErrorNumberMeaning(ErrorNumber error_number);

}  // namespace process

#endif  // BAC2STK_PROCESS_FAILURE_REPORT_H_
