#include "platform/program_end.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

constexpr int kMaxKillHooks = 4;
ConsoleCloser g_console_closer = nullptr;
KillHook g_kill_hooks[kMaxKillHooks];
volatile sig_atomic_t g_kill_hook_count = 0;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP};
struct sigaction g_saved_actions[2];
struct sigaction g_saved_xfsz;

void RunKillHooks() {
  for (int i = 0; i < g_kill_hook_count; ++i) g_kill_hooks[i]();
}

void OnEndSignal(int signal_number) {
  const int saved_errno = errno;
  RunKillHooks();
  // Die of the same signal, so the parent sees why.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal_number, &fallback, nullptr);
  errno = saved_errno;
  raise(signal_number);
}

void RestoreHandlers() {
  for (int i = 0; i < 2; ++i)
    sigaction(kEndSignals[i], &g_saved_actions[i], nullptr);
  sigaction(SIGXFSZ, &g_saved_xfsz, nullptr);
}

bool CloseConsole() {
  return g_console_closer != nullptr && g_console_closer();
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void StartProgram() {
  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kEndSignals) sigaddset(&action.sa_mask, s);
  sigaddset(&action.sa_mask, SIGINT);
  for (int i = 0; i < 2; ++i) {
    sigaction(kEndSignals[i], &action, &g_saved_actions[i]);
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &g_saved_xfsz);
}

void SetConsoleCloser(ConsoleCloser closer) { g_console_closer = closer; }

void AddKillHook(KillHook hook) {
  if (g_kill_hook_count < kMaxKillHooks) {
    g_kill_hooks[g_kill_hook_count] = hook;
    g_kill_hook_count = g_kill_hook_count + 1;
  }
}

void EndProgram(int status) {
  if (CloseConsole()) status = 255;
  RestoreHandlers();
  std::exit(status);
}

void FailureEnd(int error_number, uint32_t location) {
  const bool broken = CloseConsole();
  RunKillHooks();
  RestoreHandlers();
  if (broken) std::exit(255);
  static const char kHex[] = "0123456789ABCDEF";
  char report[] = "Runtime error 000 at 0000:0000.\r\n";
  report[14] = char('0' + error_number / 100 % 10);
  report[15] = char('0' + error_number / 10 % 10);
  report[16] = char('0' + error_number % 10);
  for (int i = 0; i < 4; ++i) {
    report[21 + i] = kHex[(location >> (28 - 4 * i)) & 0xF];
    report[26 + i] = kHex[(location >> (12 - 4 * i)) & 0xF];
  }
  WriteAll(STDOUT_FILENO, report, sizeof report - 1);
  std::exit(error_number);
}

}  // namespace platform
