// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include "process/descriptor_calls_posix.h"

namespace process {

// pipe2 leaves no moment for another thread's child to inherit the ends.
int CloseOnExecPipe(int fds[2]) { return pipe2(fds, O_CLOEXEC); }

// Opens even a root that cannot be read.
int PlaceHolderFlags() { return O_PATH; }

}  // namespace process
