// SPDX-License-Identifier: MIT
#include "process/worker_thread.h"

#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "process/signals.h"
#include "process/worker_thread_posix.h"

namespace process {
namespace {

// The start puts the pthread_t where the id goes.
static_assert(sizeof(pthread_t) <= sizeof(uintptr_t));

struct Launch {
  void (*run)(void*);
  void* arg;
};

int SystemStartThread(void* thread, void* (*run)(void*), void* arg) {
  return pthread_create(static_cast<pthread_t*>(thread), nullptr, run, arg);
}

}  // namespace

StartThreadCall& ActiveStartThread() {
  static StartThreadCall call = SystemStartThread;
  return call;
}

bool WorkerThread::Start(void (*run)(void*), void* arg) {
  // The thread starts from a copy it owns; a failed start frees it here.
  // Without the memory for it no thread starts either.
  auto* start = new (std::nothrow) Launch{run, arg};
  if (start == nullptr) return false;
  auto trampoline = [](void* p) -> void* {
    const Launch s = *static_cast<Launch*>(p);
    delete static_cast<Launch*>(p);
    s.run(s.arg);
    return nullptr;
  };
  int error;
  {
    AllSignalsBlocked blocked;
    error = ActiveStartThread()(&id_, trampoline, start);
  }
  if (error != 0) delete start;
  return error == 0;
}

void WorkerThread::Join() {
  pthread_t id;
  std::memcpy(&id, &id_, sizeof id);
  pthread_join(id, nullptr);
}

}  // namespace process
