#include "app/line_conversion.h"

#include "util/text_ops.h"

namespace app {
namespace {

bool HasPoint(std::string_view field) {
  for (char c : field) {
    if (c == '.') return true;
  }
  return false;
}

}  // namespace

DateText ConvertDate(std::string_view line) {
  const util::ShortText<kDateWidth> date = util::TrimChar(
      'B', '"', util::ShortText<kDateWidth>(line.substr(0, kDateWidth)));
  const util::ShortText<2> year_digits = util::RightChars(2, date);
  // Characters 1-2 and 4-5 of the date, or what of them is there.
  auto append_piece = [&date](DateText& to, int from) {
    for (int i = from; i < from + 2 && i <= date.Length(); ++i) {
      to.Append(static_cast<char>(date.At(i)));
    }
  };
  DateText result;
  result.Append('"');
  result.Append(year_digits > "90" ? "19" : "20");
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
  while (!Done() && !piece.empty()) {
    if (piece.front() == ',' && ++comma_count_ > 5) return;
    // Up to the next comma the characters go to one collector, or nowhere.
    size_t run = piece.find(',', 1);
    if (run == std::string_view::npos) run = piece.size();
    if (comma_count_ >= 2) {
      fields_.collector[comma_count_ - 2].Append(piece.substr(0, run));
    }
    piece.remove_prefix(run);
  }
}

Fields SplitFields(std::string_view line) {
  FieldSplitter splitter;
  splitter.Add(line);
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
  StkLine line = ConvertDate(head_.View());
  line.Append(TrimNumber(f.collector[0]));
  line.Append(TrimNumber(f.collector[1]));
  line.Append(TrimNumber(f.collector[2]));
  line.Append(f.collector[3]);
  return line;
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
