// SPDX-License-Identifier: MIT
#include "util/printable_name.h"

#include <cstdint>

namespace util {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at the start of `text`
// (shortest form, no surrogates, at most U+10FFFF), 0 where there is none;
// its code point in `code`.
int SequenceAt(std::string_view text, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  int length;
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < static_cast<size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    const uint8_t next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
      return 0;
    }
    code = (code << 6) | (next & 0x3Fu);
  }
  return length;
}

// Code points past ASCII that a terminal acts on, that change how the text
// around them is shown, or that show as nothing, so that two names could
// look alike: the C1 controls, every format character (Unicode's category
// Cf, with the unassigned ones inside its blocks), U+180E, which was one,
// and the line and paragraph separators. In order, for the search.
struct Range {
  uint32_t first;
  uint32_t last;
};
constexpr Range kHidden[] = {
    {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE007F},
};

bool IsHidden(uint32_t code) {
  for (const Range& range : kHidden) {
    if (code < range.first) return false;
    if (code <= range.last) return true;
  }
  return false;
}

void AppendCodePoint(std::string& out, uint32_t code) {
  // Four digits where they are enough, else eight, as C writes them.
  const bool wide = code > 0xFFFF;
  out.append(wide ? "\\U" : "\\u");
  for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4) {
    out += kHex[(code >> shift) & 0xF];
  }
}

void AppendControl(std::string& out, uint8_t c) {
  static constexpr char kNamed[] = "abtnvfr";  // 0x07 to 0x0D
  out += '\\';
  if (c >= 0x07 && c <= 0x0D) {
    out += kNamed[c - 0x07];
    return;
  }
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string PrintableName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    uint32_t code = 0;
    const int length = SequenceAt(name, code);
    if (length == 0) {
      const auto c = static_cast<uint8_t>(name[0]);
      out.append("\\x").append(1, kHex[c >> 4]).append(1, kHex[c & 0xF]);
      name.remove_prefix(1);
      continue;
    }
    if (code < 0x20 || code == 0x7F) {
      AppendControl(out, static_cast<uint8_t>(code));
    } else if (code >= 0x80 && IsHidden(code)) {
      AppendCodePoint(out, code);
    } else {
      out.append(name.substr(0, static_cast<size_t>(length)));
    }
    name.remove_prefix(static_cast<size_t>(length));
  }
  return out;
}

}  // namespace util
