// SPDX-License-Identifier: MIT
// Text operations over ShortText: removing a character from the ends or
// everywhere, and taking the last characters. They work in the capacity of
// their argument, which always holds the result.
#ifndef BAC2STK_UTIL_TEXT_OPS_H_
#define BAC2STK_UTIL_TEXT_OPS_H_

#include <cstdint>

#include "util/ascii.h"
#include "util/short_text.h"

namespace util {

// Returns `text` without any `character`, the others in their order.
template <int kCapacity>
ShortText<kCapacity> RemoveEvery(char character,
                                 const ShortText<kCapacity>& text) {
  ShortText<kCapacity> kept;
  for (char c : text.View()) {
    if (c != character) kept.Append(c);
  }
  return kept;
}

// Returns `text` without `character` where `mode` (either case) says: 'L'
// leading, 'R' trailing, 'B' both ends, 'A' every occurrence; any other
// mode removes nothing. The character is compared exactly.
template <int kCapacity>
inline ShortText<kCapacity> TrimChar(char mode, char character,
                                     const ShortText<kCapacity>& text) {
  mode = AsciiUpper(mode);
  if (mode == 'A') return RemoveEvery(character, text);
  if (mode != 'L' && mode != 'R' && mode != 'B') return text;
  const std::string_view view = text.View();
  size_t start = 0;
  size_t end = view.size();
  if (mode != 'R') {
    while (start < end && view[start] == character) ++start;
  }
  if (mode != 'L') {
    while (end > start && view[end - 1] == character) --end;
  }
  ShortText<kCapacity> result = text;
  result.Delete(static_cast<int>(end) + 1, kCapacity);
  result.Delete(1, static_cast<int>(start));
  return result;
}

// Returns the last `count` characters, or all of the text when it is
// shorter.
template <int kCapacity>
ShortText<kCapacity> RightChars(uint8_t count,
                                const ShortText<kCapacity>& text) {
  ShortText<kCapacity> result = text;
  if (count < text.Length()) result.Delete(1, text.Length() - count);
  return result;
}

}  // namespace util

#endif  // BAC2STK_UTIL_TEXT_OPS_H_
