// SPDX-License-Identifier: MIT
#include "app/line_conversion.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "format/line_ends.h"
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

// ConvertDate() itself, which the fast path inlines so that its loop
// calls nothing.
inline DateText DateOf(const util::ShortText<format::kDateWidth>& line_start) {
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

}  // namespace

DateText ConvertDate(const util::ShortText<format::kDateWidth>& line_start) {
  return DateOf(line_start);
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
// `Wide` looks at 64 characters, `Narrow` at 16; `kShuffle` says that the
// processor has byte shuffles.
template <typename Wide, typename Narrow, bool kShuffle = false>
struct Blocks {
  using WideBlock = Wide;
  using NarrowBlock = Narrow;
  static constexpr bool kShuffles = kShuffle;
};

// Where a line of fewer than util::kBlockSize characters has its commas,
// points and zeros: bit i for character i. Bits at and past its end may be
// set.
struct LineMasks {
  uint64_t commas;
  uint64_t points;
  uint64_t zeros;
};

template <typename Wide>
inline LineMasks MasksOf(const Wide& block) {
  return {block.Equal(','), block.Equal('.'), block.Equal('0')};
}

// The masks of a line that starts `from` characters into the block whose
// masks are `here` (-63 to 63: below 0, in the block before it). Both
// cases are worked out, so that no branch depends on where lines cross.
inline uint64_t LineBits(uint64_t before, uint64_t here, int from) {
  const uint64_t within = here >> (from & 63);
  const uint64_t across = before >> ((from + 64) & 63) | here << (-from & 63);
  return from >= 0 ? within : across;
}

// The position of the highest bit set in `bits`, which must not be 0.
inline int HighestBit(uint64_t bits) { return 63 ^ __builtin_clzll(bits); }

// The end of a collector [start, end) after TrimNumber, from the line's
// characters that are not zeros and not points (its commas among them).
inline int TrimmedEnd(uint64_t points, uint64_t not_zeros, uint64_t not_points,
                      int start, int end) {
  const uint64_t field = util::LowBits(end);
  // The comma at `start` stops both removals.
  const int last_digit = HighestBit(not_zeros & field);
  const int last_kept = HighestBit(not_points & util::LowBits(last_digit + 1));
  return (points & field) >> start != 0 ? last_kept + 1 : end;
}

// A collector of `length` characters from its comma at `start`, put at `o`
// with TrimNumber or as it is; where the next one goes.
template <typename B>
inline char* PutCollector(const char* start, int length, bool trim, char* o) {
  std::memcpy(o, start, kWholeLineOverwrite);
  if (!trim) return o + length;
  const typename B::NarrowBlock field(start);
  const uint64_t points = field.Equal('.');
  return o + TrimmedEnd(points, ~field.Equal('0'), ~points, 0, length);
}

// Whether a line has the usual date, "MM/DD/YY" in quotes, which the quotes
// trim to the eight characters between them.
inline bool HasUsualDate(const char* p, int length) {
  return length >= format::kDateWidth && p[0] == '"' && p[9] == '"' &&
         p[1] != '"' && p[8] != '"';
}

// The usual date of a line, put at `o`.
inline void PutUsualDate(const char* p, char* o) {
  constexpr unsigned kPivot =
      static_cast<unsigned char>(format::kCenturyPivot[0]) << 8 |
      static_cast<unsigned char>(format::kCenturyPivot[1]);
  if constexpr (std::endian::native == std::endian::little) {
    // As one word: M M / D D / Y Y, the first character lowest.
    uint64_t date;
    std::memcpy(&date, p + 1, 8);
    const uint64_t year = date >> 48;
    const unsigned year_value =
        static_cast<unsigned>(year >> 8 | (year & 0xFF) << 8);
    const uint64_t century =
        year_value > kPivot ? '1' | '9' << 8 : '2' | '0' << 8;
    const uint64_t head = '"' | century << 8 | year << 24 |
                          uint64_t{'-'} << 40 | (date & 0xFFFF) << 48;
    const auto tail = static_cast<uint32_t>('-' | (date >> 24 & 0xFFFF) << 8 |
                                            uint64_t{'"'} << 24);
    std::memcpy(o, &head, 8);
    std::memcpy(o + 8, &tail, 4);
  } else {
    const unsigned year = static_cast<unsigned char>(p[7]) << 8 |
                          static_cast<unsigned char>(p[8]);
    std::memcpy(o, year > kPivot ? "\"19" : "\"20", 3);
    std::memcpy(o + 3, p + 7, 2);
    o[5] = '-';
    std::memcpy(o + 6, p + 1, 2);
    o[8] = '-';
    std::memcpy(o + 9, p + 4, 2);
    o[11] = '"';
  }
}

#if BAC2STK_AVX2_BLOCK
// The same with a byte shuffle, which code built for AVX2 has.
__attribute__((target("avx2"))) inline void ShuffleUsualDate(const char* p,
                                                             char* o) {
  const __m128i line = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // "CCYY-MM-DD" in quotes from "MM/DD/YY" in quotes: -1 puts a zero.
  const __m128i picked = _mm_shuffle_epi8(
      line,
      _mm_setr_epi8(-1, -1, -1, 7, 8, -1, 1, 2, -1, 4, 5, -1, -1, -1, -1, -1));
  const unsigned year =
      static_cast<unsigned char>(p[7]) << 8 | static_cast<unsigned char>(p[8]);
  constexpr unsigned kPivot =
      static_cast<unsigned char>(format::kCenturyPivot[0]) << 8 |
      static_cast<unsigned char>(format::kCenturyPivot[1]);
  // The century's digits in characters 1 and 2.
  const int century =
      year > kPivot ? '1' << 8 | '9' << 16 : '2' << 8 | '0' << 16;
  const __m128i marks =
      _mm_setr_epi8('"', 0, 0, 0, 0, '-', 0, 0, '-', 0, 0, '"', 0, 0, 0, 0);
  _mm_storeu_si128(
      reinterpret_cast<__m128i*>(o),
      _mm_or_si128(_mm_or_si128(picked, marks), _mm_cvtsi32_si128(century)));
}
#endif

// The date of any line, put at `o`; where the fields go.
template <typename B>
inline char* PutDate(const char* p, int length, char* o) {
  if (HasUsualDate(p, length)) {
#if BAC2STK_AVX2_BLOCK
    if constexpr (B::kShuffles) {
      ShuffleUsualDate(p, o);
    } else {
      PutUsualDate(p, o);
    }
#else
    PutUsualDate(p, o);
#endif
    return o + format::kStkDateWidth;
  }
  const DateText date = DateOf(std::string_view(
      p, static_cast<size_t>(std::min(length, format::kDateWidth))));
  std::memcpy(o, date.View().data(), static_cast<size_t>(date.Length()));
  return o + date.Length();
}

// Comma n opens field n + 1, which runs to the next comma or the end of the
// line; the kept ones are collected.
constexpr int kFirstComma = format::kFirstKeptField - 1;

// The collectors and the line end of a line of fewer than util::kBlockSize
// characters, put at `o`.
inline char* PutShortFields(const char* const p, const int length,
                            const LineMasks& m, char* o) {
  // Every collector is put, an absent one as nothing from the line's end,
  // so that no branch depends on how many fields the line has.
  const uint64_t line_end = uint64_t{1} << length;
  uint64_t commas = m.commas & util::LowBits(length);
  // Bit 0 only keeps the highest bits defined where no field is there.
  const uint64_t not_zeros = ~m.zeros | 1;
  const uint64_t not_points = ~m.points | 1;
  for (int n = 1; n < kFirstComma; ++n) commas &= commas - 1;
  for (int k = 0; k < format::kKeptFields; ++k) {
    const int start = __builtin_ctzll(commas | line_end);
    commas &= commas - 1;
    const int end = std::min(__builtin_ctzll(commas | line_end),
                             start + format::kFieldWidth);
    std::memcpy(o, p + start, kWholeLineOverwrite);
    o += (k < format::kTrimmedFields
              ? TrimmedEnd(m.points, not_zeros, not_points, start, end)
              : end) -
         start;
  }
  std::memcpy(o, format::kStkLineEnd, 2);
  return o + 2;
}

// A line of util::kBlockSize characters or more, a block at a time up to the
// comma after the last kept field.
template <typename B>
char* ConvertLong(const char* const p, const int length, char* out) {
  using Wide = typename B::WideBlock;
  char* o = PutDate<B>(p, length, out);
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
  std::memcpy(o, format::kStkLineEnd, 2);
  return o + 2;
}

// Any line, from its characters alone.
template <typename B>
inline char* ConvertOne(const char* const p, const int length, char* out) {
  if (!format::IsWrittenLine(static_cast<unsigned char>(p[0]),
                             static_cast<size_t>(length))) {
    return out;
  }
  if (length >= util::kBlockSize) return ConvertLong<B>(p, length, out);
  return PutShortFields(p, length, MasksOf(typename B::WideBlock(p)),
                        PutDate<B>(p, length, out));
}

// The line loop itself: the stops, commas, points and zeros of one block at
// a time, each block looked at once however many lines it holds, and each
// line converted as soon as its stop is found, a line of fewer than
// util::kBlockSize characters from the masks of its block and of the one
// before.
template <typename B, bool kInPlace>
inline ChunkResult ConvertChunkWithBlocks(const char* const begin,
                                          const char* const end,
                                          bool at_line_end, char* out,
                                          const char* out_limit) {
  using Wide = typename B::WideBlock;
  if (begin == end) return {begin, out, false};
  const char* p = begin;  // the start of the next line
  char* o = out;
  const char* block = begin;
  Wide first(block);
  LineMasks here = MasksOf(first);
  LineMasks before = {};  // the block before `block`
  uint64_t stops = format::StopMask(first);
  for (;;) {
    if (kInPlace ? p - o < kInPlaceGap : o > out_limit) {
      return {p, o, false};
    }
    while (stops == 0) {
      block += util::kBlockSize;
      if (block >= end) break;
      const Wide wide(block);
      before = here;
      here = MasksOf(wide);
      // The LF of a CR LF may open the block while its line began before.
      stops = format::StopMask(wide) &
              (~uint64_t{0} << std::max<ptrdiff_t>(p - block, 0));
    }
    const char* const stop = stops == 0 ? end : block + __builtin_ctzll(stops);
    if (stop >= end) break;
    stops &= stops - 1;
    bool cr_at_end;
    const char* const next = format::PastLineEnd(stop, end, &cr_at_end);
    // Whether an LF belongs to this line is known only past the end.
    if (cr_at_end && !at_line_end) return {p, o, false};
    // The LF of a CR LF is the next stop, unless it opens the next block.
    if (next - stop == 2 && next - 1 - block < util::kBlockSize) {
      stops &= stops - 1;
    }
    const int length = static_cast<int>(stop - p);
    if (length >= util::kBlockSize) {
      o = ConvertOne<B>(p, length, o);
    } else if (format::IsWrittenLine(static_cast<unsigned char>(p[0]),
                                     static_cast<size_t>(length))) {
      // It starts in this block or in the one before.
      const int from = static_cast<int>(p - block);
      o = PutShortFields(p, length,
                         {LineBits(before.commas, here.commas, from),
                          LineBits(before.points, here.points, from),
                          LineBits(before.zeros, here.zeros, from)},
                         PutDate<B>(p, length, o));
    }
    if (format::EndsData(*stop)) return {stop, o, true};
    p = next;
  }
  // No stop before the end: at the end of the data that is a last line.
  if (at_line_end && p < end) {
    o = ConvertOne<B>(p, static_cast<int>(end - p), o);
    p = end;
  }
  return {p, o, false};
}

// One copy of the loop for output over its input and one for output up to a
// limit, so that each line's check of the room is one comparison.
template <typename B>
inline ChunkResult ConvertChunkWithBlocks(const char* begin, const char* end,
                                          bool at_line_end, char* out,
                                          const char* out_limit) {
  if (out_limit == nullptr) {
    return ConvertChunkWithBlocks<B, true>(begin, end, at_line_end, out,
                                           nullptr);
  }
  return ConvertChunkWithBlocks<B, false>(begin, end, at_line_end, out,
                                          out_limit);
}

using WordBlocks = Blocks<util::WordBlock<64>, util::WordBlock<16>>;
__attribute__((flatten)) ChunkResult ConvertChunkWords(const char* begin,
                                                       const char* end,
                                                       bool at_line_end,
                                                       char* out,
                                                       const char* out_limit) {
  return ConvertChunkWithBlocks<WordBlocks>(begin, end, at_line_end, out,
                                            out_limit);
}

#if defined(__SSE2__)
using Sse2Blocks = Blocks<util::VectorBlock<64>, util::VectorBlock<16>>;
__attribute__((flatten)) ChunkResult ConvertChunkSse2(const char* begin,
                                                      const char* end,
                                                      bool at_line_end,
                                                      char* out,
                                                      const char* out_limit) {
  return ConvertChunkWithBlocks<Sse2Blocks>(begin, end, at_line_end, out,
                                            out_limit);
}
#endif

#if BAC2STK_AVX2_BLOCK
using Avx2Blocks = Blocks<util::Avx2Block, util::VectorBlock<16>, true>;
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
