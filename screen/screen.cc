// SPDX-License-Identifier: MIT
#include "screen/screen.h"

#include <algorithm>

namespace screen {

// Keeps the cells row by row in one vector, which text enters at the cursor in the current
// attribute. MoveCursor refuses positions outside, and Write and LineEnd wrap or scroll, so Write
// can index the cells without a check.
Screen::Screen(int width, int height)
    : width_(width),
      height_(height),
      cells_(static_cast<size_t>(width * height)) {}

void Screen::Clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', attribute_});
  column_ = 1;
  row_ = 1;
}

void Screen::MoveCursor(int column, int row) {
  if (column < 1 || column > width_ || row < 1 || row > height_) return;
  column_ = column;
  row_ = row;
}

void Screen::SetTextColor(uint8_t colour) {
  // Colour 20 on attribute 0x07 gives 0x84; a later colour below 16 clears the blink bit again.
  const uint8_t blink = colour > 15 ? 0x80 : 0;
  attribute_ =
      static_cast<uint8_t>((attribute_ & 0x70) | (colour & 0x0F) | blink);
}

void Screen::SetBackColor(uint8_t colour) {
  attribute_ =
      static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

void Screen::Write(std::string_view text) {
  for (char c : text) {
    cells_[static_cast<size_t>((row_ - 1) * width_ + (column_ - 1))] =
        Cell{static_cast<unsigned char>(c), attribute_};
    // The wrap comes at once, so filling the bottom right cell already scrolls the screen.
    if (++column_ > width_) {
      column_ = 1;
      LineFeed();
    }
  }
}

void Screen::LineEnd() {
  column_ = 1;
  LineFeed();
}

void Screen::LineFeed() {
  if (row_ < height_) {
    ++row_;
    return;
  }
  std::copy(cells_.begin() + width_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - width_, cells_.end(), Cell{' ', attribute_});
}

}  // namespace screen
