// SPDX-License-Identifier: MIT
#include "files/processors.h"

#include <unistd.h>
#if BAC2STK_HAVE_SCHED_GETAFFINITY
#include <sched.h>
#endif

#include "files/file_calls_posix.h"

namespace files {

int UsableProcessors() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  int usable = online > 0 ? static_cast<int>(online) : 1;
  // taskset, a container's cpuset: fewer than the machine has.
  int allowed = 0;
  if (ActiveFileCalls().processors_allowed != nullptr) {
    allowed = ActiveFileCalls().processors_allowed();
  } else {
#if BAC2STK_HAVE_SCHED_GETAFFINITY
    // Not POSIX, yet where the C library has it (Linux, FreeBSD), the
    // portable build asks too.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) allowed = CPU_COUNT(&set);
#endif
  }
  if (allowed > 0 && allowed < usable) usable = allowed;
  return usable;
}

}  // namespace files
