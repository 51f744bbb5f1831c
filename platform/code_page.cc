/*
 * Builds a table of 256 strings by putting one glyph at a time through iconv. Codes 0 to 31 and
 * 127 go in as UTF-8 symbols, the others as single code page 437 bytes, so two descriptors stay
 * open for the whole loop.
 */
#include "platform/code_page.h"

#include <iconv.h>

namespace platform {
namespace {

// A screen shows symbols, not actions, for codes below 32 and for 127; iconv
// knows them only as controls.
const char* const kControlGlyphs[33] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
    "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
    "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", "⌂"};

// A descriptor that could not be opened also gives "?", so an unknown charset still fills the
// table.
std::string Convert(iconv_t cd, const char* bytes, size_t size) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  char out[16];
  char* in = const_cast<char*>(bytes);
  char* to = out;
  size_t in_left = size;
  size_t out_left = sizeof out;
  // The descriptor is reused, so shift state left by an earlier glyph, even a failed one, is reset
  // first.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &in_left, &to, &out_left) == static_cast<size_t>(-1) ||
      iconv(cd, nullptr, nullptr, &to, &out_left) == static_cast<size_t>(-1)) {
    return "?";
  }
  return std::string(out, static_cast<size_t>(to - out));
}

}  // namespace

GlyphTable Cp437Glyphs(const char* charset) {
  GlyphTable table;
  iconv_t from_cp437 = iconv_open(charset, "IBM437");
  iconv_t from_utf8 = iconv_open(charset, "UTF-8");
  for (int c = 0; c < 256; ++c) {
    if (c < 32 || c == 127) {
      // Codes 0 to 31 are their own index; 127 takes the last entry, 32.
      const char* glyph = kControlGlyphs[c < 32 ? c : 32];
      table[c] =
          Convert(from_utf8, glyph, std::char_traits<char>::length(glyph));
    } else {
      const char byte = static_cast<char>(c);
      table[c] = Convert(from_cp437, &byte, 1);
    }
  }
  if (from_cp437 != reinterpret_cast<iconv_t>(-1)) iconv_close(from_cp437);
  if (from_utf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(from_utf8);
  return table;
}

}  // namespace platform
