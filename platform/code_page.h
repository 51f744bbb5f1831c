// Code page 437 characters as they look on a screen, in another character
// set.
#ifndef BAC2STK_PLATFORM_CODE_PAGE_H_
#define BAC2STK_PLATFORM_CODE_PAGE_H_

#include <array>
#include <string>

namespace platform {

// The encoding in `charset` (an iconv name) of each of the 256 glyphs; the
// control codes are their screen symbols, and a glyph the charset lacks is
// "?".
using GlyphTable = std::array<std::string, 256>;
GlyphTable Cp437Glyphs(const char* charset);

}  // namespace platform

#endif  // BAC2STK_PLATFORM_CODE_PAGE_H_
