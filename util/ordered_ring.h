// SPDX-License-Identifier: MIT
// A ring of slots that one thread fills in order, any thread works on, and
// the filling thread takes back in order: the shape of a pool that keeps
// the order of its work without knowing what the work is. The ring starts
// no thread; whoever starts them runs RunWorker() on each.
#ifndef BAC2STK_UTIL_ORDERED_RING_H_
#define BAC2STK_UTIL_ORDERED_RING_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace util {

// Lets the processor rest a moment in a spin loop (and, on a shared core,
// gives the other thread its turn).
void CpuRelax();

// A wait that spins a while before it sleeps, and a wake-up that costs
// nothing where a waiter still spins or none waits. What is waited for is
// published by a sequentially consistent store before Wake(), and looked at
// by a sequentially consistent load in `ready`.
class SpinThenSleepWait {
 public:
  // How long a waiter keeps looking before it sleeps. Waking a sleeper
  // through the kernel costs the waker about as much as a short piece of
  // work, so the side that waits pays instead, and only where the work does
  // not flow.
  static constexpr auto kSpinFor = std::chrono::microseconds(500);

  // Returns once `ready()` holds.
  template <typename Ready>
  void Wait(Ready ready) {
    spinning_.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + kSpinFor;
    do {
      for (int i = 0; i < 64; ++i) {
        if (ready()) {
          spinning_.fetch_sub(1);
          return;
        }
        CpuRelax();
      }
      // Where threads outnumber the processors, the one waited for may
      // need this one's.
      std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < until);
    std::unique_lock lock(mutex_);
    // Counted asleep before it stops spinning: a Wake() in between sees one
    // or the other.
    sleeping_.fetch_add(1);
    spinning_.fetch_sub(1);
    wake_.wait(lock, ready);
    sleeping_.fetch_sub(1);
  }
  // A spinning waiter sees what was published; a sleeping one is woken.
  void Wake() {
    if (spinning_.load() != 0 || sleeping_.load() == 0) return;
    WakeAll();
  }
  // Wakes every sleeper, whoever spins.
  void WakeAll();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<int> spinning_{0};
  std::atomic<int> sleeping_{0};
};

class OrderedRing {
 public:
  static constexpr size_t kMaxSlots = 16;
  // Works on slot `slot` for `context`; called on a worker, or on the
  // filling thread where no worker came for the slot.
  using Work = void (*)(void* context, size_t slot);

  // REQUIRES: 1 <= slots <= kMaxSlots.
  OrderedRing(size_t slots, Work work, void* context)
      : slots_(slots), work_(work), context_(context) {}
  OrderedRing(const OrderedRing&) = delete;
  OrderedRing& operator=(const OrderedRing&) = delete;

  // The filling thread's side. Full(): every slot is filled and not yet
  // taken back. NextToFill(): the slot to fill next, the caller's until
  // Publish(). REQUIRES for NextToFill: !Full().
  bool Full() const { return filled_.load() - taken_back_ == slots_; }
  bool Empty() const { return filled_.load() == taken_back_; }
  size_t NextToFill() const { return filled_.load() % slots_; }
  // Hands the slot filled last to the workers. A worker still spinning
  // takes the wake-up from those asleep, so a slot may wait for it to come
  // back, or for TakeBackOldest().
  void Publish();
  // Whether the oldest slot not taken back is worked on already (a caller
  // may start another worker where it is not).
  // REQUIRES: !Empty().
  bool OldestDone() const { return done_[taken_back_ % slots_].load(); }
  // Returns the oldest slot once it is worked on, having worked on it here
  // where no worker had come for it. It is the caller's until it is filled
  // again.
  // REQUIRES: !Empty().
  size_t TakeBackOldest();

  // The workers' side: works on slots as they are published, until Stop().
  static void RunWorker(void* ring) { static_cast<OrderedRing*>(ring)->Run(); }
  // Ends every RunWorker() once its slot in hand is worked on; the slots
  // published and not yet taken then are the filling thread's to work on.
  void Stop();

 private:
  void Run();

  const size_t slots_;
  const Work work_;
  void* const context_;
  std::atomic<bool> done_[kMaxSlots];  // worked on, since published
  SpinThenSleepWait published_;        // a slot to work on, or the stop
  SpinThenSleepWait finished_;         // a slot worked on
  std::atomic<uint64_t> filled_{0};    // slots published
  std::atomic<uint64_t> taken_{0};     // slots a worker (or the filler) took
  std::atomic<bool> stop_{false};
  uint64_t taken_back_ = 0;  // the filling thread's own
};

}  // namespace util

#endif  // BAC2STK_UTIL_ORDERED_RING_H_
