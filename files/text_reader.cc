// SPDX-License-Identifier: MIT
#include "files/text_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "format/line_ends.h"
#include "format/line_scan.h"

namespace files {
// Hands out lines as views into one buffer that is refilled only once `pos_` has reached `end_`,
// so a refill overwrites the text given before. A read of no bytes or a Ctrl-Z sets `at_end_`,
// after which ReadLinePiece reads no more.
TextReader::TextReader(size_t buffer_size)
    : buffer_size_(std::max<size_t>(buffer_size, 1)),
      storage_(buffer_size_ + kPieceSlack),
      buffer_(storage_.data()) {}

TextReader::~TextReader() = default;

process::Status TextReader::ReadLinePiece(LinePiece* piece) {
  for (;;) {
    if (pos_ == end_) {
      if (at_end_) {
        *piece = {{}, true, true};
        return process::kOk;
      }
      size_t n = 0;
      if (const process::Status s = file_.Read(buffer_, buffer_size_, &n);
          !s.ok()) {
        return s;
      }
      pos_ = 0;
      end_ = n;
      // The slack past the data holds known values, though none that count.
      std::memset(buffer_ + end_, 0, kPieceSlack);
      if (n == 0) at_end_ = true;
      continue;
    }
    // This may use up the whole buffer, when it holds just the LF of a CR LF split between two
    // reads; the loop then reads again.
    pos_ = Offset(cr_.Settle(buffer_ + pos_, buffer_ + end_));
    if (pos_ < end_) break;
  }
  const char* const start = buffer_ + pos_;
  const char* const limit = buffer_ + end_;
  const char* const p = format::FindLineStop(start, limit);
  piece->text = std::string_view(start, static_cast<size_t>(p - start));
  // A last line "ab" without a line end comes as "ab", not complete, then as an empty piece that
  // completes it.
  if (p == limit) {
    pos_ = end_;
    piece->line_complete = false;
    piece->end_of_data = false;
  } else if (format::EndsData(*p)) {
    at_end_ = true;
    pos_ = end_;
    piece->line_complete = true;
    piece->end_of_data = true;
  } else {
    bool cr_at_end;
    pos_ = Offset(format::PastLineEnd(p, limit, &cr_at_end));
    cr_.Set(cr_at_end);
    piece->line_complete = true;
    piece->end_of_data = false;
  }
  return process::kOk;
}

std::string_view TextReader::Buffered() {
  // Settled here too, lest the caller take a split pair's LF for an empty line.
  pos_ = Offset(cr_.Settle(buffer_ + pos_, buffer_ + end_));
  return std::string_view(buffer_ + pos_, cr_.pending() ? 0 : end_ - pos_);
}

}  // namespace files
