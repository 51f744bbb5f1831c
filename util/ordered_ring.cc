// SPDX-License-Identifier: MIT
#include "util/ordered_ring.h"

namespace util {

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void SpinThenSleepWait::WakeAll() {
  // One counted asleep holds the lock until it is.
  { std::lock_guard lock(mutex_); }
  wake_.notify_all();
}

void OrderedRing::Publish() {
  done_[NextToFill()].store(false);
  filled_.fetch_add(1);
  published_.Wake();
}

size_t OrderedRing::TakeBackOldest() {
  const size_t slot = taken_back_ % slots_;
  uint64_t oldest = taken_back_;
  if (taken_.compare_exchange_strong(oldest, taken_back_ + 1)) {
    // No worker has come for it yet (a loaded machine keeps them waiting):
    // worked on here rather than waited for.
    work_(context_, slot);
  } else {
    finished_.Wait([this, slot] { return done_[slot].load(); });
  }
  ++taken_back_;
  return slot;
}

void OrderedRing::Stop() {
  stop_.store(true);
  published_.WakeAll();
}

void OrderedRing::Run() {
  for (;;) {
    uint64_t next = 0;
    published_.Wait([this, &next] {
      next = taken_.load();
      return stop_.load() || next < filled_.load();
    });
    if (stop_.load()) return;
    if (!taken_.compare_exchange_strong(next, next + 1)) continue;
    const size_t slot = next % slots_;
    work_(context_, slot);
    done_[slot].store(true);
    finished_.Wake();
  }
}

}  // namespace util
