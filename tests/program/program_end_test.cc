// SPDX-License-Identifier: MIT
// How the built program ends when it is told to: signals and Ctrl-C without a
// terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::Bac2stk;
using testing_support::Child;
using testing_support::kSanitized;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

class ProgramEndTest : public testing_support::HistoryFoldersTest {
 protected:
  ProgramEndTest() {
    WriteFile(dir_ / "stk/IBM.STK", "old\r\n");
    HoldBac();
  }
};

// Every signal that ends a conversion leaves the folder as it was: with
// unnamed files there is nothing to remove, and without them the handler
// removes the hidden one.
TEST_F(ProgramEndTest, ASignalDuringAConversionLeavesNoTrace) {
  const int signals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                         SIGUSR2, SIGALRM, SIGPIPE, SIGKILL};
  for (const bool unnamed : {true, false}) {
    // Only Linux has unnamed files; elsewhere every new file has a name.
    if (unnamed && !testing_support::kLinuxCalls) continue;
    for (int signal_number : signals) {
      if (!unnamed && signal_number == SIGKILL) continue;  // nothing can
      RunOptions options;
      if (!unnamed && testing_support::kLinuxCalls) {
        options.env = {"BAC2STK_FAULT=open 3 " + std::to_string(EOPNOTSUPP)};
      }
      Child child(unnamed ? Bac2stk() : BAC2STK_FAULT_HARNESS, Args(), options);
      const int pipe = OpenHeldBac();
      ASSERT_GE(pipe, 0);
      const std::string half = "\"01/02/95\",1,2.50\r\n";
      ASSERT_EQ(write(pipe, half.data(), half.size()), ssize_t(half.size()));
      EXPECT_EQ(ListDir(dir_ / "stk").size(), unnamed ? 1u : 2u);
      kill(child.pid(), signal_number);
      const auto result = child.Wait();
      close(pipe);
      const std::string what = std::string(unnamed ? "unnamed " : "named ") +
                               strsignal(signal_number);
      EXPECT_EQ(result.status, 128 + signal_number) << what;
      EXPECT_EQ(result.out, "") << what;
      EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"})
          << what;
      EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "old\r\n") << what;
    }
  }
}

// As under nohup, or in a script's background job.
TEST_F(ProgramEndTest, ASignalIgnoredAtStartStaysIgnored) {
  for (int signal_number : {SIGHUP, SIGINT, SIGTERM}) {
    RunOptions options;
    options.ignored_signals = {signal_number};
    Child child(Bac2stk(), Args(), options);
    const int pipe = OpenHeldBac();
    ASSERT_GE(pipe, 0);
    kill(child.pid(), signal_number);
    const std::string data = "\"01/02/95\",1,2.50\r\n";
    ASSERT_EQ(write(pipe, data.data(), data.size()), ssize_t(data.size()));
    close(pipe);
    const auto result = child.Wait();
    EXPECT_EQ(result.status, 0) << strsignal(signal_number);
    EXPECT_EQ(result.err, "") << strsignal(signal_number);
    EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "\"1995-01-02\",2.5\r\n");
    WriteFile(dir_ / "stk/IBM.STK", "old\r\n");
  }
}

// A reader that goes away is a failed write, reported; never a death by
// SIGPIPE before the clean-up.
TEST_F(ProgramEndTest, ClosedPipesAreFailedWrites) {
  // The .STK a FIFO whose reader leaves before the lines are written.
  std::filesystem::remove(dir_ / "stk/IBM.STK");
  ASSERT_EQ(mkfifo((dir_ / "stk/IBM.STK").c_str(), 0600), 0);
  int reader = open((dir_ / "stk/IBM.STK").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Child child(Bac2stk(), Args());
  const int pipe = OpenHeldBac();  // the .STK is open by now
  ASSERT_GE(pipe, 0);
  close(reader);
  const std::string data = "\"01/02/95\",1,2.50\r\n";
  ASSERT_EQ(write(pipe, data.data(), data.size()), ssize_t(data.size()));
  close(pipe);
  const auto result = child.Wait();
  EXPECT_EQ(result.status, 160);
  EXPECT_EQ(result.out, "Runtime error 160 at 0002:01F0.\r\n");
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "stk/IBM.STK"));
}

TEST(ClosedOutputTest, TheStatusStillTellsTheFailure) {
  TempDir dir;
  std::filesystem::create_directory(dir / "bac");
  std::filesystem::create_directory(dir / "stk");
  std::string bac;
  while (bac.size() < 200000) bac += "\"01/02/95\",1,2.50\r\n";
  WriteFile(dir / "bac/IBM.BAC", bac);
  WriteFile(dir / "stk/IBM.STK", "old\r\n");
  WriteFile(dir / "afile", "");
  struct Case {
    const char* what;
    bool stdout_broken;
    bool stderr_broken;
    std::string stk_folder;
    long file_size_limit;
    int status;
  } cases[] = {
      {"report to a closed pipe", true, false, dir / "afile", -1, 3},
      {"screen to a closed pipe", false, true, dir / "stk", 8192, 101},
      {"both closed", true, true, dir / "stk", 8192, 101},
      {"usage report to a closed pipe", false, true, dir / "none", -1, 1},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.stdout_broken = c.stdout_broken;
    options.stderr_broken = c.stderr_broken;
    options.file_size_limit = c.file_size_limit;
    const auto result =
        RunProgram(Bac2stk(), {dir / "bac", c.stk_folder, "IBM"}, options);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(ListDir(dir / "stk"), std::vector<std::string>{"IBM.STK"})
        << c.what;
    EXPECT_EQ(ReadFile(dir / "stk/IBM.STK"), "old\r\n") << c.what;
  }
}

TEST_F(ProgramEndTest, InterruptDuringAConversionLetsItCompleteWithStatus255) {
  Child child(Bac2stk(), Args());
  const int pipe = OpenHeldBac();
  ASSERT_GE(pipe, 0);
  kill(child.pid(), SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string data = "\"01/02/95\",1,2.50\r\n";
  ASSERT_EQ(write(pipe, data.data(), data.size()), ssize_t(data.size()));
  close(pipe);
  const auto result = child.Wait();
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "^C\n");  // the cleared screen, then ^C at the top
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "\"1995-01-02\",2.5\r\n");
  EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"});
}

TEST_F(ProgramEndTest, SuccessfulRunWithoutATerminalPrintsNothing) {
  Child child(Bac2stk(), Args());
  const int pipe = OpenHeldBac();
  ASSERT_GE(pipe, 0);
  close(pipe);
  const auto result = child.Wait();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "");
}

}  // namespace

// Limits that the end itself meets: a log past the file-size limit loses
// only what does not fit in it, and memory that runs out is a failure with
// its report, the old .STK kept.
TEST(ResourceLimitsTest, TheReportOutlivesThem) {
  TempDir dir;
  std::filesystem::create_directories(dir / "bac");
  std::filesystem::create_directories(dir / "stk/IBM.STK");  // fails at 5
  WriteFile(dir / "bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  RunOptions options;
  options.file_size_limit = 100;  // less than the screen's text
  auto result =
      RunProgram(Bac2stk(), {dir / "bac", dir / "stk", "IBM"}, options);
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.out, "Runtime error 005 at 0002:00A7.\r\n");
  EXPECT_EQ(result.err.size(), 100u);

  if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space";
  std::filesystem::remove(dir / "stk/IBM.STK");
  int failures = 0;
  // Up from where the loader finds no room (with the C++ run time shared,
  // a few MB higher) to the first limit that lets the run through.
  for (long limit = 2'000'000; limit <= 16'000'000; limit += 100'000) {
    WriteFile(dir / "stk/IBM.STK", "old\r\n");
    result = RunProgram("/usr/bin/prlimit",
                        {"--as=" + std::to_string(limit), Bac2stk(),
                         dir / "bac", dir / "stk", "IBM"});
    const std::string what = "address space " + std::to_string(limit);
    EXPECT_EQ(ListDir(dir / "stk"), std::vector<std::string>{"IBM.STK"})
        << what;
    if (result.status == 127) continue;  // the loader found no room
    if (result.status == 0) {
      EXPECT_EQ(ReadFile(dir / "stk/IBM.STK"), "\"1995-01-02\",2.5\r\n")
          << what;
      break;
    }
    ++failures;
    EXPECT_EQ(result.status, 162) << what << ": " << result.err;
    EXPECT_EQ(result.out, "Runtime error 162 at 0002:0000.\r\n") << what;
    EXPECT_EQ(ReadFile(dir / "stk/IBM.STK"), "old\r\n") << what;
  }
  EXPECT_GT(failures, 0) << "no limit ran out of memory";
}
