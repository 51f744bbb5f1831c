#include "platform/program_end.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/write_all.h"

namespace platform {
namespace {

constexpr int kMaxKillHooks = 4;
ConsoleCloser g_console_closer = nullptr;
// Published slot by slot: a handler sees a hook only once it is whole.
std::atomic<KillHook> g_kill_hooks[kMaxKillHooks];
std::atomic<int> g_kill_hook_count{0};
std::atomic<bool> g_kill_hooks_ran{false};

// Every signal whose default action ends the process, but SIGINT (the
// console's Ctrl-C) and SIGXFSZ (ignored).
constexpr int kFixedEndSignals[] = {
    SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
    SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,
    SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kMaxSignal = 65;
struct sigaction g_saved_actions[kMaxSignal];
bool g_caught[kMaxSignal];
struct sigaction g_saved_xfsz;

template <typename F>
void ForEachEndSignal(F f) {
  for (int s : kFixedEndSignals) f(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX && s < kMaxSignal; ++s) f(s);
}

sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  ForEachEndSignal([&](int s) { sigaddset(&set, s); });
  sigaddset(&set, SIGINT);
  return set;
}

void RunKillHooks() {
  if (g_kill_hooks_ran.exchange(true)) return;
  const int count = g_kill_hook_count.load();
  for (int i = 0; i < count; ++i) g_kill_hooks[i].load()();
}

// Our own write to a pipe whose reader is gone: the kernel signals the writer
// as if it had sent the signal to itself. The write then fails with EPIPE,
// which is reported like any failed write.
bool IsOwnBrokenPipe(int signal_number, const siginfo_t* info) {
  return signal_number == SIGPIPE && info != nullptr &&
         info->si_code == SI_USER && info->si_pid == getpid();
}

void OnEndSignal(int signal_number, siginfo_t* info, void*) {
  if (IsOwnBrokenPipe(signal_number, info)) return;
  const int saved_errno = errno;
  RunKillHooks();
  // Die of the same signal, so the parent sees why. It stays blocked until
  // the handler returns.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  errno = saved_errno;
  raise(signal_number);
}

void RestoreHandlers() {
  ForEachEndSignal([](int s) {
    if (g_caught[s]) sigaction(s, &g_saved_actions[s], nullptr);
  });
  sigaction(SIGXFSZ, &g_saved_xfsz, nullptr);
}

bool CloseConsole() {
  return g_console_closer != nullptr && g_console_closer();
}

// From here on no signal can end the program half way through its end.
void BlockEndSignals() {
  const sigset_t set = EndSignalSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

void StartProgram() {
  struct sigaction action = {};
  action.sa_sigaction = OnEndSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  action.sa_mask = EndSignalSet();
  ForEachEndSignal([&](int s) {
    struct sigaction current;
    if (sigaction(s, nullptr, &current) != 0) return;
    // Ignored at start (nohup, a background job): stays ignored. A handler
    // already there belongs to a sanitizer's run time.
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
      return;
    }
    g_caught[s] = sigaction(s, &action, &g_saved_actions[s]) == 0;
  });
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &g_saved_xfsz);
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, nullptr);
}

void SetConsoleCloser(ConsoleCloser closer) { g_console_closer = closer; }

void AddKillHook(KillHook hook) {
  const int slot = g_kill_hook_count.load();
  if (slot >= kMaxKillHooks) return;
  g_kill_hooks[slot].store(hook);
  g_kill_hook_count.store(slot + 1);
}

EndSignalsBlocked::EndSignalsBlocked() {
  const sigset_t set = EndSignalSet();
  sigprocmask(SIG_BLOCK, &set, &saved_);
}

EndSignalsBlocked::~EndSignalsBlocked() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void EndProgram(int status) {
  BlockEndSignals();
  if (CloseConsole()) status = 255;
  RestoreHandlers();
  std::exit(status);
}

void FailureEnd(int error_number, uint32_t location) {
  BlockEndSignals();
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
