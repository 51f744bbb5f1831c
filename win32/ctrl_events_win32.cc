#include <windows.h>

#include <atomic>

#include "win32/ctrl_events.h"

namespace process {
namespace {

std::atomic<bool> g_break_pending{false};
void (*g_on_end)() = nullptr;
bool g_installed = false;
// Recursive: an end held inside another is fine.
CRITICAL_SECTION g_end_lock;
INIT_ONCE g_end_lock_once = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK InitEndLock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&g_end_lock);
  return TRUE;
}

CRITICAL_SECTION& EndLock() {
  InitOnceExecuteOnce(&g_end_lock_once, InitEndLock, nullptr, nullptr);
  return g_end_lock;
}

// Runs on a thread of its own, which the system starts for each event.
BOOL WINAPI OnCtrlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_break_pending.store(true);
      return TRUE;
    default:
      // Close, logoff, shutdown. Never let go: the program's own thread
      // waits here if it reaches a held end next.
      EnterCriticalSection(&EndLock());
      if (g_on_end != nullptr) g_on_end();
      TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
      return TRUE;
  }
}

}  // namespace

void StartCtrlEvents(void (*on_end)()) {
  EndLock();
  g_on_end = on_end;
  g_installed = SetConsoleCtrlHandler(OnCtrlEvent, TRUE) != 0;
}

bool TakePendingBreak() { return g_break_pending.exchange(false); }

void StopCtrlEvents() {
  if (g_installed) SetConsoleCtrlHandler(OnCtrlEvent, FALSE);
  g_installed = false;
}

EndEventsHeld::EndEventsHeld() { EnterCriticalSection(&EndLock()); }

EndEventsHeld::~EndEventsHeld() { LeaveCriticalSection(&EndLock()); }

}  // namespace process
