// SPDX-License-Identifier: MIT
#include "files/worker_thread.h"

#include <pthread.h>
#include <unistd.h>
#if BAC2STK_HAVE_SCHED_GETAFFINITY
#include <sched.h>
#endif

#include "files/file_calls_posix.h"
#include "process/signals.h"

namespace files {
namespace {

// start_thread() puts the pthread_t where the id goes.
static_assert(sizeof(pthread_t) <= sizeof(uintptr_t));

struct Launch {
  void (*run)(void*);
  void* arg;
};

}  // namespace

bool WorkerThread::Start(void (*run)(void*), void* arg) {
  // The thread starts from a copy it owns; a failed start frees it here.
  auto* start = new Launch{run, arg};
  auto trampoline = [](void* p) -> void* {
    const Launch s = *static_cast<Launch*>(p);
    delete static_cast<Launch*>(p);
    s.run(s.arg);
    return nullptr;
  };
  int error;
  {
    process::AllSignalsBlocked blocked;
    error = ActiveFileCalls().start_thread(&id_, trampoline, start);
  }
  if (error != 0) delete start;
  return error == 0;
}

void WorkerThread::Join() {
  pthread_join(static_cast<pthread_t>(id_), nullptr);
}

int UsableProcessors() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  int usable = online > 0 ? static_cast<int>(online) : 1;
  // taskset, a container's cpuset: fewer than the machine has.
  int allowed = 0;
  if (ActiveFileCalls().processors_allowed != nullptr) {
    allowed = ActiveFileCalls().processors_allowed();
  } else {
#if BAC2STK_HAVE_SCHED_GETAFFINITY
    // Not POSIX, yet where the C library has it (Linux, FreeBSD), the
    // portable build asks too.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) allowed = CPU_COUNT(&set);
#endif
  }
  if (allowed > 0 && allowed < usable) usable = allowed;
  return usable;
}

}  // namespace files
