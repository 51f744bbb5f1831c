// SPDX-License-Identifier: MIT
// The ring gives its slots back in the order they were filled, whatever
// order the workers finish them in, works on each exactly once whether a
// worker or the filling thread does it, and after Stop() leaves the rest to
// the filling thread; its wait wakes a waiter that has gone to sleep.
#include "util/ordered_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace util {
namespace {

// Items 0, 1, 2, ... go through the ring's slots; working on one squares it
// into its slot's result and counts the work. Where `finish_order` is set,
// the item at place k of it is finished only once those before it are.
class Items {
 public:
  explicit Items(size_t slots) : slot_item_(slots), slot_result_(slots) {}

  static void Work(void* self, size_t slot) {
    static_cast<Items*>(self)->WorkOn(slot);
  }
  void Fill(size_t slot, uint64_t item) {
    slot_item_[slot] = item;
    slot_result_[slot] = 0;
  }
  // The item in `slot`, having checked that it was worked on.
  uint64_t Check(size_t slot) const {
    EXPECT_EQ(slot_result_[slot], slot_item_[slot] * slot_item_[slot] + 1)
        << "slot " << slot;
    return slot_item_[slot];
  }
  int WorkCount() const { return work_count_.load(); }

  // Items `first` onwards finish in this order (positions from `first`),
  // each only once its worker has it and those before it have finished.
  void FinishIn(std::vector<int> order, uint64_t first) {
    std::lock_guard lock(mutex_);
    order_ = std::move(order);
    first_ = first;
    finished_ = 0;
  }
  void WaitAllStarted(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= count; });
  }

 private:
  void WorkOn(size_t slot) {
    const uint64_t item = slot_item_[slot];
    {
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      if (!order_.empty()) {
        const auto my_place = [&] {
          for (size_t i = 0; i < order_.size(); ++i) {
            if (uint64_t(order_[i]) + first_ == item) return i;
          }
          return order_.size();
        }();
        changed_.wait(lock, [&] { return finished_ >= my_place; });
      }
    }
    slot_result_[slot] = item * item + 1;
    work_count_.fetch_add(1);
    std::lock_guard lock(mutex_);
    ++finished_;
    changed_.notify_all();
  }

  std::vector<uint64_t> slot_item_;
  std::vector<uint64_t> slot_result_;
  std::atomic<int> work_count_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> order_;
  uint64_t first_ = 0;
  size_t finished_ = 0;
  int started_ = 0;
};

std::string Show(const std::vector<int>& order) {
  std::string text;
  for (int i : order) text += std::to_string(i) + ' ';
  return text;
}

// As many workers as slots, each holding one item until the items before
// it in the table's order are finished: the ring must still give them back
// in the order filled, over two rounds of the ring.
TEST(OrderedRingTest, GivesSlotsBackInFillOrderWhateverOrderTheyFinish) {
  const std::vector<int> orders[] = {
      {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 0, 3, 2}, {2, 3, 0, 1},
      {3, 0, 1, 2}, {0},          {1, 0},       {2, 0, 1},
  };
  for (const auto& order : orders) {
    const size_t slots = order.size();
    Items items(slots);
    OrderedRing ring(slots, Items::Work, &items);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < slots; ++i) {
      workers.emplace_back(OrderedRing::RunWorker, &ring);
    }
    uint64_t next_item = 0;
    uint64_t next_back = 0;
    for (int round = 0; round < 2; ++round) {
      items.FinishIn(order, next_item);
      while (!ring.Full()) {
        items.Fill(ring.NextToFill(), next_item++);
        ring.Publish();
      }
      // Every item with a worker, so none is worked on by this thread.
      items.WaitAllStarted(static_cast<int>(next_item));
      while (!ring.Empty()) {
        EXPECT_EQ(items.Check(ring.TakeBackOldest()), next_back++)
            << Show(order);
      }
    }
    ring.Stop();
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(items.WorkCount(), int(2 * slots)) << Show(order);
  }
}

// Workers or none, started at once or only once they are asleep, a ring of
// one slot or several: each item worked on once, given back in order.
TEST(OrderedRingTest, EachItemOnceAndInOrder) {
  struct Case {
    size_t slots;
    int workers;
    bool workers_asleep_first;  // past their spin before the first item
  } cases[] = {
      {1, 0, false}, {3, 0, false}, {1, 1, false}, {3, 1, true},
      {6, 4, false}, {6, 4, true},  {2, 5, false},
  };
  constexpr uint64_t kItems = 2000;
  for (const Case& c : cases) {
    Items items(c.slots);
    OrderedRing ring(c.slots, Items::Work, &items);
    std::vector<std::thread> workers;
    for (int i = 0; i < c.workers; ++i) {
      workers.emplace_back(OrderedRing::RunWorker, &ring);
    }
    if (c.workers_asleep_first) {
      std::this_thread::sleep_for(20 * SpinThenSleepWait::kSpinFor);
    }
    uint64_t next_item = 0;
    uint64_t next_back = 0;
    while (next_back < kItems) {
      if (ring.Full() || next_item == kItems) {
        ASSERT_EQ(items.Check(ring.TakeBackOldest()), next_back++)
            << c.slots << " slots, " << c.workers << " workers";
      } else {
        items.Fill(ring.NextToFill(), next_item++);
        ring.Publish();
      }
    }
    EXPECT_TRUE(ring.Empty());
    ring.Stop();
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(items.WorkCount(), int(kItems))
        << c.slots << " slots, " << c.workers << " workers";
  }
}

// Stop() ends the workers, asleep or at work; what was published and not
// taken by one is then worked on by the filling thread as it takes it back.
TEST(OrderedRingTest, AfterStopTheFillingThreadWorksOnTheRest) {
  for (const bool asleep : {false, true}) {
    constexpr size_t kSlots = 5;
    Items items(kSlots);
    OrderedRing ring(kSlots, Items::Work, &items);
    std::vector<std::thread> workers;
    for (int i = 0; i < 2; ++i)
      workers.emplace_back(OrderedRing::RunWorker, &ring);
    if (asleep) std::this_thread::sleep_for(20 * SpinThenSleepWait::kSpinFor);
    for (uint64_t item = 0; item < 3; ++item) {
      items.Fill(ring.NextToFill(), item);
      ring.Publish();
    }
    ring.Stop();
    for (auto& worker : workers) worker.join();
    // Published after the stop: never a worker's.
    items.Fill(ring.NextToFill(), 3);
    ring.Publish();
    for (uint64_t item = 0; item < 4; ++item) {
      EXPECT_EQ(items.Check(ring.TakeBackOldest()), item);
    }
    EXPECT_TRUE(ring.Empty());
    EXPECT_EQ(items.WorkCount(), 4);
  }
}

// Two threads hand a turn back and forth, now at once, now after the other
// has gone to sleep: a lost wake-up would hang the test.
TEST(SpinThenSleepWaitTest, WakesASpinningOrSleepingWaiter) {
  SpinThenSleepWait wait;
  std::atomic<int> turn{0};
  constexpr int kTurns = 400;
  const auto pause_for = [](int i) {
    return i % 4 == 0 ? 3 * SpinThenSleepWait::kSpinFor
                      : std::chrono::microseconds(i % 7 * 50);
  };
  std::thread other([&] {
    for (int i = 1; i < kTurns; i += 2) {
      wait.Wait([&] { return turn.load() == i; });
      std::this_thread::sleep_for(pause_for(i));
      turn.store(i + 1);
      wait.WakeAll();
    }
  });
  for (int i = 0; i < kTurns; i += 2) {
    wait.Wait([&] { return turn.load() == i; });
    std::this_thread::sleep_for(pause_for(i));
    turn.store(i + 1);
    wait.Wake();
  }
  other.join();
  EXPECT_EQ(turn.load(), kTurns);
}

}  // namespace
}  // namespace util
