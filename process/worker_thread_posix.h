// SPDX-License-Identifier: MIT
// The one call that starts a thread on POSIX, reachable so that a test
// harness can make a start fail.
#ifndef BAC2STK_PROCESS_WORKER_THREAD_POSIX_H_
#define BAC2STK_PROCESS_WORKER_THREAD_POSIX_H_

namespace process {

// pthread_create with default attributes, `thread` a pthread_t: returns 0 or
// the error number.
using StartThreadCall = int (*)(void* thread, void* (*run)(void*), void* arg);

// Returns the call in use, which starts as pthread_create.
StartThreadCall& ActiveStartThread();

}  // namespace process

#endif  // BAC2STK_PROCESS_WORKER_THREAD_POSIX_H_
