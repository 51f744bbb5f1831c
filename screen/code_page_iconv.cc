// SPDX-License-Identifier: MIT
#include <iconv.h>

#include "screen/code_page.h"
#include "screen/cp437_unicode.h"
#include "util/ascii.h"
#include "util/utf16.h"

namespace screen {
namespace {

// The glyph of code `c` in UTF-8.
std::string Utf8(int c) {
  // The table holds one UTF-16 unit per code, so a one-unit string is the whole glyph; `c` must
  // lie in 0 to 255.
  return util::Utf16ToUtf8(std::u16string(1, kCp437ToUnicode[c]));
}

// Stand-ins for glyphs a charset lacks: in the VT100 line-drawing set (as
// curses draws boxes; double lines become single ones), and in ASCII. 0
// where there is none.
struct StandIn {
  unsigned char cp437;
  char line_drawing;
  char ascii;
};
constexpr StandIn kStandIns[] = {
    {0x04, '`', 0},   {0x07, '~', 0},   {0x9C, '}', 0},   {0xB0, 'a', 0},
    {0xB1, 'a', 0},   {0xB2, 'a', 0},   {0xB3, 'x', '|'}, {0xB4, 'u', '+'},
    {0xB5, 'u', '+'}, {0xB6, 'u', '+'}, {0xB7, 'k', '+'}, {0xB8, 'k', '+'},
    {0xB9, 'u', '+'}, {0xBA, 'x', '|'}, {0xBB, 'k', '+'}, {0xBC, 'j', '+'},
    {0xBD, 'j', '+'}, {0xBE, 'j', '+'}, {0xBF, 'k', '+'}, {0xC0, 'm', '+'},
    {0xC1, 'v', '+'}, {0xC2, 'w', '+'}, {0xC3, 't', '+'}, {0xC4, 'q', '-'},
    {0xC5, 'n', '+'}, {0xC6, 't', '+'}, {0xC7, 't', '+'}, {0xC8, 'm', '+'},
    {0xC9, 'l', '+'}, {0xCA, 'v', '+'}, {0xCB, 'w', '+'}, {0xCC, 't', '+'},
    {0xCD, 'q', '='}, {0xCE, 'n', '+'}, {0xCF, 'v', '+'}, {0xD0, 'v', '+'},
    {0xD1, 'w', '+'}, {0xD2, 'w', '+'}, {0xD3, 'm', '+'}, {0xD4, 'm', '+'},
    {0xD5, 'l', '+'}, {0xD6, 'l', '+'}, {0xD7, 'n', '+'}, {0xD8, 'n', '+'},
    {0xD9, 'j', '+'}, {0xDA, 'l', '+'}, {0xE3, '{', 0},   {0xF1, 'g', 0},
    {0xF2, 'z', 0},   {0xF3, 'y', 0},   {0xF8, 'f', 0},   {0xF9, '~', 0},
    {0xFA, '~', 0},
};

// The character that draws the VT100 letter in the set, 0 where it has none.
char InSet(std::string_view line_drawing, char letter) {
  // The set is a run of pairs, the VT100 letter and then the character that draws it; an odd last
  // character is ignored.
  for (size_t i = 0; i + 1 < line_drawing.size(); i += 2) {
    if (line_drawing[i] == letter) return line_drawing[i + 1];
  }
  return 0;
}

Glyph StandInFor(int c, std::string_view line_drawing) {
  for (const StandIn& s : kStandIns) {
    if (s.cp437 != c) continue;
    if (s.line_drawing != 0) {
      if (const char drawn = InSet(line_drawing, s.line_drawing); drawn != 0) {
        return {std::string(1, drawn), true};
      }
    }
    if (s.ascii != 0) return {std::string(1, s.ascii), false};
  }
  return {"?", false};
}

// Dashes are dropped and case is ignored, so "UTF-8" and "utf8" both match.
bool IsUtf8(std::string_view charset) {
  std::string name;
  for (const char c : charset) {
    if (c != '-') name += c;
  }
  return util::EqualsIgnoringAsciiCase(name, "UTF8");
}

// Empty when the charset lacks the glyph.
std::string Convert(iconv_t cd, const std::string& utf8) {
  char out[16];
  char* in = const_cast<char*>(utf8.data());
  char* to = out;
  size_t in_left = utf8.size();
  size_t out_left = sizeof out;
  // The descriptor is reused for each glyph, so any shift state left by the call before, even a
  // failed one, is cleared first.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // The second call writes whatever returns a stateful charset to its initial state, so each
  // glyph's text stands alone. Output that does not fit in `out` fails as well and counts as a
  // missing glyph.
  if (iconv(cd, &in, &in_left, &to, &out_left) == static_cast<size_t>(-1) ||
      iconv(cd, nullptr, nullptr, &to, &out_left) == static_cast<size_t>(-1)) {
    return "";
  }
  return std::string(out, static_cast<size_t>(to - out));
}

}  // namespace

GlyphTable Cp437Glyphs(const char* charset, std::string_view line_drawing) {
  GlyphTable table;
  const bool utf8 = IsUtf8(charset);
  const iconv_t none = reinterpret_cast<iconv_t>(-1);
  const iconv_t from_utf8 = utf8 ? none : iconv_open(charset, "UTF-8");
  for (int c = 0; c < 256; ++c) {
    std::string text;
    // Codes below 32 and 127 are left out because as raw bytes they are control codes, while the
    // code page has glyphs for them.
    if (c >= 32 && c < 127) {
      text = std::string(1, static_cast<char>(c));
    } else if (utf8) {
      text = Utf8(c);
    } else if (from_utf8 != none) {
      text = Convert(from_utf8, Utf8(c));
    }
    table[c] = text.empty() ? StandInFor(c, line_drawing) : Glyph{text, false};
  }
  if (from_utf8 != none) iconv_close(from_utf8);
  return table;
}

}  // namespace screen
