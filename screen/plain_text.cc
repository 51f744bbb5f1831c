// SPDX-License-Identifier: MIT
#include "screen/plain_text.h"

#include "screen/cp437_unicode.h"
#include "util/utf16.h"

namespace screen {

// Finds the last cell of each row that is not a space, bounds the rows by that, and converts the
// cells between to UTF-8 through the code page table.
std::string PlainText(const Screen& screen) {
  auto row_end = [&](int row) {
    int end = screen.width();
    while (end > 0 && screen.At(end, row).character == ' ') --end;
    return end;
  };
  int first = 1;
  while (first <= screen.height() && row_end(first) == 0) ++first;
  int last = screen.height();
  while (last >= first && row_end(last) == 0) --last;
  std::string text;
  // On a blank screen `first` ends at height() + 1, so the result is empty, without even a line
  // feed.
  if (first > last) return text;
  std::u16string line;
  for (int row = first; row <= last; ++row) {
    const int end = row_end(row);
    line.clear();
    for (int column = 1; column <= end; ++column) {
      line += kCp437ToUnicode[screen.At(column, row).character];
    }
    text += util::Utf16ToUtf8(line);
    text += '\n';
  }
  return text;
}

}  // namespace screen
