// SPDX-License-Identifier: MIT
#include "screen/cp437_unicode.h"

#include <gtest/gtest.h>

#include "screen/code_page.h"
#include "util/utf16.h"

namespace screen {
namespace {

// The fixed table that the Windows console gets against iconv's IBM437 with
// the screen's symbols for the control codes.
TEST(Cp437UnicodeTest, EveryGlyphIsIconvs) {
  const GlyphTable glyphs = Cp437Glyphs("UTF-8");
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(util::Utf16ToUtf8(std::u16string(1, kCp437ToUnicode[c])),
              glyphs[c].text)
        << c;
  }
}

}  // namespace
}  // namespace screen
