// SPDX-License-Identifier: MIT
#include "files/worker_thread.h"

namespace files {

// The conversion runs on the main thread on Windows.
bool WorkerThread::Start(void (*)(void*), void*) { return false; }

void WorkerThread::Join() {}

int UsableProcessors() { return 1; }

}  // namespace files
