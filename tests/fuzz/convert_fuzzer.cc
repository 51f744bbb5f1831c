// SPDX-License-Identifier: MIT
// Arbitrary bytes as a .BAC file: the conversion never crashes, reads the
// same whatever the size of its reads or of the chunks its workers take, and
// writes what a plain reading of the line rules gives.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/convert_history.h"
#include "app/parallel_conversion.h"
#include "files/text_reader.h"
#include "files/text_writer.h"
#include "format/line_format.h"
#include "tests/support/memory_file.h"

namespace {

using testing_support::MemoryFile;
using testing_support::ReadBack;

// On one thread with reads of `read_size`; with `chunk_size`, on a worker
// thread in chunks of that size instead.
std::string Convert(std::string_view bytes, size_t read_size,
                    size_t chunk_size = 0) {
  const int out = memfd_create("stk", MFD_CLOEXEC);
  files::TextReader bac(read_size);
  files::TextWriter stk(64 + read_size);
  bac.Attach(MemoryFile(bytes));
  stk.Attach(dup(out));
  if (chunk_size == 0 ||
      !app::ConvertLinesInParallel(bac, stk, 1, chunk_size)) {
    app::ConvertLines(bac, stk);
  }
  if (!bac.Close().ok() || !stk.Close().ok()) abort();
  return ReadBack(out);
}

// The rules read plainly, one whole line at a time.
std::string Field(const std::string& line, int n) {  // n-th comma onwards
  size_t at = std::string::npos;
  for (int i = 0, from = 0; i < n; ++i, from = int(at) + 1) {
    at = line.find(',', size_t(from));
    if (at == std::string::npos) return "";
  }
  const size_t next = line.find(',', at + 1);
  return line.substr(at,
                     std::min(next == std::string::npos ? line.size() : next,
                              at + format::kFieldWidth) -
                         at);
}

std::string Trimmed(std::string f) {
  if (f.find('.') == std::string::npos) return f;
  while (!f.empty() && f.back() == '0') f.pop_back();
  while (!f.empty() && f.back() == '.') f.pop_back();
  return f;
}

std::string Reference(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::string out;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string line(bytes.substr(at, end - at));
    at = end + 1;
    if (end < bytes.size() && bytes[end] == '\r' && at < bytes.size() &&
        bytes[at] == '\n') {
      ++at;
    }
    if (line.empty() || (unsigned char)line[0] < ' ' || line == " ") continue;
    std::string date = line.substr(0, format::kDateWidth);
    size_t first = date.find_first_not_of('"');
    date = first == std::string::npos ? "" : date.substr(first);
    while (!date.empty() && date.back() == '"') date.pop_back();
    const std::string yy =
        date.size() <= 2 ? date : date.substr(date.size() - 2);
    const std::string year = (yy > format::kCenturyPivot ? "19" : "20") + yy;
    auto piece = [&](size_t from) {
      return from >= date.size() ? "" : date.substr(from, 2);
    };
    out += "\"" + year + "-" + piece(0) + "-" + piece(3) + "\"";
    for (int field = format::kFirstKeptField; field <= format::kLastKeptField;
         ++field) {
      const int kept = field - format::kFirstKeptField;
      const std::string f = Field(line, field - 1);
      out += kept < format::kTrimmedFields ? Trimmed(f) : f;
    }
    out += format::kStkLineEnd;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string whole = Convert(bytes, files::kReadBufferSize);
  const size_t read_size = size == 0 ? 1 : 1 + data[0] % 23;
  if (Convert(bytes, read_size) != whole) abort();
  // Reads that hold several lines, and lines across their ends.
  if (Convert(bytes, 64 + read_size * 7) != whole) abort();
  // In chunks, lines longer than a chunk among them.
  if (Convert(bytes, files::kReadBufferSize, 150 + read_size * 11) != whole) {
    abort();
  }
  if (whole != Reference(bytes)) abort();
  size_t line_start = 0;
  for (size_t end;
       (end = whole.find(format::kStkLineEnd, line_start)) != std::string::npos;
       line_start = end + 2) {
    if (end - line_start > format::kStkLineWidth || whole[line_start] != '"') {
      abort();
    }
  }
  if (line_start != whole.size()) abort();
  return 0;
}
