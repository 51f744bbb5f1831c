// SPDX-License-Identifier: MIT
// Runs that meet: many runs at once into one .STK, and the leftover cleaner
// among other users' files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// Another user holding the lock that puts files in place holds no run up
// for long: it is gone around.
// Checks P12.
TEST_F(RunsThatMeetTest, AStrangersLockStallsNoRun) {
  const std::string stk = dir_ / "stk";
  WriteFile(dir_ / "bac/IBM.BAC", History(1));
  const int fd = open(stk.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  RunOptions options;
  options.time_limit_seconds = 20;
  const RunResult result = RunProgram(Bac2stk(), Args(), options);
  close(fd);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile(stk + "/IBM.STK"), Converted(1));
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
                    "echo theirs > '" + name("0000000a") + "' && mkfifo '" +
                        name("0000000b") + "' && ln -s '" + dir_ / "secret" +
                        "' '" + name("0000000c") + "'"});
    WriteFile(name("0000000d"), "a dead run's\n");  // the runner's own
    ASSERT_EQ(symlink((dir_ / "secret").c_str(), name("0000000e").c_str()), 0);
    // A writer waiting on the stranger's FIFO wakes if the cleaner opens it.
    std::atomic<bool> woken{false};
    std::thread writer([&] {
      const int fd = open(name("0000000b").c_str(), O_WRONLY);
      woken = true;
      if (fd >= 0) close(fd);
    });
    const RunResult result =
        RunProgram(Bac2stk(), {dir_ / "bac", folder, "IBM"});
    EXPECT_EQ(result.status, 0) << folder;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(woken) << folder;
    close(open(name("0000000b").c_str(), O_RDONLY | O_NONBLOCK));
    writer.join();
    EXPECT_EQ(ListDir(folder),
              (std::vector<std::string>{
                  ".bac2stk-0000000a-IBM.STK", ".bac2stk-0000000b-IBM.STK",
                  ".bac2stk-0000000c-IBM.STK", ".bac2stk-0000000e-IBM.STK",
                  "IBM.STK"}))
        << folder;
    EXPECT_EQ(ReadFile(name("0000000a")), "theirs\n") << folder;
    EXPECT_EQ(ReadFile(dir_ / "secret"), "secret\n") << folder;
  }
}

// A folder full of others' names that look like leftovers: none of them is
// opened, and the run converts as in any other folder.
// Checks P16.
TEST_F(RunsThatMeetTest, ManyForeignLeftoverNamesAreNeverOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  WriteFile(dir_ / "bac/IBM.BAC", History(1));
  const std::string folder = dir_ / "sticky";
  std::filesystem::create_directory(folder);
  chmod(folder.c_str(), 01777);
  const auto opens = [&]() {
    const std::string log = dir_ / "calls";
    RunOptions options;
    options.env = {"BAC2STK_CALL_LOG=" + log};
    EXPECT_EQ(RunProgram(BAC2STK_FAULT_HARNESS, {dir_ / "bac", folder, "IBM"},
                         options)
                  .status,
              0);
    const std::string calls = ReadFile(log);
    std::filesystem::remove(log);
    int count = 0;
    for (size_t at = 0; (at = calls.find("open ", at)) != std::string::npos;
         ++at) {
      if (at == 0 || calls[at - 1] == '\n') ++count;
    }
    return count;
  };
  const int alone = opens();
  for (int i = 0; i < 100000; ++i) {
    char name[64];
    snprintf(name, sizeof name, "/.bac2stk-%08x-IBM.STK", i);
    const int fd = open((folder + name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchown(fd, kNobody, kNobody), 0);
    close(fd);
  }
  EXPECT_EQ(opens(), alone);
  EXPECT_EQ(ListDir(folder).size(), 100001u);
  EXPECT_EQ(ReadFile(folder + "/IBM.STK"), Converted(1));
}

}  // namespace
