// SPDX-License-Identifier: MIT
// What both systems' error tables share; each twin maps its own codes
// (ErrorNumberFor) and has its own texts (SystemErrorText).
#include "process/error_table.h"

#include "process/failure_report.h"

namespace process {

Status StatusFor(int system_code, IoSide side) {
  return {ErrorNumberFor(system_code, side), system_code};
}

Status ReadError(int system_code) {
  return StatusFor(system_code, IoSide::kRead);
}

Status WriteError(int system_code) {
  return StatusFor(system_code, IoSide::kWrite);
}

std::string ErrorText(Status status) {
  if (status.system_code() != 0) {
    std::string text = SystemErrorText(status.system_code());
    if (!text.empty()) return text;
  }
  return ErrorNumberMeaning(status.number());
}

}  // namespace process
