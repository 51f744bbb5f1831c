// SPDX-License-Identifier: MIT
// Windows has no such signals, and a write to a closed pipe only fails.
#include "process/end_requests.h"

namespace process {

void HoldEndRequests() {}

EndRequest TakeEndRequest() { return {}; }

}  // namespace process
