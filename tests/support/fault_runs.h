// SPDX-License-Identifier: MIT
// The fixtures of the fault tests (tests/program/faults_*_test.cc): a
// conversion into an existing .STK that faults of the kernel or of the
// fault harness end, and the harness's log of a run's calls, read by the
// role of each call.
#ifndef BAC2STK_TESTS_SUPPORT_FAULT_RUNS_H_
#define BAC2STK_TESTS_SUPPORT_FAULT_RUNS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace testing_support {

// Lines whose .STK form takes `bytes` or more.
std::string History(size_t bytes);

// The output of a history well past the threaded size (9 MB).
inline constexpr size_t kThreadedOutput = 6'500'000;

// One call of a run, as the harness logs it (BAC2STK_CALL_LOG).
struct LoggedCall {
  std::string key;              // "rename 1": its name and number
  std::string name;             // "rename"
  std::vector<std::string> on;  // what it acts on: ".bac2stk-…", "IBM.STK"
  bool failed = false;          // by a rule of the run's
};

// The calls logged in the file `path`, in order; `faults` is what the
// harness wrote to standard error, which says which calls it failed.
std::vector<LoggedCall> ReadCallLog(const std::string& path,
                                    const std::string& faults = "");

// The first call of `log` from `from` on named `name` whose `arg`-th
// argument is `what`, or log.size().
size_t FindCallOn(const std::vector<LoggedCall>& log, size_t from,
                  const std::string& name, const std::string& what,
                  size_t arg = 0);

// The rule that refuses a run the unnamed file it opens in `log`, as a
// system without unnamed files does ("open 3 95"); empty where the run
// opens none.
std::string NoUnnamedFileRule(const std::vector<LoggedCall>& log);

// bac/IBM.BAC, a short history, and stk/IBM.STK, an old file.
class FaultsTest : public HistoryFoldersTest {
 protected:
  FaultsTest();

  // The run ended with error `number` at `location`, and left the old file
  // as it was and nothing beside it.
  void ExpectFailure(const RunResult& result, int number, const char* location,
                     const std::string& what);

  static constexpr char kOld[] = "\"1990-01-01\",1,2,3,4\r\n";
};

class FaultHarnessTest : public FaultsTest {
 protected:
  // `call` as "write 2".
  RunResult RunWithFault(const std::string& call, int errno_value,
                         int uid = -1) {
    return RunWithRule(call + " " + std::to_string(errno_value), uid);
  }
  RunResult RunWithRule(const std::string& rule, int uid = -1);
  // The harness as the user `uid` can run it.
  std::string Harness(int uid);

  using LoggedCall = testing_support::LoggedCall;
  // Every call of a run without a fault (or with `rule`'s, which let it
  // go on), in order, as the user `uid` where it is not -1. The .STK folder
  // is left as it was.
  std::vector<LoggedCall> Log(const std::string& rule = "", int uid = -1);
  // The same calls as "open 1".
  std::vector<std::string> Calls(const std::string& rule = "");
  // The calls that read or write data, or change a file or a folder; the
  // others only look at entries, and their number depends on the folders'
  // depth.
  static bool Acts(const std::string& call);

  // The steps of a run into an existing .STK, each found in the run's log
  // by what it acts on, not by its place among the calls: an index into
  // `log`, or log.size() where the run has no such step (the link of an
  // unnamed file and the removal of the old file after an exchange are only
  // where the system has them).
  struct Steps {
    std::vector<LoggedCall> log;
    size_t folder_open;  // the .STK folder
    size_t look_open;    // the .STK, to see that it may be written
    size_t look_close;   // that look at it
    size_t new_open;     // the new file, unnamed or at a hidden name
    size_t new_owner;    // the old file's owner given to it, where it has
                         // another
    size_t new_mode;     // the old file's mode given to it
    size_t new_lock;     // that tells a live run's file from a dead one's
    size_t new_room;     // given to it first, past the threaded size
    size_t bac_open;
    std::vector<size_t> bac_reads;  // the last finds the end
    size_t bac_close;
    size_t new_write;   // the first
    size_t new_cut;     // to what was written, where it was given room
    size_t new_sync;    // of the new file
    size_t link;        // of the unnamed file, under a hidden name
    size_t new_close;   // of the new file's first descriptor
    size_t old_open;    // the old file, held under the lock
    size_t rename;      // into place
    size_t old_unlink;  // the old file, under the hidden name
    size_t old_close;
    size_t folder_sync;
    std::string Key(size_t i) const {
      return i < log.size() ? log[i].key : "(none)";
    }
  };
  // The steps of a run without a fault, or with `rule`'s, which let it go
  // on.
  Steps FindSteps(const std::string& rule = "");

  // The call the harness failed, as "read 2".
  static std::string FailedCall(const RunResult& result);

  TempDir bin_;
  std::string harness_;
};

}  // namespace testing_support

#endif  // BAC2STK_TESTS_SUPPORT_FAULT_RUNS_H_
