// SPDX-License-Identifier: MIT
#include "process/end_requests.h"

#include <signal.h>

namespace process {
namespace {

struct Requester {
  int signal;
  const char* name;
};
// The order sets the priority: with both pending, TakeEndRequest() returns SIGTERM and leaves
// SIGHUP pending for the next call.
constexpr Requester kRequesters[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// The requests held back: only those not ignored at start.
sigset_t g_held;

// With a null new action sigaction only queries; a failed query counts as not ignored.
bool Ignored(int signal_number) {
  struct sigaction action;
  return sigaction(signal_number, nullptr, &action) == 0 &&
         action.sa_handler == SIG_IGN;
}

}  // namespace

void HoldEndRequests() {
  sigemptyset(&g_held);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGPIPE);
  for (const Requester& requester : kRequesters) {
    // Left out of both sets, so TakeEndRequest() never reports it.
    if (Ignored(requester.signal)) continue;
    sigaddset(&g_held, requester.signal);
    sigaddset(&blocked, requester.signal);
  }
  // SIGPIPE is in this set but not in g_held, so it is blocked yet never taken.
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
}

EndRequest TakeEndRequest() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return {};
  for (const Requester& requester : kRequesters) {
    if (sigismember(&g_held, requester.signal) != 1 ||
        sigismember(&pending, requester.signal) != 1) {
      continue;
    }
    // Pending, so sigwait takes it at once.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, requester.signal);
    int taken;
    // This clears the pending mark; repeats of the signal sent before it merge into one request.
    sigwait(&one, &taken);
    return {requester.signal, requester.name};
  }
  return {};
}

}  // namespace process
