// SPDX-License-Identifier: MIT
#include "process/program_end.h"

#include <cassert>
#include <cstdlib>
#include <new>
#include <string>

#include "process/early_end.h"
#include "process/error_table.h"
#include "process/exit_status.h"
#include "process/failure_report.h"
#include "process/process_setup.h"
#include "process/signals.h"
#include "process/standard_output.h"
#include "util/printable_name.h"

namespace process {
namespace {

ConsoleEnd g_console_end = nullptr;
uint32_t g_memory_location = 0;
// Freed when memory runs out, so that the end sequence has room to run.
char* g_memory_reserve = nullptr;
constexpr size_t kMemoryReserve = 64 * 1024;
bool g_out_of_memory = false;
// Its failure report, made at start for an end that finds no memory at all.
char g_memory_report[kFailureReportSize];
ExitWait g_exit_wait = nullptr;
constexpr int kMaxStopSteps = 4;
StopStep g_stop_steps[kMaxStopSteps];
int g_stop_step_count = 0;

// Steps 1 to 3 of the end sequence.
ConsoleEnded BeginEnd() {
  BlockEndSignalsForGood();
  for (int i = 0; i < g_stop_step_count; ++i) g_stop_steps[i]();
  g_stop_step_count = 0;
  return g_console_end != nullptr ? g_console_end() : ConsoleEnded{};
}

void GiveBack() {
  RestoreSignals();
  RestoreProcess();
}

// The new-handler: running out of memory is a general failure. Should the
// end sequence run out as well, the half-made file still goes.
void OnOutOfMemory() {
  if (g_out_of_memory) {
    RunEarlyEndHooks();
    (void)WriteStandardOutput({g_memory_report, kFailureReportSize});
    std::_Exit(ExitStatusFor(ErrorNumber::kGeneralFailure));
  }
  g_out_of_memory = true;
  std::free(g_memory_reserve);
  g_memory_reserve = nullptr;
  FailureEnd(ErrorNumber::kGeneralFailure, g_memory_location, {});
}

// Steps 7 and 8.
[[noreturn]] void Exit(int status) {
  if (g_exit_wait != nullptr) g_exit_wait();
  std::exit(status);
}

}  // namespace

void StartProgram(uint32_t out_of_memory_location) {
  g_memory_location = out_of_memory_location;
  FormatFailureReport(ErrorNumber::kGeneralFailure, out_of_memory_location,
                      g_memory_report);
  // From malloc: the library's nothrow new throws and catches inside, which
  // needs memory of its own.
  g_memory_reserve = static_cast<char*>(std::malloc(kMemoryReserve));
  std::set_new_handler(OnOutOfMemory);
  SetUpProcess();
  CatchEndSignals();
}

void SetConsoleEnd(ConsoleEnd end) { g_console_end = end; }

void SetExitWait(ExitWait wait) { g_exit_wait = wait; }

void AddStopStep(StopStep step) {
  for (int i = 0; i < g_stop_step_count; ++i) {
    if (g_stop_steps[i] == step) return;
  }
  assert(g_stop_step_count < kMaxStopSteps);
  if (g_stop_step_count < kMaxStopSteps) {
    g_stop_steps[g_stop_step_count++] = step;
  }
}

void EndProgram(int status) {
  if (BeginEnd().broken) status = kExitBreak;
  GiveBack();
  Exit(status);
}

void FailureEnd(Status status, uint32_t location, std::string_view name) {
  const ConsoleEnded console = BeginEnd();
  RunEarlyEndHooks();
  GiveBack();
  if (console.broken) Exit(kExitBreak);
  // Nothing is left to report a failed write of these to.
  if (console.error_is_log) {
    std::string line = "bac2stk: ";
    if (!name.empty()) line.append(util::PrintableName(name)).append(": ");
    line.append(ErrorText(status)).append("\n");
    (void)WriteStandardError(line);
  }
  (void)WriteStandardOutput(FailureReport(status.number(), location));
  Exit(ExitStatusFor(status.number()));
}

}  // namespace process
