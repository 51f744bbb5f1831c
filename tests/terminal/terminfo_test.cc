// SPDX-License-Identifier: MIT
#include "terminal/terminfo.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

// Entries of the system's database, as every Debian system has them.
TEST(TerminfoTest, ColoursAndLineDrawingOfAnEntry) {
  const auto vt100 = LookUpTerminfo("vt100");
  ASSERT_TRUE(vt100.has_value());
  EXPECT_EQ(vt100->colours, 0);
  EXPECT_EQ(vt100->line_drawing.enable, "\x1b(B\x1b)0");
  EXPECT_EQ(vt100->line_drawing.in, "\x0e");
  EXPECT_EQ(vt100->line_drawing.out, "\x0f");
  EXPECT_NE(vt100->line_drawing.set.find("kkllmm"), std::string::npos);

  const auto xterm = LookUpTerminfo("xterm-256color");
  ASSERT_TRUE(xterm.has_value());
  EXPECT_EQ(xterm->colours, 256);
  EXPECT_EQ(xterm->line_drawing.in, "\x1b(0");
  EXPECT_EQ(xterm->line_drawing.out, "\x1b(B");

  // Padding is for slow lines, not part of what is sent.
  const auto vt220 = LookUpTerminfo("vt220");
  ASSERT_TRUE(vt220.has_value());
  EXPECT_EQ(vt220->line_drawing.in, "\x1b(0");
  EXPECT_EQ(vt220->line_drawing.out, "\x1b(B");

  // An entry without the set has none.
  const auto sun = LookUpTerminfo("sun");
  ASSERT_TRUE(sun.has_value());
  EXPECT_TRUE(sun->line_drawing.in.empty());
  EXPECT_TRUE(sun->line_drawing.set.empty());

  EXPECT_FALSE(LookUpTerminfo("no-such-terminal").has_value());
}

}  // namespace
}  // namespace terminal
