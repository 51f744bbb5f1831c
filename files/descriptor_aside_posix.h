// SPDX-License-Identifier: MIT
// The last steps of a descriptor that no one waits for, on a thread of
// their own: a large old file's close, which gives back its blocks, or the
// hint that lets its cached pages go. Only ever a speed-up: where no thread
// starts, the descriptor is closed at once.
#ifndef BAC2STK_FILES_DESCRIPTOR_ASIDE_POSIX_H_
#define BAC2STK_FILES_DESCRIPTOR_ASIDE_POSIX_H_

#include "process/worker_thread.h"

namespace files {

class DescriptorAside {
 public:
  DescriptorAside() = default;
  // Waits for the thread, as Finish() does.
  ~DescriptorAside() { Finish(); }
  DescriptorAside(const DescriptorAside&) = delete;
  DescriptorAside& operator=(const DescriptorAside&) = delete;

  // Takes `fd`: on the thread, `first(fd)` where it is not null, then the
  // close.
  // REQUIRES: nothing started since the last Finish().
  void Start(int fd, void (*first)(int fd) = nullptr);
  // Waits for the thread: once it returns, the descriptor is closed.
  void Finish();

 private:
  static void Run(void* self);

  int fd_ = -1;
  void (*first_)(int fd) = nullptr;
  bool started_ = false;
  process::WorkerThread thread_;
};

}  // namespace files

#endif  // BAC2STK_FILES_DESCRIPTOR_ASIDE_POSIX_H_
