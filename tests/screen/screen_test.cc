// SPDX-License-Identifier: MIT
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace screen {
namespace {

// Drives a screen through its public calls and reads back the cursor, the attribute and the cells.
// Each test builds its own 80 by 25 screen, so no state passes between them. Columns and rows
// count from 1. RowText joins a row's characters and cuts the trailing blanks; on a blank row the
// search gives npos, and npos + 1 wraps to 0, so the text is empty.
std::string RowText(const Screen& s, int row) {
  std::string text;
  for (int c = 1; c <= s.width(); ++c) text += char(s.At(c, row).character);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(ScreenTest, ClearFillsWithTheCurrentAttributeAndHomesTheCursor) {
  Screen s(80, 25);
  s.MoveCursor(5, 5);
  s.SetTextColor(15);
  s.SetBackColor(1);
  s.Clear();
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(s.cursor_row(), 1);
  // Background in the high four bits, foreground in the low: 1 * 16 + 15 = 0x1F.
  EXPECT_EQ(s.At(80, 25), (Cell{' ', 0x1F}));
}

TEST(ScreenTest, MoveOutsideTheScreenChangesNothing) {
  Screen s(80, 25);
  s.MoveCursor(7, 9);
  for (auto [c, r] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}, {255, 255}}) {
    s.MoveCursor(c, r);
    EXPECT_EQ(s.cursor_column(), 7);
    EXPECT_EQ(s.cursor_row(), 9);
  }
  s.MoveCursor(80, 25);
  EXPECT_EQ(s.cursor_column(), 80);
}

TEST(ScreenTest, ColoursAndBlink) {
  Screen s(80, 25);
  s.SetBackColor(0);
  s.SetTextColor(15);
  EXPECT_EQ(s.attribute(), 0x0F);
  s.SetTextColor(7 + 16);  // above 15 blinks
  EXPECT_EQ(s.attribute(), 0x87);
  s.SetBackColor(9);  // background modulo 8, foreground and blink stay
  // 9 % 8 = 1, so 0x80 + 0x10 + 7 = 0x97.
  EXPECT_EQ(s.attribute(), 0x97);
  s.SetTextColor(7);
  EXPECT_EQ(s.attribute(), 0x17);
}

TEST(ScreenTest, WrapsAfterTheLastColumn) {
  Screen s(80, 25);
  s.Clear();
  s.Write(std::string(80, 'a'));
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(s.cursor_row(), 2);
  s.LineEnd();  // so a full line and a line end leave an empty row
  EXPECT_EQ(s.cursor_row(), 3);
  s.Write("b");
  EXPECT_EQ(RowText(s, 2), "");
  EXPECT_EQ(RowText(s, 3), "b");
}

TEST(ScreenTest, ScrollsAtTheLastRowWithTheNewRowInTheCurrentAttribute) {
  Screen s(80, 25);
  s.Clear();
  s.Write("top");
  s.MoveCursor(1, 25);
  s.Write("bottom");
  s.SetBackColor(4);
  s.LineEnd();
  EXPECT_EQ(s.cursor_row(), 25);
  EXPECT_EQ(RowText(s, 24), "bottom");
  EXPECT_EQ(RowText(s, 1), "");
  // Only the background was set: 4 * 16 plus the initial foreground 7.
  EXPECT_EQ(s.At(1, 25), (Cell{' ', 0x47}));
  s.MoveCursor(80, 25);
  s.Write("z");  // the last cell: the screen scrolls at once
  EXPECT_EQ(RowText(s, 24), std::string(79, ' ') + "z");
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(s.cursor_row(), 25);
}

}  // namespace
}  // namespace screen
