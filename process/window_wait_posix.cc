// SPDX-License-Identifier: MIT
// A terminal window outlives the programs run in it.
#include "process/window_wait.h"

namespace process {

bool WindowClosesWithProgram() { return false; }

void WaitWhereTheWindowCloses() {}

}  // namespace process
