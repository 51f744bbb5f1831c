// SPDX-License-Identifier: MIT
// Code page 437: its characters as they look on a screen in another
// character set.
#ifndef BAC2STK_SCREEN_CODE_PAGE_H_
#define BAC2STK_SCREEN_CODE_PAGE_H_

#include <array>
#include <string>
#include <string_view>

namespace screen {

struct Glyph {
  std::string text;
  // `text` is a character of the terminal's line-drawing set (shown between
  // its switches, terminfo's smacs and rmacs), not of the charset.
  bool line_drawing = false;
};

// A terminal's line-drawing set as terminfo's acsc gives it: pairs of a
// VT100 line-drawing letter and the character that draws it there. The
// VT100's own, for a terminal known by name only:
inline constexpr std::string_view kVt100LineDrawing =
    "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// Returns the encoding in `charset` (an iconv name) of each of the 256 glyphs;
// the control codes are their screen symbols. Codes 32 to 126 are themselves,
// and the rest comes from the program's own table of the code page, so that no
// converter of the system is needed for it; only the locale's charset other
// than UTF-8 needs iconv. A glyph the charset lacks (or every glyph beyond
// ASCII, where iconv cannot convert to the charset) comes from the line-drawing
// set `line_drawing` (acsc pairs; empty for none) where it holds a look-alike,
// else from an ASCII look-alike (+ - = |), else it is "?".
using GlyphTable = std::array<Glyph, 256>;
GlyphTable Cp437Glyphs(const char* charset, std::string_view line_drawing = {});

}  // namespace screen

#endif  // BAC2STK_SCREEN_CODE_PAGE_H_
