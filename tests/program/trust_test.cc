// SPDX-License-Identifier: MIT
// Trust on both sides: every part of the .STK's and the .BAC's paths is held
// to the shared-folder rule, nothing planted while a run works is replaced,
// and closed descriptors, other namespaces, file systems without owners or
// links, and a process limit keep the same promises.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::Bac2stk;
using testing_support::Child;
using testing_support::CopyForEveryUser;
using testing_support::FailureReport;
using testing_support::FuseMount;
using testing_support::kCloseStkCheck;
using testing_support::kCreateCheck;
using testing_support::kNobody;
using testing_support::kOpenCheck;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunAs;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kLine[] = "\"01/02/95\",1,2.50\r\n";
constexpr char kConverted[] = "\"1995-01-02\",2.5\r\n";
constexpr char kOld[] = "\"1990-01-01\",1,2,3,4\r\n";
constexpr char kSecret[] = "\"01/01/99\",pin,1234,5678,0000,9999\r\n";

using testing_support::kSanitized;

struct stat Lstat(const std::string& path) {
  struct stat st = {};
  lstat(path.c_str(), &st);
  return st;
}

// What a nonblocking reader of a FIFO finds there.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, size_t(n));
  }
  return text;
}

// The history folders of one conversion, and beside them a sticky folder
// that everyone may write to (shared/) and one that only root may enter
// (private/, with a history, a .STK and a secret of its own).
class TrustTest : public testing_support::HistoryFoldersTest {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "bac/IBM.BAC", kLine);
    WriteFile(dir_ / "stk/IBM.STK", kOld);
    std::filesystem::create_directory(shared_);
    chmod(shared_.c_str(), 01777);
    std::filesystem::create_directories(private_ + "/stk");
    std::filesystem::create_directories(private_ + "/bac");
    chmod(private_.c_str(), 0700);
    WriteFile(private_ + "/stk/IBM.STK", kOld);
    WriteFile(private_ + "/bac/IBM.BAC", kSecret);
    WriteFile(private_ + "/keys.csv", kSecret);
    chmod((private_ + "/keys.csv").c_str(), 0600);
  }
  RunResult Convert(const std::string& bac, const std::string& stk,
                    const RunOptions& options = {}) {
    return RunProgram(Bac2stk(), {bac, stk, "IBM"}, options);
  }
  // Neither the private files nor the .STK folder changed.
  void ExpectUntouched(const std::string& what) {
    EXPECT_EQ(ReadFile(private_ + "/stk/IBM.STK"), kOld) << what;
    EXPECT_EQ(ReadFile(private_ + "/keys.csv"), kSecret) << what;
    EXPECT_EQ(ListDir(private_ + "/stk"), std::vector<std::string>{"IBM.STK"})
        << what;
    EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), kOld) << what;
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"})
        << what;
  }
  // The statuses of `runs` conversions while `path` goes away and comes
  // back every `pause_us` microseconds.
  std::map<int, int> StatusesWhileComingAndGoing(const std::string& path,
                                                 int runs, int pause_us) {
    const std::string away = dir_ / "away";
    std::atomic<bool> stop{false};
    std::thread toggler([&] {
      while (!stop) {
        rename(path.c_str(), away.c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
        rename(away.c_str(), path.c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
      }
    });
    std::map<int, int> statuses;
    for (int i = 0; i < runs; ++i) ++statuses[Convert(bac_, stk_).status];
    stop = true;
    toggler.join();
    return statuses;
  }
  void ClearShared() {
    for (const std::string& name : ListDir(shared_)) {
      std::filesystem::remove_all(shared_ + "/" + name);
    }
  }
  const std::string bac_ = dir_ / "bac";
  const std::string stk_ = dir_ / "stk";
  const std::string shared_ = dir_ / "shared";
  const std::string private_ = dir_ / "private";
};

// Another user plants entries: the test must be root to become them.
class PlantedTest : public TrustTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    TrustTest::SetUp();
  }
};

// Checks P1, P5.
TEST_F(PlantedTest, EveryPartOfBothPathsIsHeldToTheSharedFolderRule) {
  const auto ln = [](const std::string& target, const std::string& link) {
    return std::vector<std::string>{"/bin/ln", "-s", target, link};
  };
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> plants;                // by nobody
    std::vector<std::pair<std::string, std::string>> own_links;  // root's
    std::string bac, stk;
    const char* location;
  } cases[] = {
      {"a folder link as STKDIR",
       {ln(private_ + "/stk", shared_ + "/STKDATA")},
       {},
       bac_,
       shared_ + "/STKDATA",
       kCreateCheck},
      {"a folder link on the way of the runner's own .STK link",
       {ln(private_ + "/stk", shared_ + "/d")},
       {{stk_ + "/IBM.STK", shared_ + "/d/IBM.STK"}},
       bac_,
       stk_,
       kCreateCheck},
      {"the runner's folder link to a folder link",
       {ln(private_ + "/stk", shared_ + "/STKDATA")},
       {{dir_ / "mine", shared_ + "/STKDATA"}},
       bac_,
       dir_ / "mine",
       kCreateCheck},
      {"a folder link as BACDIR",
       {ln(private_ + "/bac", shared_ + "/BACDIR")},
       {},
       shared_ + "/BACDIR",
       stk_,
       kOpenCheck},
      {"a folder link on the way of the runner's own .BAC link",
       {ln(private_ + "/bac", shared_ + "/d")},
       {{dir_ / "mybac/IBM.BAC", shared_ + "/d/IBM.BAC"}},
       dir_ / "mybac",
       stk_,
       kOpenCheck},
      {"a .BAC link to a root-only file",
       {ln(private_ + "/keys.csv", shared_ + "/IBM.BAC")},
       {},
       shared_,
       stk_,
       kOpenCheck},
      {"a .BAC link to a device that never ends",
       {ln("/dev/zero", shared_ + "/IBM.BAC")},
       {},
       shared_,
       stk_,
       kOpenCheck},
      {"a .BAC FIFO",
       {{"/usr/bin/mkfifo", shared_ + "/IBM.BAC"}},
       {},
       shared_,
       stk_,
       kOpenCheck},
  };
  for (const Case& c : cases) {
    ClearShared();
    for (const auto& plant : c.plants) RunAs(kNobody, plant);
    for (const auto& [link, target] : c.own_links) {
      std::filesystem::create_directories(
          std::filesystem::path(link).parent_path());
      std::filesystem::remove(link);
      ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    }
    const std::vector<std::string> planted = ListDir(shared_);
    RunOptions options;
    options.time_limit_seconds = 10;  // a FIFO or /dev/zero would hold it
    const RunResult result = Convert(c.bac, c.stk, options);
    EXPECT_EQ(result.out, FailureReport(5, c.location)) << c.what;
    EXPECT_EQ(result.status, 5) << c.what;
    EXPECT_EQ(ListDir(shared_), planted) << c.what;
    ExpectUntouched(c.what);
    for (const auto& [link, target] : c.own_links) {
      std::filesystem::remove(link);
    }
    WriteFile(stk_ + "/IBM.STK", kOld);
  }
}

// Checks P1, P5.
TEST_F(PlantedTest, WhatTheRuleLetsThroughStillConverts) {
  struct Case {
    const char* what;
    std::vector<std::string> plant;  // by nobody
    std::pair<std::string, std::string> own_link;
    std::string bac, stk;
    const char* converted;
  } cases[] = {
      {"another user's own .BAC",
       {"/bin/cp", bac_ + "/IBM.BAC", shared_ + "/IBM.BAC"},
       {},
       shared_,
       stk_,
       kConverted},
      {"the runner's folder link",
       {},
       {shared_ + "/MINE", stk_},
       bac_,
       shared_ + "/MINE",
       kConverted},
      {"the runner's .BAC link to /dev/null",
       {},
       {shared_ + "/IBM.BAC", "/dev/null"},
       shared_,
       stk_,
       ""},
  };
  for (const Case& c : cases) {
    ClearShared();
    WriteFile(stk_ + "/IBM.STK", kOld);
    if (!c.plant.empty()) RunAs(kNobody, c.plant);
    if (!c.own_link.first.empty()) {
      ASSERT_EQ(symlink(c.own_link.second.c_str(), c.own_link.first.c_str()),
                0);
    }
    const RunResult result = Convert(c.bac, c.stk);
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.out;
    EXPECT_EQ(ReadFile(stk_ + "/IBM.STK"), c.converted) << c.what;
  }
  // The runner's own FIFO there.
  ClearShared();
  HoldBac(shared_ + "/IBM.BAC");
  Child child(Bac2stk(), {shared_, stk_, "IBM"});
  FeedHeldBac(kLine, shared_ + "/IBM.BAC");
  EXPECT_EQ(child.Wait().status, 0);
  EXPECT_EQ(ReadFile(stk_ + "/IBM.STK"), kConverted);
}

// Checks P12.
TEST_F(PlantedTest, NothingPlantedDuringTheRunIsReplacedButAFriendsFile) {
  WriteFile(dir_ / "victim", "victim\n");
  const std::string plain = dir_ / "plain";  // 0777, not sticky
  std::filesystem::create_directory(plain);
  chmod(plain.c_str(), 0777);
  struct Case {
    const char* what;
    std::string folder;
    int uid;  // who plants
    std::vector<std::string> plant;
    bool replaced;  // else 5, and the entry stays
  } cases[] = {
      {"another's file",
       shared_,
       kNobody,
       {"/bin/cp", dir_ / "victim", shared_ + "/IBM.STK"},
       false},
      {"another's link",
       shared_,
       kNobody,
       {"/bin/ln", "-s", dir_ / "victim", shared_ + "/IBM.STK"},
       false},
      {"another's FIFO",
       shared_,
       kNobody,
       {"/usr/bin/mkfifo", shared_ + "/IBM.STK"},
       false},
      {"the runner's own link",
       shared_,
       0,
       {"/bin/ln", "-s", dir_ / "victim", shared_ + "/IBM.STK"},
       false},
      {"the runner's own file",
       shared_,
       0,
       {"/bin/cp", dir_ / "victim", shared_ + "/IBM.STK"},
       true},
      {"the runner's file in place of the one checked",
       stk_,
       0,
       {"/bin/cp", dir_ / "victim", stk_ + "/IBM.STK.new"},
       true},
      {"another's file where the folder is not shared",
       plain,
       kNobody,
       {"/bin/cp", dir_ / "victim", plain + "/IBM.STK"},
       true},
  };
  std::filesystem::remove(bac_ + "/IBM.BAC");
  HoldBac();
  for (const Case& c : cases) {
    ClearShared();
    std::filesystem::remove(plain + "/IBM.STK");
    WriteFile(stk_ + "/IBM.STK", kOld);
    Child child(Bac2stk(), {bac_, c.folder, "IBM"});
    const int fd = OpenHeldBac();
    ASSERT_GE(fd, 0);
    RunAs(c.uid, c.plant);
    if (c.folder == stk_) {
      std::filesystem::rename(stk_ + "/IBM.STK.new", stk_ + "/IBM.STK");
    }
    const struct stat planted = Lstat(c.folder + "/IBM.STK");
    ASSERT_EQ(write(fd, kLine, sizeof kLine - 1), ssize_t(sizeof kLine - 1));
    close(fd);
    const RunResult result = child.Wait();
    EXPECT_EQ(ListDir(c.folder), std::vector<std::string>{"IBM.STK"}) << c.what;
    if (c.replaced) {
      EXPECT_EQ(result.status, 0) << c.what;
      EXPECT_EQ(ReadFile(c.folder + "/IBM.STK"), kConverted) << c.what;
      continue;
    }
    EXPECT_EQ(result.out, FailureReport(5, kCloseStkCheck)) << c.what;
    EXPECT_EQ(result.status, 5) << c.what;
    EXPECT_EQ(Lstat(c.folder + "/IBM.STK").st_ino, planted.st_ino) << c.what;
  }
  EXPECT_EQ(ReadFile(dir_ / "victim"), "victim\n");
}

// A second name of another file, planted as the .BAC of a shared folder
// (protected_hardlinks would have refused it): whoever owns it, nobody can
// tell who made that name, and it is never read.
// Checks P5.
TEST_F(PlantedTest, ASecondNameAsTheBacOfASharedFolderIsRefused) {
  for (const int owner : {0, kNobody}) {
    ClearShared();
    ASSERT_EQ(chown((private_ + "/keys.csv").c_str(), owner, owner), 0);
    ASSERT_EQ(
        link((private_ + "/keys.csv").c_str(), (shared_ + "/IBM.BAC").c_str()),
        0);
    const RunResult result = Convert(shared_, stk_);
    EXPECT_EQ(result.out, FailureReport(5, kOpenCheck)) << owner;
    EXPECT_EQ(result.status, 5) << owner;
    ExpectUntouched("a second name of " + std::to_string(owner) + "'s file");
  }
  // One name alone is read, whoever owns it.
  ClearShared();
  WriteFile(shared_ + "/IBM.BAC", kLine);
  ASSERT_EQ(chown((shared_ + "/IBM.BAC").c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(Convert(shared_, stk_).status, 0);
  EXPECT_EQ(ReadFile(stk_ + "/IBM.STK"), kConverted);
}

// In a user namespace that maps only the runner, the shared folder's owner
// and every other user show as the overflow uid: neither vouches for the
// other, so another user's planted link is still not followed, on either
// side.
// Checks P5.
TEST_F(PlantedTest, AUserNamespaceBlindsNoOne) {
  constexpr int kUser = 4321;
  if (RunProgram("/usr/bin/unshare", {"-r", "/bin/true"}).status != 0) {
    GTEST_SKIP() << "no user namespaces here";
  }
  const std::string own = dir_ / "own";  // the user's private files
  std::filesystem::create_directories(own + "/stk");
  std::filesystem::create_directories(own + "/bac");
  WriteFile(own + "/private.STK", kOld);
  WriteFile(own + "/bac/IBM.BAC", kLine);
  WriteFile(own + "/secret.csv", kSecret);
  chmod((own + "/secret.csv").c_str(), 0600);
  chmod((own + "/private.STK").c_str(), 0600);
  ASSERT_EQ(std::system(("chown -R 4321:4321 '" + own + "'").c_str()), 0);
  chmod(dir_.path().c_str(), 0755);
  RunOptions as_user;
  as_user.uid = kUser;
  if (RunProgram("/usr/bin/unshare", {"-r", "/bin/true"}, as_user).status !=
      0) {
    GTEST_SKIP() << "no user namespaces for users here";
  }
  struct Case {
    const char* what;
    std::string link;
    std::string target;
    std::vector<std::string> args;
    const char* location;
  } cases[] = {
      {"the .STK",
       shared_ + "/IBM.STK",
       own + "/private.STK",
       {own + "/bac", shared_, "IBM"},
       kCreateCheck},
      {"the .BAC",
       shared_ + "/IBM.BAC",
       own + "/secret.csv",
       {shared_, own + "/stk", "IBM"},
       kOpenCheck},
  };
  TempDir bin;
  const std::string program = CopyForEveryUser(Bac2stk(), bin);
  for (const Case& c : cases) {
    ClearShared();
    RunAs(kNobody, {"/bin/ln", "-s", c.target, c.link});
    std::vector<std::string> argv = {"-r", program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult result = RunProgram("/usr/bin/unshare", argv, as_user);
    EXPECT_EQ(result.out, FailureReport(5, c.location)) << c.what;
    EXPECT_EQ(result.status, 5) << c.what;
    EXPECT_EQ(ReadFile(own + "/private.STK"), kOld) << c.what;
    EXPECT_EQ(ListDir(own + "/stk"), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(TrustTest, ClosedStandardDescriptorsAreNeverTheFiles) {
  const std::string fifo = stk_ + "/IBM.STK";
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  struct Case {
    std::vector<int> closed;
    bool bac_is_a_folder;  // a failure, whose report goes to descriptor 1
    int status;
    const char* received;
  } cases[] = {
      {{0, 1}, true, 5, ""},  // the report
      {{0, 2}, true, 5, ""},  // the screen's text
      {{0, 1, 2}, false, 0, kConverted},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(bac_ + "/IBM.BAC");
    if (c.bac_is_a_folder) {
      std::filesystem::create_directory(bac_ + "/IBM.BAC");
    } else {
      WriteFile(bac_ + "/IBM.BAC", kLine);
    }
    RunOptions options;
    options.closed_fds = c.closed;
    options.env = {"TERM=dumb"};
    const std::string what = "closed " + std::to_string(c.closed[1]) +
                             (c.closed.size() > 2 ? " and 2" : "");
    EXPECT_EQ(Convert(bac_, stk_, options).status, c.status) << what;
    EXPECT_EQ(Drain(reader), c.received) << what;
  }
  close(reader);
}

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

// Checks P14.
TEST_F(TrustTest, ALinkToTheStandardOutputIsOpenedAsTheKernelOpensIt) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP() << "links of /proc are Linux's";
  }
  const std::string stk = stk_ + "/IBM.STK";
  const std::string out = dir_ / "out";
  std::filesystem::remove(stk);
  ASSERT_EQ(symlink("/dev/stdout", stk.c_str()), 0);
  struct Case {
    const char* what;
    const char* script;
    int status;
    const char* piped;  // what the pipe receives
    const char* file;   // what the file receives
  } cases[] = {
      {"a pipe", "\"$0\" \"$@\" | cat; exit ${PIPESTATUS[0]}", 0, kConverted,
       "<missing>"},
      {"a file, replaced", "\"$0\" \"$@\" >\"$OUT\"", 0, "", kConverted},
      {"a file that has no name", "exec >\"$OUT\"; rm \"$OUT\"; \"$0\" \"$@\"",
       5, "", "<missing>"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    RunOptions options;
    options.env = {"OUT=" + out};
    const RunResult result = RunProgram(
        "/bin/bash", {"-c", c.script, Bac2stk(), bac_, stk_, "IBM"}, options);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.out;
    EXPECT_EQ(result.out, c.piped) << c.what;
    EXPECT_EQ(ReadFile(out), c.file) << c.what;
    EXPECT_TRUE(std::filesystem::is_symlink(stk)) << c.what;
    EXPECT_EQ(ListDir(stk_), std::vector<std::string>{"IBM.STK"}) << c.what;
  }
}

// The exact name comes and goes while the user's own twin of it in another
// case stands all along: never a usage report. Checks P8.
TEST_F(TrustTest, ANameThatFlickersBesideItsTwinIsNoUsageReport) {
  WriteFile(bac_ + "/ibm.bac", kLine);
  // Converted, or the exact name missing at the open.
  for (const auto& [status, count] :
       StatusesWhileComingAndGoing(bac_ + "/IBM.BAC", 500, 50)) {
    EXPECT_TRUE(status == 0 || status == 2)
        << "status " << status << " in " << count << " runs";
  }
}

// Checks P8, P15.
TEST_F(TrustTest, ABacThatGoesMissingAfterTheChecksGives2) {
  // Found ignoring case, which takes a search of the folder.
  const std::string bac = bac_ + "/ibm.bac";
  std::filesystem::rename(bac_ + "/IBM.BAC", bac);
  // Converted, missing at the argument check, or missing at the open.
  for (const auto& [status, count] :
       StatusesWhileComingAndGoing(bac, 300, 100)) {
    EXPECT_TRUE(status == 0 || status == 1 || status == 2)
        << "status " << status << " in " << count << " runs";
  }
}

// Checks P16.
TEST_F(TrustTest, LeftoversOfDeadRunsAreRemovedThoseOfLiveOnesStay) {
  std::filesystem::remove(bac_ + "/IBM.BAC");
  HoldBac();
  std::filesystem::create_directory(dir_ / "bac2");
  WriteFile(dir_ / "bac2/IBM.BAC", kLine);
  // Where each run's new file has a hidden name from the start: FAT, and
  // here where the harness refuses the unnamed file (the third open of a
  // run where no .STK stands, after the case search and the folder).
  struct Case {
    const char* what;
    std::string folder;
    const char* program;
    std::vector<std::string> env;
  } cases[] = {
      {"FAT", dir_ / "fat", Bac2stk(), {}},
      {"no unnamed files", dir_ / "plain", BAC2STK_FAULT_HARNESS,
       testing_support::kLinuxCalls
           ? std::vector<std::string>{"BAC2STK_FAULT=open 3 " +
                                      std::to_string(EOPNOTSUPP)}
           : std::vector<std::string>{}},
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

// Checks P11.
TEST_F(TrustTest, NeverTheSource) {
  const std::string bac = bac_ + "/IBM.BAC";
  const std::string stk = stk_ + "/IBM.STK";
  struct Case {
    const char* what;
    int (*make)(const char* target, const char* name);
    std::string target;
  } cases[] = {
      {"a link to the .BAC", symlink, "../bac/IBM.BAC"},
      {"a second name of the .BAC", link, bac},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(stk);
    ASSERT_EQ(c.make(c.target.c_str(), stk.c_str()), 0) << c.what;
    const RunResult result = Convert(bac_, stk_);
    EXPECT_EQ(result.out, FailureReport(5, kOpenCheck)) << c.what;
    EXPECT_EQ(result.status, 5) << c.what;
    EXPECT_EQ(ReadFile(bac), kLine) << c.what;
    EXPECT_EQ(ListDir(stk_), std::vector<std::string>{"IBM.STK"}) << c.what;
    EXPECT_EQ(ListDir(bac_), std::vector<std::string>{"IBM.BAC"}) << c.what;
  }
}

}  // namespace
