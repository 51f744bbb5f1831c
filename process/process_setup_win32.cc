// SPDX-License-Identifier: MIT
#include "process/process_setup.h"

#include <windows.h>

namespace process {
namespace {

UINT g_saved_error_mode = 0;

}  // namespace

void SetUpProcess() {
  // A drive that fails (no disk, not ready) gives its error code to the call
  // instead of asking the user what to do.
  g_saved_error_mode =
      SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetErrorMode(g_saved_error_mode | SEM_FAILCRITICALERRORS |
               SEM_NOOPENFILEERRORBOX);
}

void RestoreProcess() { SetErrorMode(g_saved_error_mode); }

}  // namespace process
