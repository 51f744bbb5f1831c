// SPDX-License-Identifier: MIT
// The status check after each file operation and console line, and the fixed
// place of each check that the failure report names.
#ifndef BAC2STK_APP_STATUS_CHECK_H_
#define BAC2STK_APP_STATUS_CHECK_H_

#include <cstdint>
#include <string_view>

#include "process/status.h"

namespace app {

// Segment in the high half, offset in the low half; one value per check.
enum class Check : uint32_t {
  kWriteCentered = 0x0000'0061,
  kUsageLine1 = 0x0001'0115,
  kUsageLine2 = 0x0001'0134,
  kUsageLine3 = 0x0001'0153,
  kUsageLine4 = 0x0001'0172,
  kUsageLine5 = 0x0001'0191,
  kUsageLine6 = 0x0001'01F0,
  kCreateStk = 0x0002'00A7,
  kOpenBac = 0x0002'00C4,
  kReadLine = 0x0002'00E9,
  kWriteLine = 0x0002'01B6,
  kCloseBac = 0x0002'01D3,
  kCloseStk = 0x0002'01F0,
  // Not a check of its own: memory ran out, wherever that was.
  kOutOfMemory = 0x0002'0000,
};

// Ends the program with the failure report unless `status` is ok; `name` is
// the file the step worked on, for the diagnostic line.
void CheckStatus(process::Status status, Check check,
                 std::string_view name = {});

}  // namespace app

#endif  // BAC2STK_APP_STATUS_CHECK_H_
