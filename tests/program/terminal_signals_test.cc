// SPDX-License-Identifier: MIT
// The built program in a real terminal (tests/support/tmux_terminal.h)
// under Ctrl-C, other signals and job control: the terminal is given back
// as it was, and a job in the background completes without it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/tmux_terminal.h"

namespace {

using testing_support::Capture;
using testing_support::Command;
using testing_support::ExpectAllColours;
using testing_support::ExpectProgressScreen;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::TmuxTerminal;
using testing_support::WriteFile;

using TerminalTest = testing_support::HistoryFoldersTest;

// Ctrl-C arrives while the .BAC is held, so a program that acted on it at once would end before
// any input came. The screen must stay as it was until the data is fed; only then do the status
// 255 and the ^C on a cleared screen appear.
TEST_F(TerminalTest, CtrlCDuringAConversionTakesEffectWhenItEnds) {
  HoldBac();
  TmuxTerminal terminal(dir_.path());
  terminal.Start(Args());
  terminal.WaitFor(11, "Working");
  terminal.SendKeys("C-c");
  terminal.SendKeys("x y z Enter");  // typed ahead: dropped, never shown
  // Time for a wrong reaction to reach the screen before it is captured.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ExpectProgressScreen(terminal.Read(), 80, 25);
  FeedHeldBac("\"01/02/95\",1,2.50\r\n\"01/03/95\",1,3.50\r\n");
  EXPECT_EQ(terminal.WaitForEnd(), 255);
  const Capture c = terminal.Read();
  EXPECT_EQ(c.Text(1), "^C");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(c.Text(row), "");
  ExpectAllColours(c, 'g');
  EXPECT_EQ(c.cursor_column, 1);
  EXPECT_EQ(c.cursor_row, 2);
  EXPECT_TRUE(terminal.ModesKept());
  // The typed keys must not be left waiting either, or the shell would read them as a command
  // after the program ends.
  EXPECT_EQ(terminal.TypedAhead(), "");
  // Both lines were fed after Ctrl-C, and both are in the new file: the conversion is completed,
  // not cut short.
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"),
            "\"1995-01-02\",2.5\r\n\"1995-01-03\",3.5\r\n");
}

TEST_F(TerminalTest, ASignalDuringAConversionGivesTheTerminalBack) {
  HoldBac();
  // An old .STK stands there so that a run ended by a signal can be seen to leave it unchanged,
  // with no half-written file beside it.
  WriteFile(dir_ / "stk/IBM.STK", "old\r\n");
  for (int signal_number :
       {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE}) {
    TmuxTerminal terminal(dir_.path());
    terminal.Start(Args());
    terminal.WaitFor(11, "Working");
    kill(terminal.Pid(), signal_number);
    // The status a shell gives for a death by signal, for example 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(terminal.WaitForEnd(), 128 + signal_number);
    EXPECT_TRUE(terminal.ModesKept()) << strsignal(signal_number);
    EXPECT_EQ(testing_support::ListDir(dir_ / "stk"),
              std::vector<std::string>{"IBM.STK"});
    EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "old\r\n");
  }
}

// A job in the background leaves the terminal to the shell: it draws
// nothing, changes no mode, and is never stopped for touching it.
TEST_F(TerminalTest, ABackgroundJobCompletesWithoutTheTerminal) {
  WriteFile(dir_ / "bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  TmuxTerminal terminal(dir_.path());
  terminal.StartShell();
  const std::string before = terminal.File("modes.before");
  const std::string status = terminal.File("status");
  // With tostop set, a background job that writes to the terminal is stopped by SIGTTOU, so a
  // single stray write would show in the status.
  terminal.Type("stty tostop; stty -a >" + Quote(before));
  terminal.Type(Command(Args()) + " &");
  // The status is written under another name and moved into place last, so once it appears it is
  // complete and modes.after is already there.
  terminal.Type("wait $!; echo $? >" + Quote(status + ".tmp") + "; stty -a >" +
                Quote(terminal.File("modes.after")) + "; mv " +
                Quote(status + ".tmp") + " " + Quote(status));
  EXPECT_EQ(terminal.WaitForEnd(), 0);  // 128 + SIGTTOU when stopped
  EXPECT_TRUE(terminal.ModesKept());
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "\"1995-01-02\",2.5\r\n");
  const Capture c = terminal.Read();
  // The shell echoes the typed commands, so the rows are not blank; only the frame's own word is
  // looked for.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(c.Text(row).find("Working"), std::string::npos);
  }
}

TEST_F(TerminalTest, AJobMovedToTheBackgroundCompletes) {
  HoldBac();
  TmuxTerminal terminal(dir_.path());
  terminal.StartShell();
  const std::string status = terminal.File("status");
  terminal.Type("stty tostop; stty -a >" +
                Quote(terminal.File("modes.before")));
  terminal.Type(Command(Args()));
  terminal.WaitFor(11, "Working");
  terminal.SendKeys("C-z");
  // The shell must have its prompt back before "bg" is typed, or the program would still be the
  // one getting the keys.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  terminal.Type("bg");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The data comes only once the job runs in the background, so the conversion ends there, with
  // tostop still set.
  FeedHeldBac("\"01/02/95\",1,2.50\r\n");
  terminal.Type("wait %1; echo $? >" + Quote(status + ".tmp") + "; stty -a >" +
                Quote(terminal.File("modes.after")) + "; mv " +
                Quote(status + ".tmp") + " " + Quote(status));
  EXPECT_EQ(terminal.WaitForEnd(), 0);
  EXPECT_TRUE(terminal.ModesKept());
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "\"1995-01-02\",2.5\r\n");
}

}  // namespace
