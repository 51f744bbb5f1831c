// SPDX-License-Identifier: MIT
// One quote line from a .BAC history into its .STK form: the date step, the
// field collectors and the number trimmer, and a converter that takes a line
// in pieces of any size with memory that does not grow with the line.
#ifndef BAC2STK_APP_LINE_CONVERSION_H_
#define BAC2STK_APP_LINE_CONVERSION_H_

#include <string_view>

#include "app/line_format.h"
#include "util/char_block.h"
#include "util/short_text.h"

namespace app {

using DateText = util::ShortText<kStkDateWidth>;
using FieldText = util::ShortText<kFieldWidth>;
using StkLine = util::ShortText<kStkLineWidth>;

// "MM/DD/YY" in quotes, from the first 10 characters of the line (storing the
// line keeps them), becomes "YYYY-MM-DD" in quotes; positions are taken as
// they stand.
DateText ConvertDate(const util::ShortText<kDateWidth>& line_start);

// Fields 3 to 6, each with its leading comma and at most 9 characters more.
struct Fields {
  FieldText collector[kKeptFields];
};

// Collects the fields of a line that may come in pieces.
class FieldSplitter {
 public:
  void Clear();
  // `piece` must be followed by util::kSlack characters that may be read.
  void Add(std::string_view piece);
  const Fields& fields() const { return fields_; }
  // Past field 6 nothing more is collected.
  bool Done() const { return comma_count_ >= kLastKeptField; }

 private:
  Fields fields_;
  int comma_count_ = 0;  // stops counting after the sixth comma
};

Fields SplitFields(std::string_view line);

// Trailing zeros, then trailing points, go from a field that holds a decimal
// point; any other field comes back unchanged.
FieldText TrimNumber(const FieldText& field);

// Converts one line at a time from its pieces.
class LineConverter {
 public:
  void Begin();
  // `piece` must be followed by util::kSlack characters that may be read, as
  // the pieces of a files::TextReader are.
  void Feed(std::string_view piece);
  // Whether the line is to be written: it compares greater than a single
  // blank.
  bool ShouldWrite() const;
  StkLine Output() const;

 private:
  util::ShortText<kDateWidth> head_;  // the first characters, for the date
  FieldSplitter fields_;
};

// The .STK line for a whole .BAC line, or nothing when it is not written.
bool ConvertLine(std::string_view line, StkLine* output);

// The longest .STK line with its CR LF.
inline constexpr int kMaxStkLine = StkLine::Capacity() + 2;
// How far past the end of its line ConvertWholeLine() may write.
inline constexpr int kWholeLineOverwrite = 16;

// The same conversion straight into the output, for whole lines each
// followed by util::kBlockSize characters that may be read: puts each .STK
// line and CR LF at `out` in turn (nothing for a line that is not written)
// and returns the end of what it put.
char* ConvertWholeLines(const std::string_view* lines, size_t count, char* out);

}  // namespace app

#endif  // BAC2STK_APP_LINE_CONVERSION_H_
