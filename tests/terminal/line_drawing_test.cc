// SPDX-License-Identifier: MIT
#include "terminal/line_drawing.h"

#include <gtest/gtest.h>

#include <string>

namespace terminal {
namespace {

// Runs a table of terminal type names through LineDrawingShiftFor and checks the strings each
// gets. A suffix after '-' or '.' does not change the outcome, but "xtermish" gets nothing, so a
// matching prefix alone is not enough.
TEST(LineDrawingShiftTest, ByTerminalType) {
  const std::string g0 = "\x1b(0";
  // ESC ) 0 loads the line drawing set into G1 and SO (0x0e) switches to it, where the others
  // replace G0 itself.
  const std::string linux_console = "\x1b)0\x0e";
  struct Case {
    const char* term;
    std::string in;
  } cases[] = {
      {"xterm", g0},
      {"xterm-256color", g0},
      {"screen", g0},
      {"screen.xterm-256color", g0},
      {"tmux-256color", g0},
      {"vt100", g0},
      {"vt220-8bit", g0},
      {"rxvt-unicode-256color", g0},
      {"linux", linux_console},
      {"linux-16color", linux_console},
      {"vt52", ""},
      {"ansi", ""},
      {"sun", ""},
      {"xtermish", ""},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    const LineDrawingShift shift = LineDrawingShiftFor(c.term);
    const char* term = c.term != nullptr ? c.term : "(unset)";
    EXPECT_EQ(shift.in, c.in) << term;
    EXPECT_EQ(shift.out.empty(), c.in.empty()) << term;
    EXPECT_EQ(shift.set.empty(), c.in.empty()) << term;
  }
}

}  // namespace
}  // namespace terminal
