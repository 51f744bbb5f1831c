// SPDX-License-Identifier: MIT
#include "app/line_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util/text_ops.h"

namespace app {
namespace {

// The first comma in [p, end), or end. Takes sixteen characters at a time,
// so it reads up to fifteen past end, which util::kSlack allows.
const char* FindComma(const char* p, const char* end) {
  static_assert(util::kSlack >= 16);
  for (; p < end; p += 16) {
    const uint64_t commas = util::CharBlock<16>(p).Equal(',');
    if (commas != 0) return std::min(p + __builtin_ctzll(commas), end);
  }
  return end;
}

// Hands `text` to `feed` in pieces followed by util::kSlack characters that
// may be read.
template <typename Feed>
void FeedPadded(std::string_view text, Feed feed) {
  constexpr size_t kBlock = 256;
  char block[kBlock + util::kSlack] = {};
  do {
    const size_t n = std::min(text.size(), kBlock);
    std::memcpy(block, text.data(), n);
    feed(std::string_view(block, n));
    text.remove_prefix(n);
  } while (!text.empty());
}

bool HasPoint(std::string_view field) {
  for (char c : field) {
    if (c == '.') return true;
  }
  return false;
}

}  // namespace

DateText ConvertDate(const util::ShortText<kDateWidth>& line_start) {
  const util::ShortText<kDateWidth> date = util::TrimChar('B', '"', line_start);
  const util::ShortText<kDateWidth> year_digits = util::RightChars(2, date);
  const bool nineteen = year_digits > kCenturyPivot;
  // Characters 1-2 and 4-5 of the date, or what of them is there.
  auto append_piece = [&date](DateText& to, int from) {
    for (int i = from; i < from + 2 && i <= date.Length(); ++i) {
      to.Append(static_cast<char>(date.At(i)));
    }
  };
  DateText result;
  result.Append('"');
  result.Append(nineteen ? '1' : '2');
  result.Append(nineteen ? '9' : '0');
  result.Append(year_digits);
  result.Append('-');
  append_piece(result, 1);
  result.Append('-');
  append_piece(result, 4);
  result.Append('"');
  return result;
}

void FieldSplitter::Clear() {
  for (FieldText& collector : fields_.collector) collector.Clear();
  comma_count_ = 0;
}

void FieldSplitter::Add(std::string_view piece) {
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end && !Done()) {
    if (*p == ',' && ++comma_count_ >= kLastKeptField) return;
    // Up to the next comma the characters go to one collector, or nowhere:
    // comma n opens field n + 1.
    const char* const next = FindComma(p + 1, end);
    if (comma_count_ + 1 >= kFirstKeptField) {
      fields_.collector[comma_count_ + 1 - kFirstKeptField].AppendPadded(
          std::string_view(p, static_cast<size_t>(next - p)));
    }
    p = next;
  }
}

Fields SplitFields(std::string_view line) {
  FieldSplitter splitter;
  FeedPadded(line, [&](std::string_view piece) { splitter.Add(piece); });
  return splitter.fields();
}

FieldText TrimNumber(const FieldText& field) {
  if (!HasPoint(field.View())) return field;
  return util::TrimChar('R', '.', util::TrimChar('R', '0', field));
}

void LineConverter::Begin() {
  head_.Clear();
  fields_.Clear();
}

void LineConverter::Feed(std::string_view piece) {
  if (piece.empty()) return;
  if (head_.Length() < kDateWidth) head_.AppendPadded(piece);
  if (!fields_.Done()) fields_.Add(piece);
}

bool LineConverter::ShouldWrite() const {
  if (head_.Empty()) return false;
  const unsigned char first = head_.At(1);
  return first > ' ' || (first == ' ' && head_.Length() > 1);
}

StkLine LineConverter::Output() const {
  const Fields& f = fields_.fields();
  StkLine line = ConvertDate(head_);
  for (int k = 0; k < kKeptFields; ++k) {
    line.Append(k < kTrimmedFields ? TrimNumber(f.collector[k])
                                   : f.collector[k]);
  }
  return line;
}

namespace {

// TrimNumber on a collector of `length` characters, the first 16 characters
// from its comma on in `field`: the length that is left.
int TrimmedLength(const util::CharBlock<16>& field, int length) {
  const uint64_t in_field = util::LowBits(length);
  const uint64_t points = field.Equal('.') & in_field;
  if (points == 0) return length;
  // The comma in front stops both removals.
  const uint64_t zeros = field.Equal('0');
  length = 64 - __builtin_clzll(~zeros & in_field);
  length -= static_cast<int>(points >> (length - 1) & 1);
  while (points >> (length - 1) & 1) --length;  // rarely more than one
  return length;
}

// A collector of `length` characters from its comma at `start`, put at `o`
// with TrimNumber or as it is; where the next one goes.
inline char* PutCollector(const char* start, int length, bool trim, char* o) {
  const util::CharBlock<16> field(start);
  std::memcpy(o, start, kWholeLineOverwrite);
  return o + (trim ? TrimmedLength(field, length) : length);
}

inline char* ConvertOne(std::string_view line, char* out) {
  const char* const p = line.data();
  const int length = static_cast<int>(line.size());
  if (length == 0) return out;
  const auto first = static_cast<unsigned char>(p[0]);
  if (first < ' ' || (first == ' ' && length == 1)) return out;

  char* o = out;
  if (length >= kDateWidth && p[0] == '"' && p[9] == '"' && p[1] != '"' &&
      p[8] != '"') {
    // "MM/DD/YY": the quotes trim to the eight characters between them.
    const unsigned year = static_cast<unsigned char>(p[7]) << 8 |
                          static_cast<unsigned char>(p[8]);
    constexpr unsigned kPivot = static_cast<unsigned char>(kCenturyPivot[0])
                                    << 8 |
                                static_cast<unsigned char>(kCenturyPivot[1]);
    std::memcpy(o, year > kPivot ? "\"19" : "\"20", 3);
    std::memcpy(o + 3, p + 7, 2);
    o[5] = '-';
    std::memcpy(o + 6, p + 1, 2);
    o[8] = '-';
    std::memcpy(o + 9, p + 4, 2);
    o[11] = '"';
    o += 12;
  } else {
    const DateText date = ConvertDate(
        std::string_view(p, static_cast<size_t>(std::min(length, kDateWidth))));
    std::memcpy(o, date.View().data(), static_cast<size_t>(date.Length()));
    o += date.Length();
  }

  // Comma n opens field n + 1, which runs to the next comma or the end of
  // the line; the kept ones are collected.
  constexpr int kFirstComma = kFirstKeptField - 1;
  if (length < util::kBlockSize) {
    uint64_t commas =
        util::CharBlock<util::kBlockSize>(p).Equal(',') & util::LowBits(length);
    for (int n = 1; n < kFirstComma; ++n) commas &= commas - 1;
    const uint64_t line_end = uint64_t{1} << length;
    for (int k = 0; k < kKeptFields && commas != 0; ++k) {
      const int start = __builtin_ctzll(commas);
      commas &= commas - 1;
      const int end = __builtin_ctzll(commas | line_end);
      o = PutCollector(p + start, std::min(end - start, kFieldWidth),
                       k < kTrimmedFields, o);
    }
  } else {
    // A longer line, a block at a time up to the comma after the last kept
    // field.
    int at[kLastKeptField];
    int found = 0;
    for (int base = 0; base < length && found < kLastKeptField;
         base += util::kBlockSize) {
      uint64_t commas = util::CharBlock<util::kBlockSize>(p + base).Equal(',');
      if (length - base < util::kBlockSize) {
        commas &= util::LowBits(length - base);
      }
      for (; commas != 0 && found < kLastKeptField; commas &= commas - 1) {
        at[found++] = base + __builtin_ctzll(commas);
      }
    }
    for (int n = kFirstComma; n <= found && n < kLastKeptField; ++n) {
      const int start = at[n - 1];
      const int end = n < found ? at[n] : length;
      o = PutCollector(p + start, std::min(end - start, kFieldWidth),
                       n - kFirstComma < kTrimmedFields, o);
    }
  }
  std::memcpy(o, kStkLineEnd, 2);
  return o + 2;
}

}  // namespace

char* ConvertWholeLines(const std::string_view* lines, size_t count,
                        char* out) {
  for (size_t i = 0; i < count; ++i) out = ConvertOne(lines[i], out);
  return out;
}

bool ConvertLine(std::string_view line, StkLine* output) {
  LineConverter converter;
  converter.Begin();
  FeedPadded(line, [&](std::string_view piece) { converter.Feed(piece); });
  if (!converter.ShouldWrite()) return false;
  *output = converter.Output();
  return true;
}

}  // namespace app
