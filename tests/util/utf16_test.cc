// SPDX-License-Identifier: MIT
#include "util/utf16.h"

#include <gtest/gtest.h>

namespace util {
namespace {

// Checks conversion between UTF-16 and UTF-8, with one table read in both directions and then
// malformed UTF-8. A surrogate pair becomes four bytes, a lone surrogate three: D83D gives ED A0
// BD.
TEST(Utf16, ConvertsBothWays) {
  const struct {
    std::u16string wide;
    std::string narrow;
  } cases[] = {
      {u"", ""},
      {u"IBM", "IBM"},
      {u"M\u00FCller", "M\xC3\xBCller"},
      {u"\u5317\u4EAC", "\xE5\x8C\x97\xE4\xBA\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      // A lone surrogate, which a Windows name may hold, round-trips.
      {std::u16string(1, char16_t{0xD83D}) + u"x", "\xED\xA0\xBDx"},
      {std::u16string(1, char16_t{0xDE00}), "\xED\xB8\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.wide), c.narrow);
    EXPECT_EQ(Utf8ToUtf16(c.narrow), c.wide);
  }
}

TEST(Utf16, BytesThatStartNoCharacterBecomeReplacements) {
  // The literal is split because a hex escape would take the 'b' as another digit.
  EXPECT_EQ(Utf8ToUtf16("a\x80"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong '/'
  // Each rejected byte gives its own U+FFFD, so three bytes give three.
  EXPECT_EQ(Utf8ToUtf16("\xE0\x80\xAF"), u"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace util
