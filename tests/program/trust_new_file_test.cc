// SPDX-License-Identifier: MIT
// Trust in the new .STK: it is named only where the name is its own, gets
// the old file's owner and mode where the system lets it and gives them up
// where it refuses, is never more open than its .BAC, converts without a
// thread to spare, and leaves behind no leftover of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fault_runs.h"
#include "tests/support/test_support.h"
#include "tests/support/trust_folders.h"

namespace {

using testing_support::Bac2stk;
using testing_support::Child;
using testing_support::CopyForEveryUser;
using testing_support::FuseMount;
using testing_support::kConverted;
using testing_support::kLine;
using testing_support::kNobody;
using testing_support::kOld;
using testing_support::kSanitized;
using testing_support::ListDir;
using testing_support::Lstat;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::TrustTest;
using testing_support::WriteFile;

// A mount namespace of its own, in which `mount` runs before the program.
RunResult RunInMountNamespace(const std::string& mount,
                              const std::vector<std::string>& args,
                              const char* program = Bac2stk(),
                              const RunOptions& options = {}) {
  std::vector<std::string> argv = {"-m",      "--propagation",
                                   "private", "/bin/sh",
                                   "-c",      mount + " && exec \"$0\" \"$@\"",
                                   program};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/unshare", argv, options);
}

// Checks P13.
TEST_F(TrustTest, TheNewFileIsNamedOnlyWhereTheNameIsItsOwn) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP() << "no unnamed files without the Linux calls";
  }
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizers read their options from /proc";
  }
  if (RunInMountNamespace("true", {}, "/bin/true").status != 0) {
    GTEST_SKIP() << "no mount namespaces here";
  }
  // A /proc whose descriptor links all lead to one decoy.
  const std::string decoy = dir_ / "decoy";
  WriteFile(decoy, "decoy\n");
  std::filesystem::create_directories(dir_ / "fake/self/fd");
  for (int fd = 0; fd < 64; ++fd) {
    ASSERT_EQ(symlink(decoy.c_str(),
                      (dir_ / "fake/self/fd/" + std::to_string(fd)).c_str()),
              0);
  }
  const std::string decoy_proc = "mount --bind '" + (dir_ / "fake") + "' /proc";
  const std::string no_proc = "mount -t tmpfs none /proc";
  const std::string no_self_link = "link 1 " + std::to_string(ENOENT);
  struct Case {
    const char* what;
    std::string mount;
    std::string fault;  // the harness's
  } cases[] = {
      {"a decoy /proc", decoy_proc, ""},
      {"no /proc", no_proc, ""},
      // As before Linux 6.10 for an ordinary user, who names the file
      // through /proc.
      {"a decoy /proc, no link of an open file", decoy_proc, no_self_link},
      {"no /proc, no link of an open file", no_proc, no_self_link},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(stk_ + "/IBM.STK");
    WriteFile(stk_ + "/IBM.STK", kOld);
    RunOptions options;
    options.env = {"BAC2STK_FAULT=" + c.fault};
    const RunResult result = RunInMountNamespace(
        c.mount, Args(), c.fault.empty() ? Bac2stk() : BAC2STK_FAULT_HARNESS,
        options);
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.out;
    EXPECT_EQ(ReadFile(stk_ + "/IBM.STK"), kConverted) << c.what;
    EXPECT_EQ(ListDir(stk_), std::vector<std::string>{"IBM.STK"}) << c.what;
    EXPECT_EQ(ReadFile(decoy), "decoy\n") << c.what;
    EXPECT_EQ(Lstat(decoy).st_nlink, 1u) << c.what;
  }
}

// Checks P9.
TEST_F(TrustTest, AnOwnerThatIsNotMappedIsGivenUp) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  if (RunProgram("/usr/bin/unshare", {"-r", "/bin/true"}).status != 0) {
    GTEST_SKIP() << "no user namespaces here";
  }
  const std::string stk = stk_ + "/IBM.STK";
  // Writable by all: in the namespace root is no more than others there.
  ASSERT_EQ(chown(stk.c_str(), kNobody, kNobody), 0);
  chmod(stk.c_str(), 0666);
  const RunResult result =
      RunProgram("/usr/bin/unshare", {"-r", Bac2stk(), bac_, stk_, "IBM"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(ReadFile(stk), kConverted);
  EXPECT_EQ(Lstat(stk).st_uid, 0u);  // the runner
  EXPECT_EQ(Lstat(stk).st_mode & 07777, 0666u);
}

// Checks P9.
TEST_F(TrustTest, OwnersAndModesTheSystemRefusesAreGivenUp) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string stk = stk_ + "/IBM.STK";
  struct Case {
    const char* fault;
    uid_t owner;  // what the new file gets
  } cases[] = {
      {"fchown 1 1", 0},                // EPERM
      {"fchown 1 22", 0},               // EINVAL: an unmapped id
      {"fchmod 1 38", uid_t(kNobody)},  // ENOSYS: no modes here
      {"fchmod 1 95", uid_t(kNobody)},  // EOPNOTSUPP
  };
  for (const Case& c : cases) {
    WriteFile(stk, kOld);
    ASSERT_EQ(chown(stk.c_str(), kNobody, kNobody), 0);
    RunOptions options;
    options.env = {std::string("BAC2STK_FAULT=") + c.fault};
    const RunResult result = RunProgram(BAC2STK_FAULT_HARNESS, Args(), options);
    EXPECT_EQ(result.status, 0) << c.fault << ": " << result.out;
    EXPECT_EQ(ReadFile(stk), kConverted) << c.fault;
    EXPECT_EQ(Lstat(stk).st_uid, c.owner) << c.fault;
  }
}

// FAT and exFAT through FUSE: no owners, no modes, no links, no unnamed
// files.
// Checks P9, P12, P16.
TEST_F(TrustTest, FileSystemsWithoutOwnersModesOrLinks) {
  struct Case {
    const char* what;
    FuseMount::Kind kind;
  } cases[] = {{"FAT", FuseMount::Kind::kFat},
               {"exFAT", FuseMount::Kind::kExfat}};
  int mounted = 0;
  for (const Case& c : cases) {
    const std::string mount_point = dir_ / c.what;
    FuseMount mount(c.kind, mount_point);
    if (!mount.error().empty()) {
      std::printf("%s: %s\n", c.what, mount.error().c_str());
      continue;
    }
    ++mounted;
    for (const char* run : {"a new .STK", "an existing .STK"}) {
      const RunResult result = Convert(bac_, mount_point);
      EXPECT_EQ(result.status, 0)
          << c.what << ", " << run << ": " << result.out;
      EXPECT_EQ(ReadFile(mount_point + "/IBM.STK"), kConverted) << c.what;
      EXPECT_EQ(ListDir(mount_point), std::vector<std::string>{"IBM.STK"})
          << c.what;
    }
  }
  if (mounted == 0) GTEST_SKIP() << "no FUSE file system here";
}

// Checks P10.
TEST_F(TrustTest, ANewStkIsNeverMoreOpenThanItsBac) {
  struct Case {
    mode_t bac;
    int umask;
    mode_t stk;
  } cases[] = {
      {0600, 022, 0600},
      {0755, 022, 0644},  // never an execute bit
      {0664, 002, 0664},
      {0666, 077, 0600},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(stk_ + "/IBM.STK");
    chmod((bac_ + "/IBM.BAC").c_str(), c.bac);
    RunOptions options;
    options.umask = c.umask;
    EXPECT_EQ(Convert(bac_, stk_, options).status, 0);
    EXPECT_EQ(Lstat(stk_ + "/IBM.STK").st_mode & 07777, c.stk)
        << std::oct << c.bac << " " << c.umask;
  }
}

TEST_F(TrustTest, WithoutAThreadToSpareALongHistoryStillConverts) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become a user";
  // A user with no other process, so that the program alone fills the limit.
  const int uid = 50000 + getpid() % 10000;
  // Past 16 MiB of output, where the file is synced as it is written.
  constexpr size_t kLines = 700000;
  std::string bac;
  bac.reserve(kLines * 42);
  for (size_t i = 0; i < kLines; ++i) {
    bac += "\"01/02/95\",1234,12.500,12.000,0.000,5600\r\n";
  }
  WriteFile(bac_ + "/IBM.BAC", bac);
  std::filesystem::remove(stk_ + "/IBM.STK");
  ASSERT_EQ(chown(stk_.c_str(), uid, uid), 0);
  TempDir bin;
  RunOptions options;
  options.uid = uid;
  options.process_limit = 1;
  // A leak check at exit needs a thread of its own.
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  const RunResult result =
      RunProgram(CopyForEveryUser(Bac2stk(), bin), Args(), options);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(std::filesystem::file_size(stk_ + "/IBM.STK"), kLines * 29);
  EXPECT_EQ(ListDir(stk_), std::vector<std::string>{"IBM.STK"});
}

// Checks P16.
TEST_F(TrustTest, LeftoversOfDeadRunsAreRemovedThoseOfLiveOnesStay) {
  std::filesystem::remove(bac_ + "/IBM.BAC");
  HoldBac();
  std::filesystem::create_directory(dir_ / "bac2");
  WriteFile(dir_ / "bac2/IBM.BAC", kLine);
  // Where each run's new file has a hidden name from the start: FAT, and
  // here where the harness refuses the unnamed file at its open, found in
  // the log of a run where no .STK stands.
  const std::string calls = dir_ / "calls";
  RunOptions logged;
  logged.env = {"BAC2STK_CALL_LOG=" + calls};
  std::filesystem::create_directory(dir_ / "logged");
  ASSERT_EQ(RunProgram(BAC2STK_FAULT_HARNESS,
                       {dir_ / "bac2", dir_ / "logged", "IBM"}, logged)
                .status,
            0);
  const std::string no_unnamed =
      testing_support::NoUnnamedFileRule(testing_support::ReadCallLog(calls));
  EXPECT_EQ(no_unnamed.empty(), !testing_support::kLinuxCalls);
  struct Case {
    const char* what;
    std::string folder;
    const char* program;
    std::vector<std::string> env;
  } cases[] = {
      {"FAT", dir_ / "fat", Bac2stk(), {}},
      {"no unnamed files", dir_ / "plain", BAC2STK_FAULT_HARNESS,
       no_unnamed.empty()
           ? std::vector<std::string>{}
           : std::vector<std::string>{"BAC2STK_FAULT=" + no_unnamed}},
  };
  int tried = 0;
  for (const Case& c : cases) {
    std::filesystem::create_directory(c.folder);
    std::optional<FuseMount> mount;
    if (c.program == Bac2stk()) {
      mount.emplace(FuseMount::Kind::kFat, c.folder);
      if (!mount->error().empty()) continue;
    }
    ++tried;
    RunOptions options;
    options.env = c.env;
    Child killed(c.program, {bac_, c.folder, "IBM"}, options);
    int fd = OpenHeldBac();
    ASSERT_GE(fd, 0);
    kill(killed.pid(), SIGKILL);
    killed.Wait();
    close(fd);
    const std::vector<std::string> dead = ListDir(c.folder);
    ASSERT_EQ(dead.size(), 1u) << c.what;
    // The hidden name tells which .STK it was made for.
    EXPECT_EQ(dead[0].substr(dead[0].size() - 8), "-IBM.STK") << c.what;

    Child held(c.program, {bac_, c.folder, "IBM"}, options);
    fd = OpenHeldBac();
    ASSERT_GE(fd, 0);
    std::vector<std::string> live;
    for (const std::string& name : ListDir(c.folder)) {
      if (name != dead[0]) live.push_back(name);
    }
    ASSERT_EQ(live.size(), 1u) << c.what;

    EXPECT_EQ(
        RunProgram(c.program, {dir_ / "bac2", c.folder, "IBM"}, options).status,
        0)
        << c.what;
    EXPECT_EQ(ListDir(c.folder), (std::vector<std::string>{live[0], "IBM.STK"}))
        << c.what;

    // The held run found no .STK at its check; the one made since is the
    // runner's own, and the last run to finish wins.
    const std::string last = "\"01/03/95\",1,3.50\r\n";
    ASSERT_EQ(write(fd, last.data(), last.size()), ssize_t(last.size()));
    close(fd);
    EXPECT_EQ(held.Wait().status, 0) << c.what;
    EXPECT_EQ(ListDir(c.folder), std::vector<std::string>{"IBM.STK"}) << c.what;
    EXPECT_EQ(ReadFile(c.folder + "/IBM.STK"), "\"1995-01-03\",3.5\r\n")
        << c.what;
  }
  if (tried == 0) GTEST_SKIP() << "no FAT here";
}

}  // namespace
