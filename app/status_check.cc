#include "app/status_check.h"

#include "platform/program_end.h"

namespace app {

void CheckStatus(int status, Check check) {
  if (status != 0) {
    platform::FailureEnd(status, static_cast<uint32_t>(check));
  }
}

}  // namespace app
