// SPDX-License-Identifier: MIT
#include "app/line_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "format/line_scan.h"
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

DateText ConvertDate(const util::ShortText<format::kDateWidth>& line_start) {
  const util::ShortText<format::kDateWidth> date =
      util::TrimChar('B', '"', line_start);
  const util::ShortText<format::kDateWidth> year_digits =
      util::RightChars(2, date);
  const bool nineteen = year_digits > format::kCenturyPivot;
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
    if (*p == ',' && ++comma_count_ >= format::kLastKeptField) return;
    // Up to the next comma the characters go to one collector, or nowhere:
    // comma n opens field n + 1.
    const char* const next = FindComma(p + 1, end);
    if (comma_count_ + 1 >= format::kFirstKeptField) {
      fields_.collector[comma_count_ + 1 - format::kFirstKeptField]
          .AppendPadded(std::string_view(p, static_cast<size_t>(next - p)));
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
  if (head_.Length() < format::kDateWidth) head_.AppendPadded(piece);
  if (!fields_.Done()) fields_.Add(piece);
}

bool LineConverter::ShouldWrite() const {
  return format::IsWrittenLine(head_.Empty() ? 0 : head_.At(1),
                               static_cast<size_t>(head_.Length()));
}

StkLine LineConverter::Output() const {
  const Fields& f = fields_.fields();
  StkLine line = ConvertDate(head_);
  for (int k = 0; k < format::kKeptFields; ++k) {
    line.Append(k < format::kTrimmedFields ? TrimNumber(f.collector[k])
                                           : f.collector[k]);
  }
  return line;
}

namespace {

// The fast path is built once for each width of block (util::BlockWidth):
// `Wide` looks at 64 characters, `Narrow` at 16.
template <typename Wide, typename Narrow>
struct Blocks {
  using WideBlock = Wide;
  using NarrowBlock = Narrow;
};

// TrimNumber on a collector of `length` characters, the first 16 characters
// from its comma on in `field`: the length that is left.
template <typename Narrow>
int TrimmedLength(const Narrow& field, int length) {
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
template <typename B>
inline char* PutCollector(const char* start, int length, bool trim, char* o) {
  std::memcpy(o, start, kWholeLineOverwrite);
  if (!trim) return o + length;
  return o + TrimmedLength(typename B::NarrowBlock(start), length);
}

template <typename B>
inline char* ConvertOne(const char* const p, const int length, char* out) {
  using Wide = typename B::WideBlock;
  if (!format::IsWrittenLine(static_cast<unsigned char>(p[0]),
                             static_cast<size_t>(length))) {
    return out;
  }

  char* o = out;
  if (length >= format::kDateWidth && p[0] == '"' && p[9] == '"' &&
      p[1] != '"' && p[8] != '"') {
    // "MM/DD/YY": the quotes trim to the eight characters between them.
    const unsigned year = static_cast<unsigned char>(p[7]) << 8 |
                          static_cast<unsigned char>(p[8]);
    constexpr unsigned kPivot =
        static_cast<unsigned char>(format::kCenturyPivot[0]) << 8 |
        static_cast<unsigned char>(format::kCenturyPivot[1]);
    std::memcpy(o, year > kPivot ? "\"19" : "\"20", 3);
    std::memcpy(o + 3, p + 7, 2);
    o[5] = '-';
    std::memcpy(o + 6, p + 1, 2);
    o[8] = '-';
    std::memcpy(o + 9, p + 4, 2);
    o[11] = '"';
    o += 12;
  } else {
    const DateText date = ConvertDate(std::string_view(
        p, static_cast<size_t>(std::min(length, format::kDateWidth))));
    std::memcpy(o, date.View().data(), static_cast<size_t>(date.Length()));
    o += date.Length();
  }

  // Comma n opens field n + 1, which runs to the next comma or the end of
  // the line; the kept ones are collected.
  constexpr int kFirstComma = format::kFirstKeptField - 1;
  if (length < util::kBlockSize) {
    uint64_t commas = Wide(p).Equal(',') & util::LowBits(length);
    for (int n = 1; n < kFirstComma; ++n) commas &= commas - 1;
    const uint64_t line_end = uint64_t{1} << length;
    for (int k = 0; k < format::kKeptFields && commas != 0; ++k) {
      const int start = __builtin_ctzll(commas);
      commas &= commas - 1;
      const int end = __builtin_ctzll(commas | line_end);
      o = PutCollector<B>(p + start, std::min(end - start, format::kFieldWidth),
                          k < format::kTrimmedFields, o);
    }
  } else {
    // A longer line, a block at a time up to the comma after the last kept
    // field.
    int at[format::kLastKeptField];
    int found = 0;
    for (int base = 0; base < length && found < format::kLastKeptField;
         base += util::kBlockSize) {
      uint64_t commas = Wide(p + base).Equal(',');
      if (length - base < util::kBlockSize) {
        commas &= util::LowBits(length - base);
      }
      for (; commas != 0 && found < format::kLastKeptField;
           commas &= commas - 1) {
        at[found++] = base + __builtin_ctzll(commas);
      }
    }
    for (int n = kFirstComma; n <= found && n < format::kLastKeptField; ++n) {
      const int start = at[n - 1];
      const int end = n < found ? at[n] : length;
      o = PutCollector<B>(p + start, std::min(end - start, format::kFieldWidth),
                          n - kFirstComma < format::kTrimmedFields, o);
    }
  }
  std::memcpy(o, format::kStkLineEnd, 2);
  return o + 2;
}

// The line loop itself: the stops of one block at a time, each block looked
// at once however many lines it holds, and each line converted as soon as
// its stop is found.
template <typename B>
inline ChunkResult ConvertChunkWithBlocks(const char* const begin,
                                          const char* const end,
                                          bool at_line_end, char* out,
                                          const char* out_limit) {
  using Wide = typename B::WideBlock;
  if (begin == end) return {begin, out, false};
  const char* p = begin;  // the start of the next line
  char* o = out;
  const char* block = begin;
  uint64_t stops = format::StopMask(Wide(block));
  for (;;) {
    if (out_limit != nullptr ? o > out_limit : p - o < kInPlaceGap) {
      return {p, o, false};
    }
    while (stops == 0) {
      block += util::kBlockSize;
      if (block >= end) break;
      // The LF of a CR LF may open the block while its line began before.
      stops = format::StopMask(Wide(block)) &
              (~uint64_t{0} << std::max<ptrdiff_t>(p - block, 0));
    }
    const char* const stop = stops == 0 ? end : block + __builtin_ctzll(stops);
    if (stop >= end) break;
    stops &= stops - 1;
    const int length = static_cast<int>(stop - p);
    if (*stop == format::kDataEnd) {
      return {stop, ConvertOne<B>(p, length, o), true};
    }
    const char* next = stop + 1;
    if (*stop == format::kCr) {
      // Whether an LF belongs to this line is known only past the end.
      if (next == end && !at_line_end) return {p, o, false};
      if (next < end && *next == format::kLf) {
        ++next;
        // Its stop is the next one, unless it opens the next block.
        if (next - 1 - block < util::kBlockSize) stops &= stops - 1;
      }
    }
    o = ConvertOne<B>(p, length, o);
    p = next;
  }
  // No stop before the end: at the end of the data that is a last line.
  if (at_line_end && p < end) {
    o = ConvertOne<B>(p, static_cast<int>(end - p), o);
    p = end;
  }
  return {p, o, false};
}

using WordBlocks = Blocks<util::WordBlock<64>, util::WordBlock<16>>;
ChunkResult ConvertChunkWords(const char* begin, const char* end,
                              bool at_line_end, char* out,
                              const char* out_limit) {
  return ConvertChunkWithBlocks<WordBlocks>(begin, end, at_line_end, out,
                                            out_limit);
}

#if defined(__SSE2__)
using Sse2Blocks = Blocks<util::VectorBlock<64>, util::VectorBlock<16>>;
ChunkResult ConvertChunkSse2(const char* begin, const char* end,
                             bool at_line_end, char* out,
                             const char* out_limit) {
  return ConvertChunkWithBlocks<Sse2Blocks>(begin, end, at_line_end, out,
                                            out_limit);
}
#endif

#if BAC2STK_AVX2_BLOCK
using Avx2Blocks = Blocks<util::Avx2Block, util::VectorBlock<16>>;
BAC2STK_AVX2_CODE ChunkResult ConvertChunkAvx2(const char* begin,
                                               const char* end,
                                               bool at_line_end, char* out,
                                               const char* out_limit) {
  return ConvertChunkWithBlocks<Avx2Blocks>(begin, end, at_line_end, out,
                                            out_limit);
}
#endif

using ChunkConverter = ChunkResult (*)(const char*, const char*, bool, char*,
                                       const char*);

ChunkConverter ConverterFor(util::BlockWidth width) {
  switch (width) {
    case util::BlockWidth::kWords:
      break;
    case util::BlockWidth::kSse2:
#if defined(__SSE2__)
      return ConvertChunkSse2;
#else
      break;
#endif
    case util::BlockWidth::kAvx2:
#if BAC2STK_AVX2_BLOCK
      return ConvertChunkAvx2;
#else
      break;
#endif
  }
  return ConvertChunkWords;
}

}  // namespace

ChunkResult ConvertChunk(const char* begin, const char* end, bool at_line_end,
                         char* out, const char* out_limit) {
  static const ChunkConverter widest = ConverterFor(util::WidestBlock());
  return widest(begin, end, at_line_end, out, out_limit);
}

ChunkResult ConvertChunkWith(util::BlockWidth width, const char* begin,
                             const char* end, bool at_line_end, char* out,
                             const char* out_limit) {
  return ConverterFor(width)(begin, end, at_line_end, out, out_limit);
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
