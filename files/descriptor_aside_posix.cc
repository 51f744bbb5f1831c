// SPDX-License-Identifier: MIT
#include "files/descriptor_aside_posix.h"

#include <cassert>

#include "files/file_calls_posix.h"

namespace files {

// Passes a descriptor to a worker thread through the object's own fields, which are set before the
// thread starts and must not change until Finish has joined it.
void DescriptorAside::Start(int fd, void (*first)(int fd)) {
  assert(!started_);
  fd_ = fd;
  first_ = first;
  started_ = thread_.Start(Run, this);
  // The first step is skipped here; only the close is made.
  if (!started_) CloseQuietly(fd_);
}

void DescriptorAside::Finish() {
  if (started_) thread_.Join();
  started_ = false;
}

void DescriptorAside::Run(void* self) {
  const auto* aside = static_cast<DescriptorAside*>(self);
  if (aside->first_ != nullptr) aside->first_(aside->fd_);
  CloseQuietly(aside->fd_);
}

}  // namespace files
