// SPDX-License-Identifier: MIT
// What a run does where the system lacks or refuses a speed-up or a safer
// way (processors for workers, unnamed files, renameat2's flags, links,
// locks, a thread to spare): it goes the other way to the same file, or
// fails at its check with the old .STK kept and no new file behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "files/cpu_quota.h"
#include "tests/support/fault_runs.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Bac2stk;
using testing_support::FaultHarnessTest;
using testing_support::FindCallOn;
using testing_support::History;
using testing_support::kCloseStkCheck;
using testing_support::kCreateCheck;
using testing_support::kThreadedOutput;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::WriteFile;

// Bound to one processor (taskset, a container's cpuset), a run starts no
// worker: they would only take turns with the main thread.
TEST_F(FaultHarnessTest, BoundToOneProcessorARunStartsNoWorker) {
#if defined(__linux__)
  WriteFile(dir_ / "bac/IBM.BAC", History(kThreadedOutput));
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(std::find_if(calls.begin(), calls.end(),
                         [](const std::string& c) {
                           return c.rfind("thread ", 0) == 0;
                         }),
            calls.end());
#else
  GTEST_SKIP() << "no affinity here";
#endif
}

// Under a CPU quota of one processor (docker --cpus=1), a run starts no
// worker either. The quota is made with a control group of version 1's cpu
// hierarchy, where this machine has one to write to.
TEST_F(FaultHarnessTest, UnderAQuotaOfOneProcessorARunStartsNoWorker) {
  if (!testing_support::kLinuxCalls) GTEST_SKIP() << "no quotas here";
  // The group this process is in, to come back to.
  std::string home;
  for (const std::string& folder :
       files::QuotaFolders(ReadFile("/proc/self/cgroup"))) {
    if (folder.rfind("/sys/fs/cgroup/cpu", 0) == 0) {
      home = folder;
      break;
    }
  }
  const std::filesystem::path group =
      "/sys/fs/cgroup/cpu/bac2stk-test-" + std::to_string(getpid());
  std::error_code error;
  if (home.empty() || !std::filesystem::create_directory(group, error)) {
    GTEST_SKIP() << "no cgroup v1 cpu hierarchy to write to";
  }
  WriteFile(dir_ / "bac/IBM.BAC", History(kThreadedOutput));
  std::vector<std::string> calls;
  try {
    WriteFile(group / "cpu.cfs_period_us", "100000");
    WriteFile(group / "cpu.cfs_quota_us", "100000");
    WriteFile(group / "cgroup.procs", std::to_string(getpid()));
    calls = Calls();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  WriteFile(home + "/cgroup.procs", std::to_string(getpid()));
  std::filesystem::remove(group, error);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(std::find_if(calls.begin(), calls.end(),
                         [](const std::string& c) {
                           return c.rfind("thread ", 0) == 0;
                         }),
            calls.end());
}

// Where the new file is unnamed until it goes in place, a leftover of a
// run like it stands at the few names such a run links its file under, and
// a run looks there alone: it lists no folder, however large, unless one
// of those names holds a file of the runner's (runs met, or one died), or
// by chance (never in the harness). Another user's entry there hints at
// nothing. Where the file is named from the start, the folder is listed.
// Checks P16.
TEST_F(FaultHarnessTest, WhenARunListsTheFolder) {
  // Whether a run with `rule` opens a listing of the .STK folder.
  const auto lists = [&](const std::string& rule) {
    const std::vector<LoggedCall> log = Log(rule);
    return FindCallOn(log, 0, "opendir", "stk") < log.size();
  };
  if (!testing_support::kLinuxCalls) {
    EXPECT_TRUE(lists(""));  // no unnamed files at all
    return;
  }
  EXPECT_FALSE(lists(""));
  EXPECT_TRUE(lists(testing_support::NoUnnamedFileRule(Log())));
  const std::string probed = dir_ / "stk/.bac2stk-00000003-IBM.STK";
  WriteFile(probed, "a dead run's\n");
  EXPECT_TRUE(lists(""));
  if (geteuid() == 0) {
    ASSERT_EQ(chown(probed.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(lists(""));
  }
  std::filesystem::remove(probed);
}

// A large old .STK has its cached pages let go while the new one is
// written, and goes with its last close beside the folder's sync; where no
// thread starts for either, or it cannot be opened for that, it goes as a
// small one does. Each way nothing of it is left.
TEST_F(FaultHarnessTest, ALargeOldFileGoesBesideTheFolderSync) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP() << "the old file is held open only after an exchange";
  }
  ASSERT_EQ(RunProgram(Bac2stk(), Args()).status, 0);
  const std::string converted = ReadFile(dir_ / "stk/IBM.STK");
  const auto starts = [](const std::string& prefix) {
    return [prefix](const std::string& c) { return c.rfind(prefix, 0) == 0; };
  };
  const std::vector<std::string> small = Calls();
  EXPECT_EQ(std::find_if(small.begin(), small.end(), starts("fadvise")),
            small.end());
  const std::string large(9 << 20, 'x');
  WriteFile(dir_ / "stk/IBM.STK", large);
  // The pages go before the exchange, and so does the open that holds the
  // old file while it is displaced.
  const Steps s = FindSteps();
  ASSERT_LT(s.rename, s.log.size());
  const size_t pages = FindCallOn(s.log, 0, "fadvise", "IBM.STK");
  EXPECT_LT(pages, s.rename);
  ASSERT_LT(s.old_open, s.rename);
  size_t aside = s.rename;
  while (aside < s.log.size() && s.log[aside].name != "thread") ++aside;
  ASSERT_LT(aside, s.log.size());
  for (const std::string& rule :
       {std::string(), std::string("thread 1 11"), s.Key(aside) + " 11",
        s.Key(pages) + " " + std::to_string(EIO),
        s.Key(s.old_open) + " " + std::to_string(EACCES)}) {
    WriteFile(dir_ / "stk/IBM.STK", large);
    const RunResult result = RunWithRule(rule);
    EXPECT_EQ(result.status, 0) << rule << ": " << result.out;
    EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), converted) << rule;
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"})
        << rule;
  }
}

// What some systems lack is no failure: renameat2's flags (FUSE, NFS, older
// kernels), links (FAT, exFAT), locks, the right to link an open file by
// itself (before Linux 6.10), a thread to spare.
// Checks P9, P12.
TEST_F(FaultHarnessTest, WhatASystemLacksIsNoFailure) {
  WriteFile(dir_ / "bac/IBM.BAC", History(20 << 20));  // past the thread's size
  ASSERT_EQ(RunProgram(Bac2stk(), Args()).status, 0);
  const std::string converted = ReadFile(dir_ / "stk/IBM.STK");
  // Each step found in the log of a run into an existing .STK, or into
  // none; the link that puts the file in place where the exclusive rename
  // is refused, in the log of such a run. A build without the calls only
  // Linux has lacks renameat2 and the link of an open file anyway: there
  // only locks and a thread are taken away.
  const bool linux_calls = testing_support::kLinuxCalls;
  WriteFile(dir_ / "stk/IBM.STK", kOld);
  const Steps existing = FindSteps();
  ASSERT_LT(existing.rename, existing.log.size());
  std::string fresh_rename;
  std::string link_in_place;
  if (linux_calls) {
    std::filesystem::remove(dir_ / "stk/IBM.STK");
    const Steps fresh = FindSteps();
    ASSERT_LT(fresh.rename, fresh.log.size());
    fresh_rename = fresh.Key(fresh.rename);
    const std::vector<LoggedCall> linked =
        Log(fresh_rename + " " + std::to_string(EINVAL));
    const size_t link = FindCallOn(linked, 0, "link", "IBM.STK", 1);
    ASSERT_LT(link, linked.size());
    link_in_place = linked[link].key;
  }
  struct Case {
    const char* what;
    std::string call;
    int errno_value;
    std::string more;  // further rules
    bool existing;
    bool linux_only;
  } cases[] = {
      {"no exchange", existing.Key(existing.rename), EINVAL, "", true, true},
      {"no exclusive rename", fresh_rename, EINVAL, "", false, true},
      {"no exclusive rename, no links", fresh_rename, EINVAL,
       "," + link_in_place + " " + std::to_string(EPERM), false, true},
      {"no locks", existing.Key(existing.new_lock), EOPNOTSUPP, "", true,
       false},
      {"no link of an open file by itself", existing.Key(existing.link), ENOENT,
       "", true, true},
      {"no thread", "thread 1", EAGAIN, "", true, false},
  };
  for (const Case& c : cases) {
    if (c.linux_only && !linux_calls) continue;
    std::filesystem::remove(dir_ / "stk/IBM.STK");
    if (c.existing) WriteFile(dir_ / "stk/IBM.STK", kOld);
    const RunResult result =
        RunWithRule(c.call + " " + std::to_string(c.errno_value) + c.more);
    EXPECT_EQ(FailedCall(result), c.call) << c.what;
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.out;
    EXPECT_TRUE(ReadFile(dir_ / "stk/IBM.STK") == converted) << c.what;
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"})
        << c.what;
  }
}

// Without unnamed files the new file has a hidden name while it is written,
// and a failure removes it. Where the system has unnamed files, the harness
// refuses the run its one; each step is found in the log of that run.
// Checks P16.
TEST_F(FaultHarnessTest, WithoutUnnamedFilesAHiddenNameIsRemovedOnFailure) {
  const std::string no_unnamed = testing_support::NoUnnamedFileRule(Log());
  EXPECT_EQ(no_unnamed.empty(), !testing_support::kLinuxCalls);
  const Steps s = FindSteps(no_unnamed);
  ASSERT_LT(s.new_open, s.log.size());
  EXPECT_EQ(s.log[s.new_open].on[0].rfind(".bac2stk-", 0), 0u)
      << s.log[s.new_open].on[0];
  struct Case {
    const char* what;
    size_t at;
    const char* location;
  } cases[] = {{"the old file's mode given", s.new_mode, kCreateCheck},
               {"the write of the new file", s.new_write, kCloseStkCheck},
               {"the rename into place", s.rename, kCloseStkCheck}};
  for (const Case& c : cases) {
    ASSERT_LT(c.at, s.log.size()) << c.what;
    const std::string call = s.Key(c.at);
    const std::string what = std::string(c.what) + " (" + call + ")";
    const RunResult result =
        RunWithRule((no_unnamed.empty() ? "" : no_unnamed + ",") + call + " " +
                    std::to_string(EIO));
    EXPECT_NE(result.err.find("fault: " + call + "\n"), std::string::npos)
        << what << ": " << result.err;
    ExpectFailure(result, 160, c.location, what);
  }
}

}  // namespace
