// SPDX-License-Identifier: MIT
// The running program's folder, where the system has no /proc/self/exe to
// tell it: unknown, and bac2stk is looked up on PATH.
#include <string>

#include "process/child_process.h"

namespace process {

std::string OwnFolder() { return ""; }

}  // namespace process
