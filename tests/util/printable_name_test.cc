// SPDX-License-Identifier: MIT
#include "util/printable_name.h"

#include <gtest/gtest.h>

#include <string>

namespace util {
namespace {

TEST(PrintableNameTest, EscapesWhatATerminalWouldActOn) {
  struct Case {
    std::string name;
    const char* expected;
  } cases[] = {
      {"IBM.BAC", "IBM.BAC"},
      {"", ""},
      {"C:\\HIST\\IBM.BAC", "C:\\HIST\\IBM.BAC"},
      {"a b/c$d'e\"f", "a b/c$d'e\"f"},
      // A forged line and a retitled, cleared terminal.
      {"T\nRuntime error 005", "T\\nRuntime error 005"},
      {"\x1b]2;owned\x07\x1b[2J", "\\033]2;owned\\a\\033[2J"},
      {std::string("a\0b", 3), "a\\000b"},
      {"\t\r\v\f\b\x7f\x1f", "\\t\\r\\v\\f\\b\\177\\037"},
      // C1 controls, as a stray byte and as a well-formed character.
      {"\x9b"
       "31m",
       "\\x9b31m"},
      {"\xc2\x9b"
       "31m",
       "\\u009b31m"},
      {"\xc2\x85", "\\u0085"},
      // Bidirectional controls and the separators some terminals break on.
      {"abc\xe2\x80\xae"
       "gpj.BAC",
       "abc\\u202egpj.BAC"},
      {"\xe2\x81\xa6x\xe2\x81\xa9\xd8\x9c\xe2\x80\x8e\xe2\x80\xa8",
       "\\u2066x\\u2069\\u061c\\u200e\\u2028"},
      // Printable characters past ASCII stand as they are.
      {"K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x93\x88 \xc2\xa0",
       "K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x93\x88 \xc2\xa0"},
      // What is not well-formed UTF-8, byte by byte.
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong slash
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a lone surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xe2\x82", "\\xe2\\x82"},                    // cut short at the end
      {"\xe2"
       "A",
       "\\xe2A"},                         // cut short by ASCII
      {"\xc3\xb6\xb6", "\xc3\xb6\\xb6"},  // a stray continuation
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintableName(c.name), c.expected) << c.expected;
  }
}

TEST(PrintableNameTest, EveryByteGivesOneLineOfPrintableText) {
  for (int b = 0; b < 256; ++b) {
    const std::string name = std::string("x") + static_cast<char>(b) + "y";
    const std::string shown = PrintableName(name);
    for (char ch : shown) {
      const auto c = static_cast<unsigned char>(ch);
      EXPECT_TRUE(c >= 0x20 && c != 0x7F && c < 0x80) << "byte " << b;
    }
  }
}

}  // namespace
}  // namespace util
