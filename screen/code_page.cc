#include "screen/code_page.h"

#include <iconv.h>

namespace screen {
namespace {

// A screen shows symbols, not actions, for codes below 32 and for 127; iconv
// knows them only as controls.
const char* const kControlGlyphs[33] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
    "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
    "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", "⌂"};

// Stand-ins for glyphs a charset lacks: in the DEC Special Graphics set (as
// curses draws boxes; double lines become single ones), and in ASCII. 0 where
// there is none.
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

// Empty when the charset lacks the glyph.
std::string Convert(iconv_t cd, const char* bytes, size_t size) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char out[16];
  char* in = const_cast<char*>(bytes);
  char* to = out;
  size_t in_left = size;
  size_t out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &in_left, &to, &out_left) == static_cast<size_t>(-1) ||
      iconv(cd, nullptr, nullptr, &to, &out_left) == static_cast<size_t>(-1)) {
    return "";
  }
  return std::string(out, static_cast<size_t>(to - out));
}

Glyph StandInFor(int c, LineDrawing line_drawing) {
  for (const StandIn& s : kStandIns) {
    if (s.cp437 != c) continue;
    if (line_drawing == LineDrawing::kPresent && s.line_drawing != 0) {
      return {std::string(1, s.line_drawing), true};
    }
    if (s.ascii != 0) return {std::string(1, s.ascii), false};
  }
  return {"?", false};
}

}  // namespace

GlyphTable Cp437Glyphs(const char* charset, LineDrawing line_drawing) {
  GlyphTable table;
  iconv_t from_cp437 = iconv_open(charset, "IBM437");
  iconv_t from_utf8 = iconv_open(charset, "UTF-8");
  for (int c = 0; c < 256; ++c) {
    std::string text;
    if (c < 32 || c == 127) {
      const char* glyph = kControlGlyphs[c < 32 ? c : 32];
      text = Convert(from_utf8, glyph, std::char_traits<char>::length(glyph));
    } else {
      const char byte = static_cast<char>(c);
      text = Convert(from_cp437, &byte, 1);
    }
    table[c] = text.empty() ? StandInFor(c, line_drawing) : Glyph{text, false};
  }
  if (from_cp437 != reinterpret_cast<iconv_t>(-1)) iconv_close(from_cp437);
  if (from_utf8 != reinterpret_cast<iconv_t>(-1)) iconv_close(from_utf8);
  return table;
}

}  // namespace screen
