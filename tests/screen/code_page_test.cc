// SPDX-License-Identifier: MIT
#include "screen/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

#include "screen/cp437_unicode.h"

namespace screen {
namespace {

// The frame's six characters.
constexpr unsigned char kFrame[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};

TEST(Cp437GlyphsTest, FrameInEachCharset) {
  struct Case {
    const char* charset;
    std::string_view line_drawing;
    const char* frame[6];
    bool from_line_drawing;
  } cases[] = {
      {"UTF-8", kVt100LineDrawing, {"┌", "─", "┐", "│", "└", "┘"}, false},
      {"ANSI_X3.4-1968",
       kVt100LineDrawing,
       {"l", "q", "k", "x", "m", "j"},
       true},
      {"ISO-8859-1", kVt100LineDrawing, {"l", "q", "k", "x", "m", "j"}, true},
      {"ANSI_X3.4-1968", "", {"+", "-", "+", "|", "+", "+"}, false},
  };
  for (const Case& c : cases) {
    const GlyphTable glyphs = Cp437Glyphs(c.charset, c.line_drawing);
    for (int i = 0; i < 6; ++i) {
      const Glyph& glyph = glyphs[kFrame[i]];
      EXPECT_EQ(glyph.text, c.frame[i]) << c.charset << " " << i;
      EXPECT_EQ(glyph.line_drawing, c.from_line_drawing)
          << c.charset << " " << i;
    }
    EXPECT_EQ(glyphs['B'].text, "B");
    EXPECT_FALSE(glyphs['B'].line_drawing);
  }
}

// What the charset has wins over a stand-in; what neither has is "?".
TEST(Cp437GlyphsTest, StandInsOnlyForWhatTheCharsetLacks) {
  const GlyphTable latin1 = Cp437Glyphs("ISO-8859-1", kVt100LineDrawing);
  EXPECT_EQ(latin1[0xF8].text, "\xB0");  // degree sign
  EXPECT_FALSE(latin1[0xF8].line_drawing);
  EXPECT_EQ(latin1[0xCD].text, "q");  // a double line as a single one
  EXPECT_TRUE(latin1[0xCD].line_drawing);
  const GlyphTable ascii = Cp437Glyphs("ANSI_X3.4-1968", kVt100LineDrawing);
  EXPECT_EQ(ascii[0xF8].text, "f");  // degree sign of the line-drawing set
  EXPECT_TRUE(ascii[0xF8].line_drawing);
  EXPECT_EQ(ascii[0xDB].text, "?");  // full block
  EXPECT_EQ(ascii[0x01].text, "?");  // smiling face
  EXPECT_EQ(Cp437Glyphs("ANSI_X3.4-1968")[0xCD].text, "=");
  EXPECT_EQ(Cp437Glyphs("no such charset")[0xC4].text, "-");
}

// The program's own table is the code page as the system's converter knows
// it, where the system has one.
TEST(Cp437GlyphsTest, OwnTableIsTheCodePage) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 here";
  const GlyphTable glyphs = Cp437Glyphs("UTF-8");
  for (int c = 32; c < 256; ++c) {
    if (c == 127) continue;  // a control to the converter, a house to us
    char byte = static_cast<char>(c);
    char out[8];
    char* in = &byte;
    char* to = out;
    size_t in_left = 1;
    size_t out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in, &in_left, &to, &out_left), size_t(-1)) << c;
    EXPECT_EQ(glyphs[c].text, std::string(out, size_t(to - out))) << c;
  }
  iconv_close(cd);
}

TEST(Cp437GlyphsTest, CodePointsBackToTheCodePage) {
  const GlyphTable glyphs = Cp437Glyphs("UTF-8");
  EXPECT_EQ(Cp437For(U'A'), 'A');
  EXPECT_EQ(Cp437For(U'\u00E9'), 0x82);  // é
  EXPECT_EQ(glyphs[0x82].text, "é");
  EXPECT_EQ(Cp437For(U'\u263A'), 0x01);  // the smiling face's symbol
  EXPECT_EQ(Cp437For(U'\t'), '\t');
  EXPECT_EQ(Cp437For(U'\u00A0'), 0xFF);
  EXPECT_EQ(Cp437For(U'\u20AC'), '?');  // no euro sign in the code page
  EXPECT_EQ(Cp437For(U'\U0001F600'), '?');
}

}  // namespace
}  // namespace screen
