// SPDX-License-Identifier: MIT
// The error number that a failed operation reports, and the status that
// carries it back to the check after the operation.
#ifndef BAC2STK_PROCESS_STATUS_H_
#define BAC2STK_PROCESS_STATUS_H_

#include <cstdint>

namespace process {

// The numbers of the failure report and the exit status. The system's own
// codes become one of these only in the error table of each system.
enum class ErrorNumber : uint8_t {
  kNone = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kDiskFull = 101,  // a write stored fewer bytes than it was given
  kWriteProtected = 150,
  kUnknownUnit = 151,
  kDriveNotReady = 152,
  kUnknownCommand = 153,
  kDataError = 154,
  kBadRequestLength = 155,
  kSeekError = 156,
  kUnknownMedia = 157,
  kSectorNotFound = 158,
  kOutOfPaper = 159,
  kWriteFault = 160,
  kReadFault = 161,
  kGeneralFailure = 162,
};

class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  // A failure; ErrorNumber::kNone makes a success.
  constexpr Status(ErrorNumber number) : number_(number) {}  // NOLINT
  // A failure the system gave `system_code` for, kept for the diagnostic
  // line; 0 when the program itself refused.
  constexpr Status(ErrorNumber number, int system_code)
      : number_(number), system_code_(system_code) {}

  constexpr bool ok() const { return number_ == ErrorNumber::kNone; }
  constexpr ErrorNumber number() const { return number_; }
  // The number as the report writes it and the process exits with it.
  constexpr int value() const { return static_cast<int>(number_); }
  constexpr int system_code() const { return system_code_; }
  // The number decides; the system's code is detail.
  constexpr bool operator==(const Status& other) const {
    return number_ == other.number_;
  }

 private:
  ErrorNumber number_ = ErrorNumber::kNone;
  int system_code_ = 0;
};

inline constexpr Status kOk{};

}  // namespace process

#endif  // BAC2STK_PROCESS_STATUS_H_
