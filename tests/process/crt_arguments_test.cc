// SPDX-License-Identifier: MIT
#include "process/crt_arguments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace process {
namespace {

using ::testing::ElementsAreArray;

struct Case {
  std::u16string line;
  std::vector<std::u16string> arguments;  // after the program's name
};

TEST(SplitCommandLine, SplitsAsTheCRunTime) {
  const Case cases[] = {
      {uR"(p a b)", {u"a", u"b"}},
      {u"p \t a\t\tb  ", {u"a", u"b"}},
      {u"p", {}},
      {u"p   ", {}},
      {uR"(p "")", {u""}},
      {uR"(p "a b" c)", {u"a b", u"c"}},
      {uR"(p a"b c"d)", {u"ab cd"}},
      {uR"(p C:\HIST\BACKUP C:\$STKDATA IBM)",
       {uR"(C:\HIST\BACKUP)", uR"(C:\$STKDATA)", u"IBM"}},
      // Backslashes are plain unless a quotation mark follows them.
      {uR"(p a\\b \\server\share)", {uR"(a\\b)", uR"(\\server\share)"}},
      {uR"(p a\"b)", {uR"(a"b)"}},
      {uR"(p a\\"b c")", {uR"(a\b c)"}},
      {uR"(p a\\\"b)", {uR"(a\"b)"}},
      // The trap of a quoted folder with a trailing backslash.
      {uR"(p "C:\HIST\" IBM)", {uR"(C:\HIST" IBM)"}},
      {uR"(p "a""b" c)", {uR"(a"b)", u"c"}},
      {uR"(p "a)", {u"a"}},
      // Only blanks and tabs separate.
      {u"p a\x01"
       u"b\nc",
       {u"a\x01"
        u"b\nc"}},
      {u"p \u00FCber \u5317", {u"\u00FCber", u"\u5317"}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> all = SplitCommandLine(c.line);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all[0], u"p");
    EXPECT_THAT(std::vector(all.begin() + 1, all.end()),
                ElementsAreArray(c.arguments));
  }
}

TEST(SplitCommandLine, ProgramNameTakesNoEscapes) {
  EXPECT_EQ(SplitCommandLine(uR"("C:\Program Files\b.exe" x)")[0],
            uR"(C:\Program Files\b.exe)");
  EXPECT_EQ(SplitCommandLine(uR"(C:\dir\b.exe\ x)")[0], uR"(C:\dir\b.exe\)");
  EXPECT_EQ(SplitCommandLine(uR"("C:\a\"b x)")[1], u"x");
  EXPECT_EQ(SplitCommandLine(u"")[0], u"");
}

// Whatever a child is given comes back to it whole: the names of a folder
// of tickers may hold anything Windows allows, and the folders end in
// backslashes.
TEST(JoinCommandLine, SplitsBackIntoTheSameArguments) {
  const std::vector<std::u16string> cases[] = {
      {uR"(C:\Program Files\bac2stk.exe)", uR"(C:\HIST\BACKUP)",
       uR"(C:\$STKDATA)", u"IBM"},
      {u"p", u"", u"a b", u"\t", u"a\tb", u"\n"},
      {u"p", uR"(C:\HIST\)", uR"(\\server\share\)", uR"(a\)", uR"(\)"},
      {u"p", uR"(a"b)", uR"(")", uR"(\")", uR"(\\"")", uR"(a\\\"b\)"},
      {u"p", u"E%F%", u"^a^", u"!x!", u"a&b|c<d>e", u"(x)"},
      {u"p", u"\u00FCber", u"\u202E", u"\u5317\u4EAC"},
  };
  for (const auto& arguments : cases) {
    EXPECT_THAT(SplitCommandLine(JoinCommandLine(arguments)),
                ElementsAreArray(arguments));
  }
  EXPECT_EQ(JoinCommandLine({u"p", u"IBM", u"a b"}), uR"("p" IBM "a b")");
}

}  // namespace
}  // namespace process
