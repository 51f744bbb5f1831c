// SPDX-License-Identifier: MIT
#include "format/line_ends.h"

#include <gtest/gtest.h>

#include <string>

namespace format {
namespace {

// `stop` is the index of the character that ended the line and `past` that of the next line's
// start. In "a\r\nb" the CR and LF are one end, so 1 leads to 3; in "a\n\rb" they are two, so 1
// leads to 2.
TEST(LineEnds, PastEachLineEndAndTheCarry) {
  struct Case {
    std::string data;
    size_t stop;
    size_t past;
    bool cr_at_end;
  };
  const Case cases[] = {
      {"a\nb", 1, 2, false},   {"a\r\nb", 1, 3, false},
      {"a\r\rb", 1, 2, false}, {"a\n\rb", 1, 2, false},
      {"a\r", 1, 2, true},     {"a\x1A\n", 1, 2, false},
      {"a\r\n", 1, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const char* const begin = c.data.data();
    // Starting from the opposite of the expected value makes a call that never writes the flag
    // fail.
    bool cr_at_end = !c.cr_at_end;
    EXPECT_EQ(PastLineEnd(begin + c.stop, begin + c.data.size(), &cr_at_end),
              begin + c.past);
    EXPECT_EQ(cr_at_end, c.cr_at_end);
  }
}

// The cut leaves an unfinished last line behind: "a\rb\nc" is cut at 4, before the "c". With no CR
// or LF it stays at 0, and a Ctrl-Z alone does not move it.
TEST(LineEnds, TheLastCutIsPastTheLastCrOrLf) {
  struct Case {
    std::string data;
    size_t cut;
    bool cr_at_end;
  };
  const Case cases[] = {
      {"abc", 0, false},   {"a\nbc", 2, false}, {"a\rb\nc", 4, false},
      {"a\r", 2, true},    {"a\r\n", 3, false}, {"a\rb", 2, false},
      {"a\x1A", 0, false}, {"", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const char* const begin = c.data.data();
    bool cr_at_end = !c.cr_at_end;
    EXPECT_EQ(LastLineCut(begin, begin + c.data.size(), &cr_at_end),
              begin + c.cut);
    EXPECT_EQ(cr_at_end, c.cr_at_end);
  }
}

TEST(LineEnds, ACarriedCrTakesOnlyTheFirstLfAndWaitsForData) {
  const std::string empty;
  const std::string lf = "\n\nx";
  const std::string other = "x\n";
  CrCarry carry;
  // With no CR carried, a leading LF is a line end of its own and is not skipped.
  EXPECT_EQ(carry.Settle(lf.data(), lf.data() + lf.size()), lf.data());
  carry.Set(true);
  // An empty buffer decides nothing.
  EXPECT_EQ(carry.Settle(empty.data(), empty.data()), empty.data());
  EXPECT_TRUE(carry.pending());
  // Only one LF belongs to the carried CR; the second is left to end an empty line.
  EXPECT_EQ(carry.Settle(lf.data(), lf.data() + lf.size()), lf.data() + 1);
  EXPECT_FALSE(carry.pending());
  carry.Set(true);
  // Data that starts with anything but LF settles the carry too, so the LF after "x" keeps its
  // meaning.
  EXPECT_EQ(carry.Settle(other.data(), other.data() + other.size()),
            other.data());
  EXPECT_FALSE(carry.pending());
}

TEST(LineEnds, TheDataEndsAtCtrlZ) {
  const std::string data = "a\r\nb\x1A";
  EXPECT_TRUE(HoldsDataEnd(data.data(), data.data() + data.size()));
  // The end is exclusive, so one character less leaves the Ctrl-Z out.
  EXPECT_FALSE(HoldsDataEnd(data.data(), data.data() + data.size() - 1));
  EXPECT_TRUE(EndsData(data.back()));
  EXPECT_FALSE(EndsData('\r'));
}

}  // namespace
}  // namespace format
