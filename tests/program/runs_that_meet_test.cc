// SPDX-License-Identifier: MIT
// Runs that meet: many runs at once into one .STK, and the leftover cleaner
// among other users' files.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::Bac2stk;
using testing_support::Child;
using testing_support::kNobody;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunAs;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// The hidden name of a new IBM.STK under `salt`, as a run gives it.
std::string HiddenName(unsigned salt) {
  char name[64];
  snprintf(name, sizeof name, ".bac2stk-%08x-IBM.STK", salt);
  return name;
}

// How many lines of the harness's call log `log` name `call` ("flock").
int CountCalls(const std::string& log, const std::string& call) {
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(call + " ", 0) == 0) ++count;
  }
  return count;
}

// Waits until process `pid` is stopped; false after 20 s.
bool WaitStopped(int pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end != std::string::npos && end + 2 < text.size() &&
        text[end + 2] == 'T') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A stranger's process (nobody) holding every lock it can take in `folder`:
// the folder's own and each entry's it may open, after making, where it
// may, the names a run links its file under first. Ended when this goes.
class StrangersLocks {
 public:
  explicit StrangersLocks(const std::string& folder) {
    int ready[2];
    if (pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
      for (unsigned salt = 0; salt < 8; ++salt) {
        const std::string name = folder + "/" + HiddenName(salt);
        const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
      }
      DIR* dir = opendir(folder.c_str());
      if (dir == nullptr) _exit(1);
      while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, "..") == 0) continue;
        const int fd = open((folder + "/" + entry->d_name).c_str(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) (void)flock(fd, LOCK_EX | LOCK_NB);  // kept open
      }
      if (write(ready[1], "x", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!started) throw std::runtime_error("the stranger did not start");
  }
  ~StrangersLocks() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  StrangersLocks(const StrangersLocks&) = delete;
  StrangersLocks& operator=(const StrangersLocks&) = delete;

 private:
  int pid_ = -1;
};

// A history that tells run `k` apart, and what it converts to.
std::string History(int k) {
  std::string text;
  for (int line = 1; line <= 50; ++line) {
    text += "\"01/02/95\",1," + std::to_string(k) + ".50," +
            std::to_string(line) + ".0\r\n";
  }
  return text;
}
std::string Converted(int k) {
  std::string text;
  for (int line = 1; line <= 50; ++line) {
    text += "\"1995-01-02\"," + std::to_string(k) + ".5," +
            std::to_string(line) + "\r\n";
  }
  return text;
}

class RunsThatMeetTest : public testing_support::HistoryFoldersTest {
 protected:
  RunsThatMeetTest() {
    for (int k = 1; k <= 8; ++k) {
      std::filesystem::create_directory(dir_ / ("bac" + std::to_string(k)));
      WriteFile(dir_ / ("bac" + std::to_string(k) + "/IBM.BAC"), History(k));
      WriteFile(dir_ / ("bac/T" + std::to_string(k) + ".BAC"), History(k));
    }
  }
  // `runs` runs at once into `stk`/IBM.STK, `rounds` times, by the same
  // ticker from as many folders or, with `links`, by as many tickers whose
  // .STK are links to it: each run ends 0, the file in place is one run's
  // whole output, and nothing else is left.
  void MeetInto(const std::string& stk, bool links, int runs, int rounds) {
    std::vector<std::string> names = {"IBM.STK"};
    if (links) {
      for (int k = 1; k <= runs; ++k) {
        const std::string link = "T" + std::to_string(k) + ".STK";
        ASSERT_EQ(symlink("IBM.STK", (stk + "/" + link).c_str()), 0);
        names.push_back(link);
      }
    }
    std::sort(names.begin(), names.end());
    const std::string what =
        std::to_string(runs) + (links ? " runs through links" : " runs");
    int wrong = 0;
    for (int round = 0; round < rounds && wrong < 3; ++round) {
      if (round % 2 == 0) std::filesystem::remove(stk + "/IBM.STK");
      std::vector<std::unique_ptr<Child>> children;
      for (int k = 1; k <= runs; ++k) {
        const std::string n = std::to_string(k);
        children.push_back(std::make_unique<Child>(
            Bac2stk(),
            links ? std::vector<std::string>{dir_ / "bac", stk, "T" + n}
                  : std::vector<std::string>{dir_ / ("bac" + n), stk, "IBM"}));
      }
      bool all_zero = true;
      for (auto& child : children) {
        const RunResult result = child->Wait();
        if (result.status != 0) {
          all_zero = false;
          ADD_FAILURE() << what << ", round " << round << ": status "
                        << result.status << " " << result.out;
        }
      }
      const std::string in_place = ReadFile(stk + "/IBM.STK");
      bool one_whole_output = false;
      for (int k = 1; k <= runs; ++k) {
        one_whole_output = one_whole_output || in_place == Converted(k);
      }
      EXPECT_TRUE(one_whole_output) << what << ", round " << round;
      EXPECT_EQ(ListDir(stk), names) << what << ", round " << round;
      if (!all_zero || !one_whole_output) ++wrong;
    }
    for (const std::string& name : names) {
      if (name != "IBM.STK") std::filesystem::remove(stk + "/" + name);
    }
  }
};

// Checks P12.
TEST_F(RunsThatMeetTest, ManyRunsIntoOneStk) {
  for (const bool links : {false, true}) {
    for (const int runs : {2, 3, 4, 8})
      MeetInto(dir_ / "stk", links, runs, 100);
  }
}

// A stranger holding every lock it can, in a shared folder and in root's
// own: a run does not wait for any of them, and puts its file in place;
// nothing of the run's is left.
// Checks P12, P16.
TEST_F(RunsThatMeetTest, AStrangersLocksHoldNoRunUp) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  chmod(dir_.path().c_str(), 0755);
  WriteFile(dir_ / "bac/IBM.BAC", History(1));
  const auto flocks = [&](const std::string& folder) {
    const std::string log = dir_ / "calls";
    std::filesystem::remove(log);
    WriteFile(folder + "/IBM.STK", "old\r\n");
    chmod((folder + "/IBM.STK").c_str(), 0644);
    RunOptions options;
    options.env = {"BAC2STK_CALL_LOG=" + log};
    const RunResult result = RunProgram(BAC2STK_FAULT_HARNESS,
                                        {dir_ / "bac", folder, "IBM"}, options);
    EXPECT_EQ(result.status, 0) << folder << ": " << result.out;
    EXPECT_EQ(ReadFile(folder + "/IBM.STK"), Converted(1)) << folder;
    return CountCalls(log, "flock");
  };
  for (const mode_t mode : {mode_t{01777}, mode_t{0755}}) {
    const std::string folder = dir_ / (mode == 01777 ? "shared" : "roots");
    std::filesystem::create_directory(folder);
    chmod(folder.c_str(), mode);
    const int alone = flocks(folder);
    {
      const StrangersLocks stranger(folder);
      // A wait of a second would try the lock hundreds of times.
      EXPECT_LT(flocks(folder), alone + 20) << folder;
    }
    std::vector<std::string> left = {"IBM.STK"};
    for (unsigned salt = 0; mode == 01777 && salt < 8; ++salt) {
      left.push_back(HiddenName(salt));  // the stranger's own
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(ListDir(folder), left) << folder;
  }
}

// A friend's lock on the folder (root's own, here) is waited for, and taken
// once it is given up.
// Checks P12.
TEST_F(RunsThatMeetTest, AFriendsLockIsWaitedFor) {
  const std::string stk = dir_ / "stk";
  const std::string log = dir_ / "calls";
  WriteFile(dir_ / "bac/IBM.BAC", History(1));
  const int fd = open(stk.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  RunOptions options;
  options.env = {"BAC2STK_CALL_LOG=" + log};
  Child run(BAC2STK_FAULT_HARNESS, Args(), options);
  bool retried = false;
  for (int i = 0; i < 2000 && !retried; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    retried = CountCalls(log, "flock") >= 4;  // its own file's, then three
  }
  close(fd);
  const RunResult result = run.Wait();
  EXPECT_TRUE(retried);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(stk + "/IBM.STK"), Converted(1));
}

// A run held between its exchange and the removal of what it displaced
// (the old file, under its hidden name), while other runs go on: no
// cleaner takes that name from it, so no later run's file is linked there
// and lost. Every run ends 0, and the last one's file is in place, alone.
// Checks P12, P16.
TEST_F(RunsThatMeetTest, ARunHeldAfterItsExchangeRemovesOnlyWhatItDisplaced) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP() << "the exchange is renameat2's";
  }
  const std::string stk = dir_ / "stk";
  WriteFile(stk + "/IBM.STK", "old\r\n");
  const auto held_after = [&](int k, const std::string& call) {
    RunOptions options;
    options.env = {"BAC2STK_STOP_AFTER=" + call};
    return std::make_unique<Child>(
        BAC2STK_FAULT_HARNESS,
        std::vector<std::string>{dir_ / ("bac" + std::to_string(k)), stk,
                                 "IBM"},
        options);
  };
  const auto a = held_after(1, "rename 1");
  ASSERT_TRUE(WaitStopped(a->pid()));
  // Waits for A's lock a moment, then goes without it.
  const RunResult c = RunProgram(Bac2stk(), {dir_ / "bac2", stk, "IBM"});
  // Held with its file linked under a hidden name, before its exchange.
  const auto d = held_after(3, "link 1");
  ASSERT_TRUE(WaitStopped(d->pid()));
  kill(a->pid(), SIGCONT);
  const RunResult a_result = a->Wait();
  kill(d->pid(), SIGCONT);
  const RunResult d_result = d->Wait();
  EXPECT_EQ(a_result.status, 0) << a_result.out;
  EXPECT_EQ(c.status, 0) << c.out;
  EXPECT_EQ(d_result.status, 0) << d_result.out;
  EXPECT_EQ(ReadFile(stk + "/IBM.STK"), Converted(3));
  EXPECT_EQ(ListDir(stk), std::vector<std::string>{"IBM.STK"});
}

// A run held after an exchange that displaced a stranger's file, planted
// after its check, while a friend's run went without the lock and put its
// own file in place: the swap back must not put the stranger's file in
// place of the friend's.
// Checks P12.
TEST_F(RunsThatMeetTest, NoSwapBackOverALaterRunsFile) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP() << "the exchange is renameat2's";
  }
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string stk = dir_ / "shared";
  std::filesystem::create_directory(stk);
  chmod(stk.c_str(), 01777);
  RunOptions options;
  // Held once its file has a name, and again after its exchange (its first
  // rename finds the stranger's file in the way).
  options.env = {"BAC2STK_STOP_AFTER=link 1,rename 2"};
  Child a(BAC2STK_FAULT_HARNESS,
          std::vector<std::string>{dir_ / "bac1", stk, "IBM"}, options);
  ASSERT_TRUE(WaitStopped(a.pid()));
  RunAs(kNobody, {"/bin/sh", "-c", "echo theirs > '" + stk + "/IBM.STK'"});
  kill(a.pid(), SIGCONT);
  ASSERT_TRUE(WaitStopped(a.pid()));
  // Waits for A's lock a moment, then goes without it.
  const RunResult b = RunProgram(Bac2stk(), {dir_ / "bac2", stk, "IBM"});
  kill(a.pid(), SIGCONT);
  const RunResult a_result = a.Wait();
  EXPECT_EQ(a_result.status, 5) << a_result.out;
  EXPECT_EQ(b.status, 0) << b.out;
  EXPECT_EQ(ReadFile(stk + "/IBM.STK"), Converted(2));
  // The stranger's file stays theirs, under A's hidden name.
  std::vector<std::string> left = ListDir(stk);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(ReadFile(stk + "/" + left[0]), "theirs\n");
}

// Names that look like leftovers of IBM.STK, put there by others: only the
// runner's and the folder owner's own dead files go, and nothing else is
// opened, followed or removed, in a shared folder and in a plain one that
// everyone may write to.
// Checks P16.
TEST_F(RunsThatMeetTest, TheCleanerLooksBeforeItTouches) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  WriteFile(dir_ / "bac/IBM.BAC", History(1));
  WriteFile(dir_ / "secret", "secret\n");
  chmod((dir_ / "secret").c_str(), 0600);
  for (const mode_t mode : {mode_t{01777}, mode_t{0777}}) {
    const std::string folder = dir_ / (mode == 01777 ? "sticky" : "plain");
    std::filesystem::create_directory(folder);
    chmod(folder.c_str(), mode);
    const auto name = [&](const char* salt) {
      return folder + "/.bac2stk-" + salt + "-IBM.STK";
    };
    RunAs(kNobody, {"/bin/sh", "-c",
                    "echo theirs > '" + name("00000001") + "' && mkfifo '" +
                        name("00000002") + "' && ln -s '" + dir_ / "secret" +
                        "' '" + name("00000003") + "'"});
    WriteFile(name("00000004"), "a dead run's\n");  // the runner's own
    ASSERT_EQ(symlink((dir_ / "secret").c_str(), name("00000005").c_str()), 0);
    // A writer waiting on the stranger's FIFO wakes if the cleaner opens it.
    std::atomic<bool> woken{false};
    std::thread writer([&] {
      const int fd = open(name("00000002").c_str(), O_WRONLY);
      woken = true;
      if (fd >= 0) close(fd);
    });
    const RunResult result =
        RunProgram(Bac2stk(), {dir_ / "bac", folder, "IBM"});
    EXPECT_EQ(result.status, 0) << folder;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(woken) << folder;
    close(open(name("00000002").c_str(), O_RDONLY | O_NONBLOCK));
    writer.join();
    EXPECT_EQ(ListDir(folder),
              (std::vector<std::string>{
                  ".bac2stk-00000001-IBM.STK", ".bac2stk-00000002-IBM.STK",
                  ".bac2stk-00000003-IBM.STK", ".bac2stk-00000005-IBM.STK",
                  "IBM.STK"}))
        << folder;
    EXPECT_EQ(ReadFile(name("00000001")), "theirs\n") << folder;
    EXPECT_EQ(ReadFile(dir_ / "secret"), "secret\n") << folder;
  }
}

// A folder full of others' names that look like leftovers (all the names
// a run links its file under first among them): none of them is opened,
// the run converts as in any other folder, and the runner's own dead
// leftovers among them all go with the first later run that lists the
// folder (one in 16: after 400 runs a leftover is still there one time in
// 10^11).
// Checks P16.
TEST_F(RunsThatMeetTest, ManyForeignLeftoverNamesAreNeverOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  WriteFile(dir_ / "bac/IBM.BAC", History(1));
  const std::string folder = dir_ / "sticky";
  std::filesystem::create_directory(folder);
  chmod(folder.c_str(), 01777);
  const auto opens = [&]() {
    const std::string log = dir_ / "calls";
    std::filesystem::remove(log);
    RunOptions options;
    options.env = {"BAC2STK_CALL_LOG=" + log};
    EXPECT_EQ(RunProgram(BAC2STK_FAULT_HARNESS, {dir_ / "bac", folder, "IBM"},
                         options)
                  .status,
              0);
    return CountCalls(log, "open");
  };
  opens();  // the .STK is there from now on
  const int alone = opens();
  for (unsigned i = 0; i < 100000; ++i) {
    const int fd =
        open((folder + "/" + HiddenName(i)).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchown(fd, kNobody, kNobody), 0);
    close(fd);
  }
  EXPECT_EQ(opens(), alone);
  EXPECT_EQ(ListDir(folder).size(), 100001u);
  EXPECT_EQ(ReadFile(folder + "/IBM.STK"), Converted(1));
  // Dead runs' whole files, under names no stranger took.
  for (unsigned i = 0; i < 20; ++i) {
    WriteFile(folder + "/" + HiddenName(0xd0000000 + i), Converted(2));
  }
  int runs = 0;
  while (runs < 400 && ListDir(folder).size() > 100001u) {
    ASSERT_EQ(RunProgram(Bac2stk(), {dir_ / "bac", folder, "IBM"}).status, 0);
    ++runs;
  }
  EXPECT_EQ(ListDir(folder).size(), 100001u) << "after " << runs << " runs";
  EXPECT_EQ(ReadFile(folder + "/IBM.STK"), Converted(1));
}

// Without any stranger, dead runs' leftovers under names that no run
// probes (a run's whose file was named from the start) go within a few
// runs that probe the fixed names alone: one run in 16 lists the folder,
// so after 400 a leftover is still there one time in 10^11.
// Checks P16.
TEST_F(RunsThatMeetTest, LeftoversUnderAnyNameGoWithinAFewRuns) {
  const std::string stk = dir_ / "stk";
  WriteFile(dir_ / "bac/IBM.BAC", History(1));
  for (unsigned i = 0; i < 20; ++i) {
    WriteFile(stk + "/" + HiddenName(0x5a170000 + i * 7919), Converted(2));
  }
  int runs = 0;
  while (runs < 400 && ListDir(stk).size() > 1) {
    ASSERT_EQ(RunProgram(Bac2stk(), Args()).status, 0);
    ++runs;
  }
  EXPECT_EQ(ListDir(stk), std::vector<std::string>{"IBM.STK"})
      << "after " << runs << " runs";
  EXPECT_EQ(ReadFile(stk + "/IBM.STK"), Converted(1));
}

}  // namespace
