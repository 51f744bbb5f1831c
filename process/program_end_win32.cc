#include "process/program_end.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "process/failure_report.h"
#include "process/signals.h"
#include "process/standard_output.h"

namespace process {
namespace {

ConsoleEnd g_console_end = nullptr;
constexpr int kMaxStopSteps = 4;
StopStep g_stop_steps[kMaxStopSteps];
int g_stop_step_count = 0;
UINT g_saved_error_mode = 0;

// Steps 1 to 3 of the end sequence; true when a pending break took effect.
bool BeginEnd() {
  BlockEndSignalsForGood();
  for (int i = 0; i < g_stop_step_count; ++i) g_stop_steps[i]();
  g_stop_step_count = 0;
  return g_console_end != nullptr && g_console_end();
}

void Restore() {
  RestoreSignals();
  SetErrorMode(g_saved_error_mode);
}

}  // namespace

void StartProgram() {
  // A drive that fails (no disk, not ready) gives its error code to the call
  // instead of asking the user what to do.
  g_saved_error_mode =
      SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetErrorMode(g_saved_error_mode | SEM_FAILCRITICALERRORS |
               SEM_NOOPENFILEERRORBOX);
  CatchEndSignals();
}

void SetConsoleEnd(ConsoleEnd end) { g_console_end = end; }

void AddStopStep(StopStep step) {
  for (int i = 0; i < g_stop_step_count; ++i) {
    if (g_stop_steps[i] == step) return;
  }
  if (g_stop_step_count < kMaxStopSteps) {
    g_stop_steps[g_stop_step_count++] = step;
  }
}

void EndProgram(int status) {
  if (BeginEnd()) status = 255;
  Restore();
  std::exit(status);
}

void FailureEnd(util::ErrorNumber error_number, uint32_t location) {
  const bool broken = BeginEnd();
  RunEarlyEndHooks();
  Restore();
  if (broken) std::exit(255);
  // Nothing is left to report a failed write to.
  (void)WriteStandardOutput(FailureReport(error_number, location));
  std::exit(static_cast<int>(error_number));
}

}  // namespace process
