// SPDX-License-Identifier: MIT
// The one way the programs start a thread. It is born with every signal
// blocked, so that each one goes to the main thread. A thread is only ever
// a speed-up: where none can be started, the caller does the work itself.
#ifndef BAC2STK_PROCESS_WORKER_THREAD_H_
#define BAC2STK_PROCESS_WORKER_THREAD_H_

#include <cstdint>

namespace process {

class WorkerThread {
 public:
  WorkerThread() = default;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Runs `run(arg)` on a new thread; returns false where none can be started
  // (at a process limit, or on a system without them).
  bool Start(void (*run)(void*), void* arg);
  // Waits for `run` to return.
  // REQUIRES: Start() succeeded and Join() was not called since.
  void Join();

 private:
  uintptr_t id_ = 0;  // a pthread_t, or a thread's HANDLE
};

}  // namespace process

#endif  // BAC2STK_PROCESS_WORKER_THREAD_H_
