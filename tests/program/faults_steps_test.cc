// SPDX-License-Identifier: MIT
// Each step of a conversion failed by the fault harness, where the kernel
// will not fail it on demand: the step is found in the run's calls by what
// it acts on, and its failure gives its error number at the place of its
// check, leaves an existing .STK as it was and no new file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files/processors.h"
#include "tests/support/fault_runs.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Bac2stk;
using testing_support::FailureReport;
using testing_support::FaultHarnessTest;
using testing_support::FindCallOn;
using testing_support::History;
using testing_support::kCloseBacCheck;
using testing_support::kCloseStkCheck;
using testing_support::kCreateCheck;
using testing_support::kOpenCheck;
using testing_support::kReadCheck;
using testing_support::kThreadedOutput;
using testing_support::kWriteCheck;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::WriteFile;

// Each step of a conversion into an existing .STK fails in turn, found in
// the run's calls by what it acts on: the file is synced before it is
// named and the folder after the rename, each failure ends the run at its
// check with the old file kept, and a few steps only lose a speed-up.
TEST_F(FaultHarnessTest, EachCallOfAConversionFailsInTurn) {
  const Steps s = FindSteps();
  const size_t none = s.log.size();
  ASSERT_LT(s.new_open, none);
  ASSERT_LT(s.rename, none);
  ASSERT_LT(s.folder_sync, none);
  EXPECT_LT(s.new_write, s.new_sync);
  EXPECT_LT(s.new_sync, s.rename);
  if (s.link < none) {
    EXPECT_LT(s.new_sync, s.link);
  }
  EXPECT_LT(s.rename, s.folder_sync);
  // Nothing but closes once the folder is synced.
  for (size_t i = s.folder_sync + 1; i < none; ++i) {
    if (Acts(s.log[i].key)) {
      EXPECT_EQ(s.log[i].name, "close") << s.log[i].key;
    }
  }
  struct Step {
    const char* what;
    size_t at;
    int number;  // for EIO; 0 where the run goes on unharmed
    const char* location;
    bool everywhere = true;  // or only where the system has the step
  };
  std::vector<Step> steps = {
      {"the open of the .STK folder", s.folder_open, 160, kCreateCheck},
      {"the look at the .STK", s.look_open, 160, kCreateCheck},
      {"the close of that look", s.look_close, 0, ""},
      {"the open of the new file", s.new_open, 160, kCreateCheck},
      {"the old file's mode given", s.new_mode, 160, kCreateCheck},
      {"the open of the .BAC", s.bac_open, 161, kOpenCheck},
      {"the close of the .BAC", s.bac_close, 161, kCloseBacCheck},
      // The close writes out what is held.
      {"the write of the new file", s.new_write, 160, kCloseStkCheck},
      {"the sync of the new file", s.new_sync, 160, kCloseStkCheck},
      {"the link of the unnamed file", s.link, 160, kCloseStkCheck, false},
      {"the close of the new file", s.new_close, 160, kCloseStkCheck},
      {"the open of the old file", s.old_open, 0, ""},
      {"the rename into place", s.rename, 160, kCloseStkCheck},
      {"the removal of the exchanged old file", s.old_unlink, 160,
       kCloseStkCheck, false},
      {"the close of the old file", s.old_close, 0, ""},
  };
  ASSERT_GE(s.bac_reads.size(), 2u);
  for (const size_t read : s.bac_reads) {
    steps.push_back({"a read of the .BAC", read, 161, kReadCheck});
  }
  for (const Step& step : steps) {
    if (step.at == none && !step.everywhere && !testing_support::kLinuxCalls) {
      continue;
    }
    ASSERT_LT(step.at, none) << step.what;
    const std::string call = s.Key(step.at);
    const std::string what = std::string(step.what) + " (" + call + ")";
    const RunResult result = RunWithFault(call, EIO);
    EXPECT_EQ(FailedCall(result), call) << what;
    if (step.number == 0) {
      EXPECT_EQ(result.status, 0) << what;
      EXPECT_NE(ReadFile(dir_ / "stk/IBM.STK"), kOld) << what;
      WriteFile(dir_ / "stk/IBM.STK", kOld);
    } else {
      ExpectFailure(result, step.number, step.location, what);
    }
  }
  // A failed sync of the folder: the new file is in place, but it may not
  // stay there after a power cut.
  const RunResult result = RunWithFault(s.Key(s.folder_sync), EIO);
  EXPECT_EQ(FailedCall(result), s.Key(s.folder_sync));
  EXPECT_EQ(result.out, FailureReport(160, kCloseStkCheck));
  EXPECT_EQ(result.status, 160);
  EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"});
}

// Every call of a run, whatever it does, fails without a wrong result: the
// run goes on to the right file, or ends in a usage report or a failure
// report with the old file kept and nothing left behind.
TEST_F(FaultHarnessTest, NoFailedCallGivesAWrongResult) {
  const std::vector<std::string> calls = Calls();
  ASSERT_TRUE(RunProgram(Bac2stk(), Args()).status == 0);
  const std::string converted = ReadFile(dir_ / "stk/IBM.STK");
  WriteFile(dir_ / "stk/IBM.STK", kOld);
  for (const std::string& call : calls) {
    const RunResult result = RunWithFault(call, EIO);
    ASSERT_EQ(FailedCall(result), call);
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"})
        << call;
    if (result.status == 0) {
      EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), converted) << call;
      WriteFile(dir_ / "stk/IBM.STK", kOld);
      continue;
    }
    if (result.status != 1) {
      EXPECT_EQ(result.out.rfind("Runtime error ", 0), 0u) << call;
    }
    // Only the folder's sync comes after the new file is in place.
    if (call != "fsync 2") {
      EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), kOld) << call;
    }
    WriteFile(dir_ / "stk/IBM.STK", kOld);
  }
}

TEST_F(FaultHarnessTest, WhatEachErrorBecomes) {
  WriteFile(dir_ / "bac/IBM.BAC", History(400000));
  const Steps s = FindSteps();
  struct Case {
    int errno_value;
    size_t at;
    int number;
    const char* location;
  } cases[] = {
      {EROFS, s.new_open, 150, kCreateCheck},
      {ENOSPC, s.new_open, 101, kCreateCheck},
      {EPERM, s.new_mode, 5, kCreateCheck},
      {ENFILE, s.bac_open, 4, kOpenCheck},
      {EACCES, s.bac_open, 5, kOpenCheck},
      {EBADF, s.bac_reads.empty() ? s.log.size() : s.bac_reads[0], 6,
       kReadCheck},
      {EINVAL, s.bac_reads.empty() ? s.log.size() : s.bac_reads[0], 162,
       kReadCheck},
      {EIO, s.new_write, 160, kWriteCheck},
      {ENOSPC, s.new_write, 101, kWriteCheck},
      {EDQUOT, s.new_write, 101, kWriteCheck},
      {EPIPE, s.new_write, 160, kWriteCheck},
      {EINVAL, s.new_sync, 162, kCloseStkCheck},
      {EROFS, s.rename, 150, kCloseStkCheck},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.at, s.log.size()) << c.errno_value;
    const std::string call = s.Key(c.at);
    const RunResult result = RunWithFault(call, c.errno_value);
    EXPECT_EQ(FailedCall(result), call) << c.errno_value;
    ExpectFailure(result, c.number, c.location,
                  call + " " + std::to_string(c.errno_value));
  }
}

// Past the threaded size the new file is first given its room, a hint
// whose failure changes nothing, and cut to what was written before the
// file sync, a step whose failure is the close's like the sync's.
TEST_F(FaultHarnessTest, TheRoomIsAHintTheCutAStep) {
  if (!testing_support::kLinuxCalls) GTEST_SKIP() << "no fallocate here";
  WriteFile(dir_ / "bac/IBM.BAC", History(kThreadedOutput));
  const Steps s = FindSteps();
  ASSERT_LT(s.new_cut, s.log.size());
  ASSERT_LT(s.new_room, s.new_write);
  ASSERT_LT(s.new_cut, s.new_sync);
  ASSERT_LT(s.new_write, s.new_cut);
  const std::string room = s.Key(s.new_room);
  const std::string cut = s.Key(s.new_cut);
  std::filesystem::remove(dir_ / "stk/IBM.STK");
  ASSERT_EQ(RunProgram(Bac2stk(), Args()).status, 0);
  const std::string converted = ReadFile(dir_ / "stk/IBM.STK");
  for (const int error : {ENOSPC, EFBIG, EOPNOTSUPP, EIO}) {
    WriteFile(dir_ / "stk/IBM.STK", kOld);
    const RunResult result = RunWithFault(room, error);
    EXPECT_EQ(FailedCall(result), room);
    EXPECT_EQ(result.status, 0) << error;
    EXPECT_TRUE(ReadFile(dir_ / "stk/IBM.STK") == converted) << error;
  }
  WriteFile(dir_ / "stk/IBM.STK", kOld);
  for (const auto& [error, number] :
       {std::pair{EIO, 160}, std::pair{EPERM, 5}, std::pair{EINVAL, 162}}) {
    const RunResult result = RunWithFault(cut, error);
    EXPECT_EQ(FailedCall(result), cut);
    ExpectFailure(result, number, kCloseStkCheck,
                  "ftruncate " + std::to_string(error));
  }
}

// The owner of another user's file is given to the new one, and a failure
// other than a refusal (see the trust tests) ends the run with the old file
// kept.
// Checks P9.
TEST_F(FaultHarnessTest, AFailedOwnerChangeIsAFailure) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  ASSERT_EQ(chown((dir_ / "stk/IBM.STK").c_str(), 65534, 65534), 0);
  const Steps s = FindSteps();
  ASSERT_LT(s.new_owner, s.log.size());
  const std::string call = s.Key(s.new_owner);
  const RunResult result = RunWithFault(call, EIO);
  EXPECT_EQ(FailedCall(result), call);
  ExpectFailure(result, 160, kCreateCheck, "fchown");
}

// Where the exact name is missing, a folder that cannot be listed is a
// failure: a file that differs only in case may be there.
// Checks P8.
TEST_F(FaultHarnessTest, AFailedNameSearchIsAFailure) {
  std::filesystem::rename(dir_ / "stk/IBM.STK", dir_ / "stk/ibm.stk");
  // The listing of the .STK folder, and the reads of its first two entries.
  const std::vector<LoggedCall> log = Log();
  const size_t listing = FindCallOn(log, 0, "opendir", "stk");
  ASSERT_LT(listing, log.size());
  std::vector<std::string> calls = {log[listing].key};
  for (size_t i = listing + 1; i < log.size() && calls.size() < 3; ++i) {
    if (log[i].name == "readdir") calls.push_back(log[i].key);
  }
  ASSERT_EQ(calls.size(), 3u);
  for (const std::string& call : calls) {
    const RunResult result = RunWithFault(call, EIO);
    EXPECT_EQ(FailedCall(result), call);
    EXPECT_EQ(result.out, FailureReport(161, kCreateCheck)) << call;
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"ibm.stk"});
    EXPECT_EQ(ReadFile(dir_ / "stk/ibm.stk"), kOld);
  }
}

// A history large enough for the worker threads, and the same on one
// thread (none can be started): every read and every write of a run fails
// in turn, at a chunk's boundary each, and gives the same status and
// location on both ways, with the old file kept. The last write is the
// close's, which writes out what is held.
TEST_F(FaultHarnessTest, ReadsAndWritesFailAlikeWithAndWithoutWorkers) {
  WriteFile(dir_ / "bac/IBM.BAC", History(kThreadedOutput));  // 70 reads
  for (const std::string no_threads : {"", "thread 1 11"}) {
    std::vector<std::string> data_calls;
    const std::vector<std::string> calls = Calls(no_threads);
    for (const std::string& call : calls) {
      if (call.rfind("read ", 0) == 0 || call.rfind("write ", 0) == 0) {
        data_calls.push_back(call);
      }
    }
    // Workers where the process has processors for them.
    if (files::UsableProcessors() >= 2) {
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "thread 2"),
                no_threads.empty() ? 1 : 0);
    }
    ASSERT_GT(data_calls.size(), 20u);
    for (const std::string& call : data_calls) {
      const bool read = call[0] == 'r';
      const bool last_write = !read && call == data_calls.back();
      const RunResult result =
          RunWithRule(call + " " + std::to_string(EIO) +
                      (no_threads.empty() ? "" : "," + no_threads));
      EXPECT_NE(result.err.find("fault: " + call + "\n"), std::string::npos)
          << result.err;
      ExpectFailure(result, read ? 161 : 160,
                    read         ? kReadCheck
                    : last_write ? kCloseStkCheck
                                 : kWriteCheck,
                    call + no_threads);
    }
  }
}

// A history large enough to be synced as it is written: a failed sync on the
// thread beside the conversion ends the run at the next write or at the
// close, with the old file kept.
TEST_F(FaultHarnessTest, AFailedBackgroundSyncIsAFailure) {
  WriteFile(dir_ / "bac/IBM.BAC", History(40 << 20));
  // The first sync of the new file while it is written.
  const Steps s = FindSteps();
  ASSERT_LT(s.new_open, s.log.size());
  const size_t synced =
      FindCallOn(s.log, s.new_open, "fdatasync", s.log[s.new_open].on[0]);
  ASSERT_LT(synced, s.log.size());
  const std::string call = s.Key(synced);
  const RunResult result = RunWithFault(call, EIO);
  EXPECT_EQ(FailedCall(result), call);
  EXPECT_EQ(result.status, 160);
  EXPECT_TRUE(result.out == FailureReport(160, kWriteCheck) ||
              result.out == FailureReport(160, kCloseStkCheck))
      << result.out;
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), kOld);
  EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"});
}

// A folder that may be written but not read takes the new file, and is
// synced through its file system; a failure there is a failure.
TEST_F(FaultHarnessTest, AFolderThatCannotBeReadIsSyncedThroughItsFileSystem) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP() << "without O_PATH and syncfs such a folder is refused";
  }
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::string stk = dir_ / "stk";
  chmod((dir_ / "bac").c_str(), 0755);
  chmod((dir_ / "bac/IBM.BAC").c_str(), 0644);
  ASSERT_EQ(chown(stk.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown((stk + "/IBM.STK").c_str(), 65534, 65534), 0);
  chmod(stk.c_str(), 0333);
  // The sync of the folder's file system after the rename, in the log of
  // that user's run.
  const std::vector<LoggedCall> log = Log("", 65534);
  size_t synced = FindCallOn(log, 0, "rename", "IBM.STK", 1);
  ASSERT_LT(synced, log.size());
  while (synced < log.size() && log[synced].name != "syncfs") ++synced;
  ASSERT_LT(synced, log.size());
  const std::string call = log[synced].key;
  const RunResult result = RunWithFault(call, EIO, 65534);
  EXPECT_EQ(FailedCall(result), call);
  EXPECT_EQ(result.out, FailureReport(160, kCloseStkCheck));
  EXPECT_EQ(result.status, 160);
  // Without the fault, the same run succeeds.
  EXPECT_EQ(RunWithRule("", 65534).status, 0);
  chmod(stk.c_str(), 0755);
  EXPECT_EQ(ListDir(stk), std::vector<std::string>{"IBM.STK"});
  EXPECT_NE(ReadFile(stk + "/IBM.STK"), kOld);
}

}  // namespace
