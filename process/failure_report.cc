// SPDX-License-Identifier: MIT
#include "process/failure_report.h"

namespace process {

// Builds the failure line by copying a fixed text and overwriting its zeros in place, and words
// each error number's meaning. The buffer version allocates nothing and writes no closing NUL, so
// its callers must pass the length along. The string version wraps it with that length.
void FormatFailureReport(ErrorNumber error_number, uint32_t location,
                         char (&report)[kFailureReportSize]) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr char kForm[] = "Runtime error 000 at 0000:0000.\r\n";
  // The indices below are places in this very text: other wording has to move them too, even where
  // the length stays the same.
  static_assert(sizeof kForm - 1 == kFailureReportSize);
  const int number = static_cast<int>(error_number);
  for (size_t i = 0; i < kFailureReportSize; ++i) report[i] = kForm[i];
  // Leading zeros stay: 5 shows as 005.
  report[14] = static_cast<char>('0' + number / 100 % 10);
  report[15] = static_cast<char>('0' + number / 10 % 10);
  report[16] = static_cast<char>('0' + number % 10);
  for (int i = 0; i < 4; ++i) {
    // The shifts run 28, 24, 20, 16 here and 12, 8, 4, 0 below, so 0x12345678 shows as 1234:5678.
    report[21 + i] = kHex[(location >> (28 - 4 * i)) & 0xF];
    report[26 + i] = kHex[(location >> (12 - 4 * i)) & 0xF];
  }
}

std::string FailureReport(ErrorNumber error_number, uint32_t location) {
  char report[kFailureReportSize];
  FormatFailureReport(error_number, location, report);
  return std::string(report, kFailureReportSize);
}

const char* ErrorNumberMeaning(ErrorNumber error_number) {
  using E = ErrorNumber;
  // Without a default label, a compiler can warn of an enumerator left out; a value that matches
  // no case still reaches the last return, so the result is never null.
  switch (error_number) {
    case E::kNone:
      return "Success";
    case E::kFileNotFound:
      return "File not found";
    case E::kPathNotFound:
      return "Path not found";
    case E::kTooManyOpenFiles:
      return "Too many open files";
    case E::kAccessDenied:
      return "Access denied";
    case E::kInvalidHandle:
      return "Invalid handle";
    case E::kDiskFull:
      return "Disk full";
    case E::kWriteProtected:
      return "Write-protected";
    case E::kUnknownUnit:
      return "Unknown unit";
    case E::kDriveNotReady:
      return "Drive not ready";
    case E::kUnknownCommand:
      return "Unknown command";
    case E::kDataError:
      return "Data error";
    case E::kBadRequestLength:
      return "Bad request length";
    case E::kSeekError:
      return "Seek error";
    case E::kUnknownMedia:
      return "Unknown media type";
    case E::kSectorNotFound:
      return "Sector not found";
    case E::kOutOfPaper:
      return "Printer out of paper";
    case E::kWriteFault:
      return "Write fault";
    case E::kReadFault:
      return "Read fault";
    case E::kGeneralFailure:
      break;
  }
  return "General failure";
}

}  // namespace process
