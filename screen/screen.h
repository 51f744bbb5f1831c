// SPDX-License-Identifier: MIT
// The text screen as the program sees it: cells of a code page 437
// character and a colour attribute, one cursor and the current attribute.
// Columns and rows are 1-based.
#ifndef BAC2STK_SCREEN_SCREEN_H_
#define BAC2STK_SCREEN_SCREEN_H_

#include <cassert>
#include <cstdint>
#include <string_view>
#include <vector>

namespace screen {

// Attribute byte: foreground in bits 0-3, background in bits 4-6, blink in
// bit 7.
inline constexpr uint8_t kLightGreyOnBlack = 0x07;

struct Cell {
  unsigned char character = ' ';
  uint8_t attribute = kLightGreyOnBlack;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  Screen(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  int cursor_column() const { return column_; }
  int cursor_row() const { return row_; }
  uint8_t attribute() const { return attribute_; }
  // REQUIRES: 1 <= column <= width(), 1 <= row <= height().
  const Cell& At(int column, int row) const {
    assert(column >= 1 && column <= width_ && row >= 1 && row <= height_);
    return cells_[static_cast<size_t>((row - 1) * width_ + (column - 1))];
  }

  // Blanks every cell in the current attribute and moves the cursor to
  // column 1, row 1.
  void Clear();
  // Moves the cursor; outside the screen it stays where it is.
  void MoveCursor(int column, int row);
  // Sets the foreground to `colour` mod 16, blinking when `colour` > 15.
  void SetTextColor(uint8_t colour);
  // Sets the background to `colour` mod 8.
  void SetBackColor(uint8_t colour);
  // Stores each character at the cursor and moves on, wrapping after the
  // last column and scrolling below the last row.
  void Write(std::string_view text);
  // Carriage return, then line feed.
  void LineEnd();

 private:
  void LineFeed();

  int width_;
  int height_;
  int column_ = 1;
  int row_ = 1;
  uint8_t attribute_ = kLightGreyOnBlack;
  std::vector<Cell> cells_;
};

}  // namespace screen

#endif  // BAC2STK_SCREEN_SCREEN_H_
