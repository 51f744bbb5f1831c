// How the built program ends when it is told to: signals and Ctrl-C without a
// terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

using testing_support::Bac2stk;
using testing_support::Child;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Runs the converter as a child process whose input is a named pipe, so a test can hold a
// conversion at a known point. Each test starts the child, gets the pipe's writing end from
// OpenPipe, then writes, signals or closes, and checks exit status, output and the stk directory
// after Wait. The old IBM.STK shows whether a run replaced the file.
class ProgramEndTest : public testing::Test {
 protected:
  ProgramEndTest() {
    std::filesystem::create_directory(dir_ / "bac");
    std::filesystem::create_directory(dir_ / "stk");
    WriteFile(dir_ / "stk/IBM.STK", "old\r\n");
    mkfifo((dir_ / "bac/IBM.BAC").c_str(), 0600);
  }
  // Waits until the conversion holds the pipe open for reading, and returns
  // the pipe's writing end.
  int OpenPipe() {
    for (int i = 0; i < 500; ++i) {
      // With O_NONBLOCK, opening a FIFO for writing fails until a reader has it open, so success
      // proves the child got there. 500 tries 10 ms apart give up after about five seconds.
      const int fd =
          open((dir_ / "bac/IBM.BAC").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) return fd;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  std::vector<std::string> Args() {
    return {dir_ / "bac", dir_ / "stk", "IBM"};
  }
  TempDir dir_;
};

TEST_F(ProgramEndTest, TermOrHangupDuringAConversionLeavesNoTrace) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    Child child(Bac2stk(), Args());
    const int pipe = OpenPipe();
    ASSERT_GE(pipe, 0);
    const std::string half = "\"01/02/95\",1,2.50\r\n";
    ASSERT_EQ(write(pipe, half.data(), half.size()), ssize_t(half.size()));
    // The new file has no name while it is made.
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"});
    kill(child.pid(), signal_number);
    const auto result = child.Wait();
    // Closed only after Wait: an earlier close would show the child end of file, and it might
    // finish normally.
    close(pipe);
    // SIGTERM is 15, giving 143; SIGHUP is 1, giving 129.
    EXPECT_EQ(result.status, 128 + signal_number);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"});
    EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "old\r\n");
  }
}

TEST_F(ProgramEndTest, InterruptDuringAConversionLetsItCompleteWithStatus255) {
  Child child(Bac2stk(), Args());
  const int pipe = OpenPipe();
  ASSERT_GE(pipe, 0);
  kill(child.pid(), SIGINT);
  // Gives the child time to take the signal before data and end of file let it finish.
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
  const int pipe = OpenPipe();
  ASSERT_GE(pipe, 0);
  // Closing without writing makes the input empty, so the old contents give way to an empty file.
  close(pipe);
  const auto result = child.Wait();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "");
}

}  // namespace
