// SPDX-License-Identifier: MIT
#include "batch/batch_loop.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <set>

namespace batch {
namespace {

using process::ErrorNumber;

// Children that run a number of waits each; what they do and when a
// Ctrl-C or an end request comes is set by the case.
class FakeRunner final : public Runner {
 public:
  std::map<int, process::Status> refused;         // by start, counted from 0
  std::map<std::string, process::ChildEnd> ends;  // by ticker; else 0
  // Copied into each child as it starts: the number of WaitOne calls until it may be handed back,
  // the one that returns it included.
  int waits_each = 1;
  std::set<int> breaks_at;  // by wait, counted from 1
  int end_request_at = 0;   // the wait a SIGTERM comes with; 0: none

  std::string starts;  // "A B! B": each start, "!" where it was refused
  int end_alls = 0;

  process::Status Start(const std::string& ticker, size_t tag) override {
    // Refused starts are numbered too, so a second try has a number of its own. With refused[1]
    // set, B is turned away as start 1 and let in as start 2, which reads "A B! B".
    const int start = start_count_++;
    starts += (starts.empty() ? "" : " ") + ticker;
    if (const auto it = refused.find(start); it != refused.end()) {
      starts += "!";
      return it->second;
    }
    // Indexing the map adds a default ChildEnd for a ticker the case did not set, which the loop
    // counts as converted.
    running_.push_back({tag, waits_each, ends[ticker]});
    return process::kOk;
  }
  size_t Running() const override { return running_.size(); }
  // One call is one step of time for all children, but hands back at most one of them, the
  // earliest started whose waits are used up. If A and B both reach 0 in one call, A is returned
  // now and B by the next call.
  bool WaitOne(size_t* tag, process::ChildEnd* end) override {
    ++waits_;
    for (Child& child : running_) --child.waits_left;
    for (auto it = running_.begin(); it != running_.end(); ++it) {
      // A child passed over in an earlier call has gone below 0 by now, so a test for exactly 0
      // would lose it.
      if (it->waits_left > 0) continue;
      *tag = it->tag;
      *end = it->end;
      // The tag and end are copied out first, since erasing destroys the child and invalidates the
      // iterator; the return keeps the loop from using it again.
      running_.erase(it);
      return true;
    }
    // No child ended, yet the wait was counted, so a break or end request set for this wait can
    // come while children run on.
    return false;
  }
  // The children stay in running_ and still have to be collected by WaitOne, one a call, as ended
  // processes would be.
  void EndAll() override {
    ++end_alls;
    for (Child& child : running_) {
      child.waits_left = 0;
      child.end.how = "died of signal 15 (Terminated)";
    }
  }
  // True once for each wait in the set, as erasing uses the entry up. The match is exact: a break
  // set for wait 1 is seen only if asked for between the first and second WaitOne.
  bool TakeBreak() override { return breaks_at.erase(waits_) > 0; }
  process::EndRequest TakeEndRequest() override {
    // Unlike a break, a request stays due until it is taken. With -1 it is due before any wait, as
    // waits_ starts at 0.
    if (end_request_at == 0 || waits_ < end_request_at) return {};
    end_request_at = 0;
    return {SIGTERM, "SIGTERM"};
  }

 private:
  struct Child {
    size_t tag;
    int waits_left;
    process::ChildEnd end;
  };
  std::vector<Child> running_;
  int start_count_ = 0;
  int waits_ = 0;
};

// One ticker for each letter, "AB" giving A.BAC and B.BAC, with the action left at its default.
std::vector<Ticker> Tickers(std::string_view names) {
  std::vector<Ticker> tickers;
  for (const char name : names) {
    Ticker ticker;
    ticker.ticker = std::string(1, name);
    ticker.name = ticker.ticker + ".BAC";
    tickers.push_back(ticker);
  }
  return tickers;
}

process::ChildEnd Died(int signal_number) {
  process::ChildEnd end;
  end.how = "died of signal " + std::to_string(signal_number);
  return end;
}

process::ChildEnd Exited(int status) {
  process::ChildEnd end;
  end.status = status;
  return end;
}

// Each row sets up a fresh runner, and its whole result is compared as one string, so a failure
// shows all the counts side by side.
struct Case {
  const char* what;
  size_t jobs;
  std::function<void(FakeRunner*)> set_up;
  // What came of it: the starts, then "converted/failed", the first ticker
  // not reached, the Ctrl-Cs, the end request, how often all were ended,
  // the runs a Ctrl-C may have ended, and the records' tickers.
  const char* starts;
  const char* outcome;
};

TEST(RunTickers, EachStartEndAndStop) {
  const Case cases[] = {
      {"all converted, two at once", 2, [](FakeRunner*) {}, "A B C D",
       "4/0 next 4, 0 breaks, no end request, 0 end alls, broken '', "
       "failed ''"},
      {"EMFILE while one runs: tried again when it ends", 3,
       [](FakeRunner* r) {
         // Start 1 is B, with A running. A's end makes room for a second try, so B is put off and
         // not failed.
         r->refused[1] = {ErrorNumber::kTooManyOpenFiles, EMFILE};
       },
       "A B! B C D",
       "4/0 next 4, 0 breaks, no end request, 0 end alls, broken '', "
       "failed ''"},
      {"EAGAIN (a process limit) alike", 2,
       [](FakeRunner* r) {
         r->refused[1] = {ErrorNumber::kTooManyOpenFiles, EAGAIN};
       },
       "A B! B C D",
       "4/0 next 4, 0 breaks, no end request, 0 end alls, broken '', "
       "failed ''"},
      {"EMFILE while none runs: the ticker fails, the next goes on", 2,
       [](FakeRunner* r) {
         // Nothing runs whose end could free a file, so waiting would be pointless: A is tried
         // once and recorded as failed.
         r->refused[0] = {ErrorNumber::kTooManyOpenFiles, EMFILE};
       },
       "A! B C D",
       "3/1 next 4, 0 breaks, no end request, 0 end alls, broken '', "
       "failed 'A'"},
      {"EAGAIN while none runs alike", 1,
       [](FakeRunner* r) {
         r->refused[0] = {ErrorNumber::kTooManyOpenFiles, EAGAIN};
       },
       "A! B C D",
       "3/1 next 4, 0 breaks, no end request, 0 end alls, broken '', "
       "failed 'A'"},
      {"another refusal while others run: that ticker fails", 2,
       [](FakeRunner* r) {
         // A missing file is no shortage that another run's end could cure, so B is not tried
         // again although A is running.
         r->refused[1] = {ErrorNumber::kFileNotFound, ENOENT};
       },
       "A B! C D",
       "3/1 next 4, 0 breaks, no end request, 0 end alls, broken '', "
       "failed 'B'"},
      {"a child ended by a signal, another failed", 2,
       [](FakeRunner* r) {
         r->ends["B"] = Died(9);  // SIGKILL, which Windows lacks
         // Both B and C count as failed, but an exit status of its own does not put C among the
         // broken ones, as the signal does B.
         r->ends["C"] = Exited(5);
       },
       "A B C D",
       "2/2 next 4, 0 breaks, no end request, 0 end alls, broken 'B', "
       "failed 'BC'"},
      {"a first Ctrl-C: no more starts, the running ones finish", 2,
       [](FakeRunner* r) {
         // After the break at wait 1, A and B have two waits left. Wait 3 returns A and wait 4
         // returns B, so both are converted, and next stays at 2 because C never starts.
         r->waits_each = 3;
         r->breaks_at = {1};
       },
       "A B",
       "2/0 next 2, 1 breaks, no end request, 0 end alls, broken '', "
       "failed ''"},
      {"a second Ctrl-C ends the running ones", 2,
       [](FakeRunner* r) {
         // Far more waits than the loop should need, so the children end through EndAll: the break
         // at wait 1 stops the starts, the one at wait 2 ends A and B.
         r->waits_each = 1000;
         r->breaks_at = {1, 2};
       },
       "A B",
       "0/2 next 2, 2 breaks, no end request, 1 end alls, broken 'AB', "
       "failed 'AB'"},
      {"SIGTERM ends the running ones", 2,
       [](FakeRunner* r) {
         r->waits_each = 1000;
         r->end_request_at = 1;
       },
       "A B",
       "0/2 next 2, 0 breaks, SIGTERM, 1 end alls, broken 'AB', "
       "failed 'AB'"},
      {"an end request before the loop starts nothing", 2,
       [](FakeRunner* r) { r->end_request_at = -1; }, "",
       "0/0 next 0, 0 breaks, SIGTERM, 0 end alls, broken '', failed ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Ticker> tickers = Tickers("ABCD");
    FakeRunner runner;
    c.set_up(&runner);
    // Tally comes first, as RunTickers adds to the counts and records it has set up.
    BatchState state = Tally(tickers);
    int shown = 0;
    RunTickers(
        tickers, c.jobs, runner, [&](const Progress&) { ++shown; }, &state);
    EXPECT_EQ(runner.starts, c.starts);
    std::string broken;
    for (const size_t index : state.broken) broken += tickers[index].ticker;
    std::string failed;
    for (size_t i = 0; i < tickers.size(); ++i) {
      // Records are indexed like the tickers, and a ticker that converted leaves its record empty.
      if (!state.records[i].empty()) failed += tickers[i].ticker;
    }
    const std::string outcome =
        std::to_string(state.counts.converted) + "/" +
        std::to_string(state.counts.failed) + " next " +
        std::to_string(state.next) + ", " + std::to_string(state.breaks) +
        " breaks, " +
        (state.ended_by.signal != 0 ? state.ended_by.name : "no end request") +
        ", " + std::to_string(runner.end_alls) + " end alls, broken '" +
        broken + "', failed '" + failed + "'";
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(state.progress.done,
              state.counts.converted + state.counts.failed);
    EXPECT_EQ(state.counts.converted, static_cast<int>(state.converted.size()));
    // Progress is shown in just those cases where a start was at least tried.
    EXPECT_EQ(shown > 0, *c.starts != '\0');
    EXPECT_EQ(runner.Running(), 0u);
  }
}

TEST(RunTickers, ANotStartedRecordSaysWhy) {
  const std::vector<Ticker> tickers = Tickers("A");
  FakeRunner runner;
  runner.refused[0] = {ErrorNumber::kTooManyOpenFiles, EMFILE};
  BatchState state = Tally(tickers);
  RunTickers(
      tickers, 1, runner, [](const Progress&) {}, &state);
  // Finding the text at position 0 makes this a test of the beginning; the reason that follows is
  // not pinned.
  EXPECT_EQ(state.records[0].rfind("A: not started: ", 0), 0u)
      << state.records[0];
}

TEST(Tally, CountsWhatIsNotRun) {
  std::vector<Ticker> tickers = Tickers("ABC");
  tickers[0].action = Ticker::Action::kUpToDate;
  tickers[1].action = Ticker::Action::kRefuse;
  tickers[1].reason = "a FIFO, not a file";
  const BatchState state = Tally(tickers);
  EXPECT_EQ(state.counts.up_to_date, 1);
  EXPECT_EQ(state.counts.failed, 1);
  EXPECT_EQ(state.progress.failed, 1);
  // Of the three only C is left to run. The up-to-date A and the refused B are outside the total,
  // though B already counts as failed.
  EXPECT_EQ(state.progress.total, 1);
  EXPECT_EQ(state.records[1], "B: not converted: a FIFO, not a file");
  EXPECT_TRUE(state.records[0].empty() && state.records[2].empty());
}

}  // namespace
}  // namespace batch
