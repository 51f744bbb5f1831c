// SPDX-License-Identifier: MIT
#include "util/short_text.h"

#include <gtest/gtest.h>

#include <string>

namespace util {
namespace {

// Checks the fixed-capacity string: cutting on construction and assignment, joining, ordering, and
// taking or deleting pieces. Text that is too long is cut to the capacity of the target without an
// error, and positions count from 1.
TEST(ShortTextTest, StoreKeepsTheFirstCharactersUpToTheCapacity) {
  const ShortText<3> text = "abcdef";
  EXPECT_EQ(text.View(), "abc");
  ShortText<5> wider = text;
  EXPECT_EQ(wider.View(), "abc");
  wider = ShortText<10>("0123456789");
  EXPECT_EQ(wider.View(), "01234");
  EXPECT_EQ(ShortText<255>(std::string(300, 'x')).Length(), 255);
}

TEST(ShortTextTest, JoinKeepsAtMost255Characters) {
  const Text255 long_text(std::string(200, 'a'));
  // 200 + 1 + 200 makes 401 characters, of which the first 255 stay; the separator follows the 200
  // letters, at position 201.
  const Text255 joined = Join(long_text, '-', long_text);
  EXPECT_EQ(joined.Length(), 255);
  EXPECT_EQ(joined.At(201), '-');
  EXPECT_EQ(Join("ab", 'c', ShortText<2>("de")).View(), "abcde");
}

// As a signed char 0x80 would be negative and sort before 0x7f, hence that row. Length decides
// only when one text begins the other: "b" sorts after the longer "abc".
TEST(ShortTextTest, ComparisonIsUnsignedBytesThenLength) {
  struct Case {
    std::string a, b;
    int expected;  // sign of a <=> b
  } cases[] = {
      {" ", "  ", -1},  {" ", " a", -1}, {"9", "90", -1}, {"91", "90", 1},
      {"ab", "ab", 0},  {"", "", 0},     {"", " ", -1},   {"\x80", "\x7f", 1},
      {"\xff", "z", 1}, {"b", "abc", 1},
  };
  for (const Case& c : cases) {
    const auto order = Text255(c.a) <=> Text255(c.b);
    const int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
    EXPECT_EQ(sign, c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
  EXPECT_TRUE(Text255("ab") == ShortText<2>("ab"));
}

// A start below 1 counts as 1 and leaves the count whole, so (0, 2) still takes "ab". A count past
// the end takes what is left, and a count below 1 takes nothing.
TEST(ShortTextTest, PiecesAndDeletions) {
  const ShortText<10> text = "abcdef";
  struct Case {
    int start, count;
    const char* piece;    // Piece(start, count)
    const char* deleted;  // what Delete(start, count) leaves
  } cases[] = {
      {1, 2, "ab", "cdef"}, {0, 2, "ab", "cdef"},  {-5, 1, "a", "bcdef"},
      {5, 9, "ef", "abcd"}, {6, 1, "f", "abcde"},  {7, 1, "", "abcdef"},
      {2, 0, "", "abcdef"}, {2, -1, "", "abcdef"}, {1, 6, "abcdef", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text.Piece(c.start, c.count).View(), c.piece)
        << c.start << "," << c.count;
    ShortText<10> copy = text;
    copy.Delete(c.start, c.count);
    EXPECT_EQ(copy.View(), c.deleted) << c.start << "," << c.count;
  }
}

}  // namespace
}  // namespace util
