// SPDX-License-Identifier: MIT
// One quote line from a .BAC history into its .STK form: the date step, the
// field collectors and the number trimmer, and a converter that takes a line
// in pieces of any size with memory that does not grow with the line.
#ifndef BAC2STK_APP_LINE_CONVERSION_H_
#define BAC2STK_APP_LINE_CONVERSION_H_

#include <string_view>

#include "format/line_format.h"
#include "util/char_block.h"
#include "util/short_text.h"

namespace app {

using DateText = util::ShortText<format::kStkDateWidth>;
using FieldText = util::ShortText<format::kFieldWidth>;
using StkLine = util::ShortText<format::kStkLineWidth>;

// Returns "YYYY-MM-DD" in quotes for the "MM/DD/YY" in quotes of the first
// 10 characters of the line (storing the line keeps them); positions are
// taken as they stand.
DateText ConvertDate(const util::ShortText<format::kDateWidth>& line_start);

// Fields 3 to 6, each with its leading comma and at most 9 characters more.
struct Fields {
  FieldText collector[format::kKeptFields];
};

// Collects the fields of a line that may come in pieces.
class FieldSplitter {
 public:
  void Clear();
  // Collects the fields of the line's next piece.
  // REQUIRES: `piece` is followed by util::kSlack characters that may be read.
  void Add(std::string_view piece);
  const Fields& fields() const { return fields_; }
  // Returns true once past field 6, where nothing more is collected.
  bool Done() const { return comma_count_ >= format::kLastKeptField; }

 private:
  Fields fields_;
  int comma_count_ = 0;  // stops counting after the sixth comma
};

// Returns the fields of a whole line.
Fields SplitFields(std::string_view line);

// Returns `field` without its trailing zeros, then its trailing points,
// where it holds a decimal point; any other field unchanged.
FieldText TrimNumber(const FieldText& field);

// Converts one line at a time from its pieces.
class LineConverter {
 public:
  void Begin();
  // Takes the line's next piece.
  // REQUIRES: `piece` is followed by util::kSlack characters that may be
  // read, as the pieces of a files::TextReader are.
  void Feed(std::string_view piece);
  // Returns whether the line is to be written: whether it compares greater
  // than a single blank.
  bool ShouldWrite() const;
  // Returns the .STK line, without its line end.
  StkLine Output() const;

 private:
  // The first characters, for the date.
  util::ShortText<format::kDateWidth> head_;
  FieldSplitter fields_;
};

// Puts the .STK line for a whole .BAC line in `*output`; returns false, and
// puts nothing, where the line is not written.
bool ConvertLine(std::string_view line, StkLine* output);

// The longest .STK line with its CR LF.
inline constexpr int kMaxStkLine = StkLine::Capacity() + 2;
// How far past the end of its line the fast path may write.
inline constexpr int kWholeLineOverwrite = 16;

// How far behind its line an output written over the input keeps.
inline constexpr int kInPlaceGap = kMaxStkLine + kWholeLineOverwrite;

// What ConvertChunk() did.
struct ChunkResult {
  const char* in;   // where the lines it left start (at a Ctrl-Z: the Ctrl-Z)
  char* out;        // the end of what it put
  bool data_ended;  // it met a Ctrl-Z, which ends the data
};

// The fast path: converts the whole lines of [begin, end) straight into the
// output, putting each .STK line and CR LF at `out` in turn (nothing for a
// line that is not written). It stops at the first Ctrl-Z, after converting
// the line it ends; before a line that no stop in [begin, end) ends, or
// whose CR is the last character, unless `at_line_end` says that a line or
// the data ends at `end` (so such a line is complete, and no LF follows
// its CR); and before a line that would start past `out_limit`. With no
// `out_limit` the output goes over the input it has read: `out` lies at
// least kInPlaceGap before `begin` in the same buffer, and it stops before
// a line that would start closer than that to its input.
// REQUIRES: util::kBlockSize characters after `end` may be read; `begin` is
// the start of a line; each line's room reaches kMaxStkLine +
// kWholeLineOverwrite past `out_limit`.
ChunkResult ConvertChunk(const char* begin, const char* end, bool at_line_end,
                         char* out, const char* out_limit);
// Does the same with blocks of `width` (the tests try each one);
// ConvertChunk() takes the widest.
// REQUIRES: the processor has `width` (util::CpuHas).
ChunkResult ConvertChunkWith(util::BlockWidth width, const char* begin,
                             const char* end, bool at_line_end, char* out,
                             const char* out_limit);

}  // namespace app

#endif  // BAC2STK_APP_LINE_CONVERSION_H_
