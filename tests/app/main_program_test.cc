// SPDX-License-Identifier: MIT
#include "app/main_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "terminal/console.h"

namespace app {
namespace {

TEST(WriteCenteredTest, ColumnDropsTheHalfColumn) {
  struct Case {
    int length;
    int column;  // where the text starts
  } cases[] = {{36, 22}, {30, 25}, {35, 22}, {37, 21},
               {80, 2},  {79, 2},  {0, 1}};
  for (const Case& c : cases) {
    terminal::ClearScreen();
    terminal::MoveCursor(2, 3);  // too long a text starts at the cursor
    WriteCentered(util::Text255(std::string(size_t(c.length), 'x')));
    const screen::Screen& s = terminal::ConsoleScreen();
    int first = 0;
    for (int col = 80; col >= 1; --col) {
      if (s.At(col, 3).character == 'x') first = col;
    }
    if (c.length > 0) {
      EXPECT_EQ(first, c.column) << c.length;
    }
    EXPECT_EQ(s.cursor_column(), 1) << c.length;
    EXPECT_EQ(s.cursor_row(), c.length >= 79 ? 5 : 4) << c.length;  // wrapped
  }
}

// A break waits for the end of the next line written to the screen.
TEST(MainProgramDeathTest, BreakTakesEffectAfterTheNextLine) {
  EXPECT_EXIT(
      {
        setsid();  // no terminal to draw on
        terminal::StartConsole();
        terminal::ClearScreen();
        raise(SIGINT);
        terminal::MoveCursor(1, 2);
        WriteCentered(util::Text255("line"));
        std::_Exit(0);  // not reached
      },
      testing::ExitedWithCode(255), "^ {37}line\n\\^C\n$");
}

}  // namespace
}  // namespace app
