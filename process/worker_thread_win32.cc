// SPDX-License-Identifier: MIT
#include "process/worker_thread.h"

#include <process.h>
#include <windows.h>

#include <new>

namespace process {
namespace {

struct Launch {
  void (*run)(void*);
  void* arg;
};

// The console's events come on a thread of the system's own, so a worker
// needs no mask of its own.
unsigned __stdcall Trampoline(void* p) {
  const Launch s = *static_cast<Launch*>(p);
  delete static_cast<Launch*>(p);
  s.run(s.arg);
  return 0;
}

}  // namespace

bool WorkerThread::Start(void (*run)(void*), void* arg) {
  // The thread starts from a copy it owns; a failed start frees it here.
  // Without the memory for it no thread starts either.
  auto* start = new (std::nothrow) Launch{run, arg};
  if (start == nullptr) return false;
  // Through the C run time, which then keeps its per-thread data right.
  const uintptr_t handle =
      _beginthreadex(nullptr, 0, Trampoline, start, 0, nullptr);
  if (handle == 0) {
    delete start;
    return false;
  }
  id_ = handle;
  return true;
}

void WorkerThread::Join() {
  const HANDLE thread = reinterpret_cast<HANDLE>(id_);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace process
