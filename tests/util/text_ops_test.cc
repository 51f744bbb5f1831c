// SPDX-License-Identifier: MIT
#include "util/text_ops.h"

#include <gtest/gtest.h>

namespace util {
namespace {

// Tables for TrimChar and RightChars, which return the changed text. L, R and B trim the left end,
// the right end or both, and A removes the character everywhere; a mode in lower case works alike,
// and an unknown one leaves the text as it is.
TEST(TrimCharTest, ModesTable) {
  // Only the mode ignores case, not the character: trimming 'a' from "Abca" keeps the leading 'A'.
  struct Case {
    char mode, character;
    const char* text;
    const char* expected;
  } cases[] = {
      {'B', '"', "\"01/02/95\"", "01/02/95"},
      {'R', '0', ",12.500", ",12.5"},
      {'R', '.', ",12.", ",12"},
      {'L', '0', "000120", "120"},
      {'R', '0', "000120", "00012"},
      {'B', '0', "000120", "12"},
      {'A', '0', "000120", "12"},
      {'A', ',', "a,b,,c,", "abc"},
      {'l', '0', "000120", "120"},
      {'r', '0', "000120", "00012"},
      {'b', '0', "000120", "12"},
      {'a', ',', "a,b,,c,", "abc"},
      {'X', '0', "000120", "000120"},
      {'1', '0', "000120", "000120"},
      {'\xE1', '0', "000120", "000120"},  // no case change above 127
      {'L', 'x', "xxx", ""},
      {'R', 'x', "xxx", ""},
      {'B', 'x', "xxx", ""},
      {'A', 'x', "xxx", ""},
      {'L', 'x', "", ""},
      {'A', 'x', "", ""},
      {'B', 'a', "Abca", "Abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimChar(c.mode, c.character, Text255(c.text)).View(), c.expected)
        << c.mode << " '" << c.character << "' on " << c.text;
  }
}

// A count above the length gives the whole text, without padding, and 0 gives an empty one.
TEST(RightCharsTest, Table) {
  struct Case {
    uint8_t count;
    const char* text;
    const char* expected;
  } cases[] = {
      {2, "01/02/95", "95"}, {2, "9", "9"},        {2, "", ""},
      {0, "abc", ""},        {3, "abcdef", "def"}, {6, "abcdef", "abcdef"},
      {255, "abc", "abc"},
  };
  for (const Case& c : cases) {
    // A uint8_t would print as a character, so it is widened to show the number.
    EXPECT_EQ(RightChars(c.count, Text255(c.text)).View(), c.expected)
        << int(c.count) << " of " << c.text;
  }
}

}  // namespace
}  // namespace util
