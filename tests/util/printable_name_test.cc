// SPDX-License-Identifier: MIT
#include "util/printable_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

// UTF-8 of one code point.
std::string Utf8(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(PrintableNameTest, EveryInvisibleFormatCharacterIsEscaped) {
  // Unicode's category Cf, and U+180E, which was in it: each shows as
  // nothing, so two names could look alike.
  struct Block {
    uint32_t first;
    uint32_t last;
  } cf[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
      {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},
      {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  for (const Block& block : cf) {
    for (uint32_t c = block.first; c <= block.last; ++c) {
      char expected[16];
      std::snprintf(expected, sizeof expected,
                    c > 0xFFFF ? "a\\U%08xb" : "a\\u%04xb", c);
      std::string name = Utf8(c);
      name.insert(name.begin(), 'a');
      name += 'b';
      EXPECT_EQ(PrintableName(name), expected);
    }
  }
  // Their neighbours, visible, stand as they are.
  for (const uint32_t c :
       {0x00ACu, 0x00AEu, 0x0606u, 0x180Du, 0x200Au, 0x2010u, 0xFEFEu, 0xFFFCu,
        0x110BEu, 0x1D172u, 0x1D17Bu, 0xE0100u}) {
    EXPECT_EQ(PrintableName(Utf8(c)), Utf8(c)) << std::hex << c;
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
