// SPDX-License-Identifier: MIT
// A thread for work that touches no file and no signal: it is born with
// every signal blocked, so that each one goes to the main thread. A thread
// is only ever a speed-up: where none can be started, the caller does the
// work itself.
#ifndef BAC2STK_FILES_WORKER_THREAD_H_
#define BAC2STK_FILES_WORKER_THREAD_H_

#include <cstdint>

namespace files {

class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Runs `run(arg)` on a new thread; false where none can be started (at a
  // process limit, or on a system without them).
  bool Start(void (*run)(void*), void* arg);
  // Waits for `run` to return.
  // REQUIRES: Start() succeeded and Join() was not called since.
  void Join();

 private:
  uintptr_t id_ = 0;  // a pthread_t, or a thread's HANDLE
};

// How many processors this process may run on: those online, or fewer
// where it is bound to some; at least 1.
int UsableProcessors();

}  // namespace files

#endif  // BAC2STK_FILES_WORKER_THREAD_H_
