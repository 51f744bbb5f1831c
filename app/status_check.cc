// SPDX-License-Identifier: MIT
#include "app/status_check.h"

#include "process/program_end.h"

namespace app {

// Hands a failed status to FailureEnd() with the check's number; an ok one changes nothing.
void CheckStatus(process::Status status, Check check, std::string_view name) {
  if (!status.ok()) {
    process::FailureEnd(status, static_cast<uint32_t>(check), name);
  }
}

}  // namespace app
