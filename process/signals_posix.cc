// SPDX-License-Identifier: MIT
#include "process/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "process/early_end.h"

namespace process {
namespace {

static_assert(sizeof(sigset_t) <= 128 && alignof(sigset_t) <= 8);

// Every signal whose default action ends the process, but SIGINT (the
// console's Ctrl-C) and SIGXFSZ (ignored).
constexpr int kFixedEndSignals[] = {
    SIGHUP,    SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM,   SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
// Linux's own.
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kMaxSignal = 65;

// Each action replaced, to be given back at the end.
struct Saved {
  struct sigaction action;
  bool replaced = false;
};
Saved g_saved[kMaxSignal];

volatile sig_atomic_t g_break_pending = 0;
volatile sig_atomic_t g_continued = 0;

template <typename F>
void ForEachEndSignal(F f) {
  for (int s : kFixedEndSignals) f(s);
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX && s < kMaxSignal; ++s) f(s);
#endif
}

sigset_t EndSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  ForEachEndSignal([&](int s) { sigaddset(&set, s); });
  sigaddset(&set, SIGINT);
  return set;
}

void Replace(int signal_number, const struct sigaction& action) {
  Saved& saved = g_saved[signal_number];
  if (saved.replaced) return;
  saved.replaced = sigaction(signal_number, &action, &saved.action) == 0;
}

// Whether the action at start is the default one: one ignored at start
// (nohup, a background job) stays ignored, and a handler already there
// belongs to a sanitizer's run time.
bool AtDefault(int signal_number) {
  struct sigaction current;
  return sigaction(signal_number, nullptr, &current) == 0 &&
         (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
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
  RunEarlyEndHooks();
  // Die of the same signal, so the parent sees why. It stays blocked until
  // the handler returns.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  errno = saved_errno;
  raise(signal_number);
}

void OnInterrupt(int) { g_break_pending = 1; }

void OnContinue(int) { g_continued = 1; }

struct sigaction Plain(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  return action;
}

}  // namespace

void CatchEndSignals() {
  struct sigaction action = {};
  action.sa_sigaction = OnEndSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  action.sa_mask = EndSignalSet();
  ForEachEndSignal([&](int s) {
    if (AtDefault(s)) Replace(s, action);
  });
  Replace(SIGXFSZ, Plain(SIG_IGN));
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, nullptr);
}

EndSignalsBlocked::EndSignalsBlocked() {
  const sigset_t set = EndSignalSet();
  sigprocmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

EndSignalsBlocked::~EndSignalsBlocked() {
  sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

AllSignalsBlocked::AllSignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(saved_));
}

AllSignalsBlocked::~AllSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

void BlockEndSignalsForGood() {
  sigset_t set = EndSignalSet();
  // Once its action is given back, the file-size limit's signal would end
  // the program at a write of the report to a log past that limit; blocked,
  // that write fails instead, and only its line is lost.
  sigaddset(&set, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void CatchBreak() {
  struct sigaction current;
  if (sigaction(SIGINT, nullptr, &current) == 0 &&
      current.sa_handler != SIG_IGN) {
    Replace(SIGINT, Plain(OnInterrupt));
  }
}

bool TakePendingBreak() {
  if (!g_break_pending) return false;
  g_break_pending = 0;
  return true;
}

void WatchContinue() { Replace(SIGCONT, Plain(OnContinue)); }

bool TakeContinued() {
  if (!g_continued) return false;
  g_continued = 0;
  return true;
}

void RestoreSignals() {
  for (int s = 1; s < kMaxSignal; ++s) {
    Saved& saved = g_saved[s];
    if (saved.replaced) sigaction(s, &saved.action, nullptr);
    saved.replaced = false;
  }
}

}  // namespace process
