#include "app/status_check.h"

#include "process/program_end.h"

namespace app {

void CheckStatus(util::Status status, Check check) {
  if (!status.ok()) {
    process::FailureEnd(status.number(), static_cast<uint32_t>(check));
  }
}

}  // namespace app
