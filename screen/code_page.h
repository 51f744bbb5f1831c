// Code page 437 characters as they look on a screen, in another character
// set.
#ifndef BAC2STK_SCREEN_CODE_PAGE_H_
#define BAC2STK_SCREEN_CODE_PAGE_H_

#include <array>
#include <string>

namespace screen {

struct Glyph {
  std::string text;
  // `text` is a character of the DEC Special Graphics set (shown between
  // ESC ( 0 and ESC ( B), not of the charset.
  bool line_drawing = false;
};

// Whether the terminal has the DEC Special Graphics set to fall back on.
enum class LineDrawing { kAbsent, kPresent };

// The encoding in `charset` (an iconv name) of each of the 256 glyphs; the
// control codes are their screen symbols. A glyph the charset lacks comes
// from the line-drawing set where the terminal has it and the set holds a
// look-alike, else from an ASCII look-alike (+ - = |), else it is "?".
using GlyphTable = std::array<Glyph, 256>;
GlyphTable Cp437Glyphs(const char* charset,
                       LineDrawing line_drawing = LineDrawing::kAbsent);

}  // namespace screen

#endif  // BAC2STK_SCREEN_CODE_PAGE_H_
