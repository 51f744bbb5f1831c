#include "screen/code_page.h"

#include <iconv.h>

namespace screen {
namespace {

// The code page's screen symbols for codes 0 to 31 and 127, and its upper
// half, 128 to 255: fixed facts of the code page, like the format's.
constexpr char32_t kLowGlyphs[33] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8,
    0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4,
    0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192,
    0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x2302};
constexpr char32_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// `c` must lie in 0 to 255, as nothing checks the index. Code 127 sits in the last slot of the low
// table: it gives kLowGlyphs[32], 0x2302, while 130 gives kUpperHalf[2], 0x00E9.
char32_t CodePointOf(int c) {
  if (c < 32) return kLowGlyphs[c];
  if (c == 127) return kLowGlyphs[32];
  if (c < 128) return static_cast<char32_t>(c);
  return kUpperHalf[c - 128];
}

// Three bytes are the longest form made here, enough since the tables hold nothing above 0xFFFF.
// 0x2550 becomes E2 95 90 and 0x00E9 becomes C3 A9.
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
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
  // Testing i + 1 passes over a last letter without its partner and keeps an empty set from being
  // read.
  for (size_t i = 0; i + 1 < line_drawing.size(); i += 2) {
    if (line_drawing[i] == letter) return line_drawing[i + 1];
  }
  return 0;
}

// The line-drawing set is tried before ASCII. Code 0xC9 has 'l' and '+': a set with the pair "ll"
// gives "l" marked as line drawing, an empty set gives a plain "+". Code 0xB0 has no ASCII form,
// so an empty set gives "?".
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

bool IsUtf8(std::string_view charset) {
  std::string name;
  for (const char c : charset) {
    // Hyphens go and letters are raised without the locale's help, so "utf-8" and "UTF8" compare
    // equal.
    if (c != '-') name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  return name == "UTF8";
}

// Empty when the charset lacks the glyph.
std::string Convert(iconv_t cd, const std::string& utf8) {
  char out[16];
  char* in = const_cast<char*>(utf8.data());
  char* to = out;
  size_t in_left = utf8.size();
  size_t out_left = sizeof out;
  // One descriptor serves many glyphs, and a failed conversion may have left a shift state behind;
  // this call resets it.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // The second call, without input, writes what a stateful charset needs to return to its initial
  // state, so that each glyph's text stands by itself.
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
  // The target charset comes first. A failed iconv_open returns the same -1 as `none`, so an
  // unknown charset and UTF-8 alike leave no descriptor to use or close.
  const iconv_t from_utf8 = utf8 ? none : iconv_open(charset, "UTF-8");
  for (int c = 0; c < 256; ++c) {
    std::string text;
    if (c >= 32 && c < 127) {
      text = std::string(1, static_cast<char>(c));
    } else if (utf8) {
      text = Utf8(CodePointOf(c));
    } else if (from_utf8 != none) {
      text = Convert(from_utf8, Utf8(CodePointOf(c)));
    }
    table[c] = text.empty() ? StandInFor(c, line_drawing) : Glyph{text, false};
  }
  if (from_utf8 != none) iconv_close(from_utf8);
  return table;
}

unsigned char Cp437For(char32_t code_point) {
  if (code_point >= 32 && code_point < 127) {
    return static_cast<unsigned char>(code_point);
  }
  // The controls themselves stay what they are, as the screen shows them.
  if (code_point < 32 || code_point == 127) {
    return static_cast<unsigned char>(code_point);
  }
  for (int c = 0; c < 256; ++c) {
    // Code 0 also maps to 0x0020, but a space has already returned as 32 above and never reaches
    // this search.
    if ((c < 32 || c >= 127) && CodePointOf(c) == code_point) {
      return static_cast<unsigned char>(c);
    }
  }
  return '?';
}

}  // namespace screen
