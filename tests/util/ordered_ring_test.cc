// SPDX-License-Identifier: MIT
// The ring gives its slots back in the order they were filled, whatever
// order the workers finish them in, works on each exactly once whether a
// worker or the filling thread does it, and after Stop() leaves the rest to
// the filling thread; its wait wakes a waiter that has gone to sleep.
#include "util/ordered_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace util {
namespace {

// Items 0, 1, 2, ... go through the ring's slots; working on one squares it
// into its slot's result and counts the work. Item i's work first sleeps
// the microseconds at place i % size of the delays, so that workers finish
// them out of order.
class Items {
 public:
  explicit Items(size_t slots, std::vector<int> delays = {})
      : slot_item_(slots), slot_result_(slots), delays_(std::move(delays)) {}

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

 private:
  void WorkOn(size_t slot) {
    const uint64_t item = slot_item_[slot];
    if (!delays_.empty()) {
      std::this_thread::sleep_for(
          std::chrono::microseconds(delays_[item % delays_.size()]));
    }
    slot_result_[slot] = item * item + 1;
    work_count_.fetch_add(1);
  }

  std::vector<uint64_t> slot_item_;
  std::vector<uint64_t> slot_result_;
  const std::vector<int> delays_;
  std::atomic<int> work_count_{0};
};

std::string Show(const std::vector<int>& delays) {
  std::string text;
  for (int delay : delays) text += std::to_string(delay) + ' ';
  return text;
}

// As many workers as slots, the items of each round of the ring taking
// the table's times (in microseconds), so that later ones finish first:
// the ring must still give them back in the order filled.
TEST(OrderedRingTest, GivesSlotsBackInFillOrderWhateverOrderTheyFinish) {
  const std::vector<int> delays[] = {
      {0, 0, 0, 0},
      {3000, 2000, 1000, 0},
      {1000, 0, 1000, 0},
      {0, 3000, 0, 0},
      {2000, 0},
      {0, 2000, 0, 1000, 0, 3000},
      {1000},
  };
  for (const auto& delay : delays) {
    const size_t slots = delay.size();
    Items items(slots, delay);
    OrderedRing ring(slots, Items::Work, &items);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < slots; ++i) {
      workers.emplace_back(OrderedRing::RunWorker, &ring);
    }
    uint64_t next_item = 0;
    uint64_t next_back = 0;
    for (int round = 0; round < 3; ++round) {
      while (!ring.Full()) {
        items.Fill(ring.NextToFill(), next_item++);
        ring.Publish();
      }
      while (!ring.Empty()) {
        EXPECT_EQ(items.Check(ring.TakeBackOldest()), next_back++)
            << Show(delay);
      }
    }
    ring.Stop();
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(items.WorkCount(), int(3 * slots)) << Show(delay);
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
