// SPDX-License-Identifier: MIT
#include "files/processors.h"

#include <windows.h>

#include <bit>

namespace files {

int UsableProcessors() {
  // The processors of its group that the process may run on: `start
  // /affinity`, a job object.
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask,
                             &system_mask) &&
      process_mask != 0) {
    return std::popcount(static_cast<unsigned long long>(process_mask));
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0
             ? static_cast<int>(info.dwNumberOfProcessors)
             : 1;
}

}  // namespace files
