#include "process/program_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "process/error_table.h"
#include "process/failure_report.h"
#include "process/signals.h"
#include "process/write_all_posix.h"

namespace process {
namespace {

ConsoleEnd g_console_end = nullptr;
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

// Standard input, output and error that the program was started without
// are opened on /dev/null, so that no file it opens takes their place: the
// report or the screen's text would go into it.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one; without /dev/null (a bare
    // chroot) a descriptor that reads and writes nothing holds the place.
    int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) opened = open("/", O_PATH);
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

void StartProgram() {
  OpenStandardDescriptors();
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
  if (BeginEnd().broken) status = 255;
  RestoreSignals();
  std::exit(status);
}

void FailureEnd(util::Status status, uint32_t location, std::string_view name) {
  const ConsoleEnded console = BeginEnd();
  RunEarlyEndHooks();
  RestoreSignals();
  if (console.broken) std::exit(255);
  if (console.error_is_log) {
    std::string line = "bac2stk: ";
    if (!name.empty()) line.append(name).append(": ");
    line.append(ErrorText(status)).append("\n");
    WriteAll(STDERR_FILENO, line.data(), line.size());
  }
  const std::string report = FailureReport(status.number(), location);
  WriteAll(STDOUT_FILENO, report.data(), report.size());
  std::exit(status.value());
}

}  // namespace process
