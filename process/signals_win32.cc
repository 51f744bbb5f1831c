// SPDX-License-Identifier: MIT
// Windows has no signals: the console's control events play their part.
// Ctrl-C and Ctrl-Break are the break; the close, logoff and shutdown events
// end the program as SIGHUP and SIGTERM do. The system runs the handler on
// a thread of its own, so "blocked" here means a lock that the handler
// takes before it runs the early-end hooks.
#include "process/signals.h"

#include <windows.h>

#include <atomic>

#include "process/early_end.h"

namespace process {
namespace {

std::atomic<bool> g_break_caught{false};
std::atomic<bool> g_break_pending{false};
bool g_handler_installed = false;

// Held by the main thread while the hooks' data changes, and for good once
// the end has begun; taken by the handler of an end event, which never
// lets go. Recursive, as a nested EndSignalsBlocked needs.
CRITICAL_SECTION g_end_lock;
INIT_ONCE g_end_lock_once = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitEndLock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&g_end_lock);
  return TRUE;
}

CRITICAL_SECTION* EndLock() {
  InitOnceExecuteOnce(&g_end_lock_once, InitEndLock, nullptr, nullptr);
  return &g_end_lock;
}

BOOL WINAPI OnControlEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    // Before CatchBreak, the system's handler ends the program.
    if (!g_break_caught.load()) return FALSE;
    g_break_pending.store(true);
    return TRUE;
  }
  // The console window is closing, or the session or the system ends: the
  // hooks run once the program's own thread is out of the way, and the
  // process ends with the status the system's handler gives.
  EnterCriticalSection(EndLock());
  RunEarlyEndHooks();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

void InstallHandler() {
  if (!g_handler_installed) {
    g_handler_installed = SetConsoleCtrlHandler(OnControlEvent, TRUE) != 0;
  }
}

}  // namespace

void CatchEndSignals() {
  EndLock();
  InstallHandler();
}

EndSignalsBlocked::EndSignalsBlocked() : saved_{} {
  EnterCriticalSection(EndLock());
}

EndSignalsBlocked::~EndSignalsBlocked() { LeaveCriticalSection(EndLock()); }

// The handler runs on its own thread whatever this one does.
AllSignalsBlocked::AllSignalsBlocked() : saved_{} {}

AllSignalsBlocked::~AllSignalsBlocked() = default;

void BlockEndSignalsForGood() { EnterCriticalSection(EndLock()); }

// A program started with Ctrl-C ignored (CREATE_NEW_PROCESS_GROUP, or
// SetConsoleCtrlHandler(NULL, TRUE) in its parent) is never sent the event,
// so it stays ignored; Ctrl-Break always comes.
void CatchBreak() {
  g_break_caught.store(true);
  InstallHandler();
}

bool TakePendingBreak() { return g_break_pending.exchange(false); }

// A console program is never stopped and continued.
void WatchContinue() {}

bool TakeContinued() { return false; }

void RestoreSignals() {
  if (g_handler_installed) SetConsoleCtrlHandler(OnControlEvent, FALSE);
  g_handler_installed = false;
}

}  // namespace process
