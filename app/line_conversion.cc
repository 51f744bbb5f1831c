#include "app/line_conversion.h"

#include <cstring>

#include "util/text_ops.h"

namespace app {

DateText ConvertDate(std::string_view line) {
  const DateText date = util::TrimChar('B', '"', line.substr(0, kDateWidth));
  const util::ShortText<2> year_digits = util::RightChars(2, date);
  const util::ShortText<10> year =
      util::Join(year_digits > "90" ? "19" : "20", year_digits);
  return util::Join('"', year, '-', date.Piece(1, 2), '-', date.Piece(4, 2),
                    '"');
}

void FieldSplitter::Add(std::string_view piece) {
  if (Done()) return;
  for (char c : piece) {
    if (c == ',' && ++comma_count_ > 5) return;
    if (comma_count_ >= 2) fields_.collector[comma_count_ - 2].Append(c);
  }
}

Fields SplitFields(std::string_view line) {
  FieldSplitter splitter;
  splitter.Add(line);
  return splitter.fields();
}

FieldText TrimNumber(FieldText field) {
  if (field.View().find('.') == std::string_view::npos) return field;
  field = util::TrimChar('R', '0', field);
  field = util::TrimChar('R', '.', field);
  return field;
}

void LineConverter::Begin() {
  head_ = {};
  fields_ = {};
}

void LineConverter::Feed(std::string_view piece) {
  if (piece.empty()) return;
  if (head_.Length() < kDateWidth) head_.Append(piece);
  if (!fields_.Done()) fields_.Add(piece);
}

bool LineConverter::IsWritten() const {
  if (head_.Empty()) return false;
  const unsigned char first = head_.At(1);
  return first > ' ' || (first == ' ' && head_.Length() > 1);
}

StkLine LineConverter::Output() const {
  const Fields& f = fields_.fields();
  return util::Join(ConvertDate(head_.View()), TrimNumber(f.collector[0]),
                    TrimNumber(f.collector[1]), TrimNumber(f.collector[2]),
                    f.collector[3]);
}

bool ConvertLine(std::string_view line, StkLine* output) {
  LineConverter converter;
  converter.Begin();
  converter.Feed(line);
  if (!converter.IsWritten()) return false;
  *output = converter.Output();
  return true;
}

}  // namespace app
