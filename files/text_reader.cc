// SPDX-License-Identifier: MIT
#include "files/text_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util/char_block.h"

namespace files {
namespace {

constexpr char kCtrlZ = 0x1A;

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// Bit i set where character i of the 64 at p is Ctrl-Z or below: every CR, LF
// and Ctrl-Z, and any other control character there, which the caller sorts
// out. One comparison per character finds all three.
uint64_t StopCandidates(const char* p) {
  return util::CharBlock<64>(p).AtMost(kCtrlZ);
}

// The first CR, LF or Ctrl-Z in [p, limit). Reads up to 63 characters past
// limit.
const char* FindLineStop(const char* p, const char* limit) {
  for (; p < limit; p += 64) {
    for (uint64_t c = StopCandidates(p); c != 0; c &= c - 1) {
      const char* const q = p + __builtin_ctzll(c);
      if (q >= limit) return limit;
      if (IsLineStop(*q)) return q;
    }
  }
  return limit;
}

}  // namespace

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
    if (skip_lf_) {
      skip_lf_ = false;
      if (buffer_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    break;
  }
  const char* const start = buffer_ + pos_;
  const char* const limit = buffer_ + end_;
  const char* const p = FindLineStop(start, limit);
  piece->text = std::string_view(start, static_cast<size_t>(p - start));
  if (p == limit) {
    pos_ = end_;
    piece->line_complete = false;
    piece->end_of_data = false;
  } else if (*p == kCtrlZ) {
    at_end_ = true;
    pos_ = end_;
    piece->line_complete = true;
    piece->end_of_data = true;
  } else {
    skip_lf_ = *p == '\r';
    pos_ = static_cast<size_t>(p + 1 - buffer_);
    piece->line_complete = true;
    piece->end_of_data = false;
  }
  return process::kOk;
}

size_t TextReader::TakeWholeLines(std::string_view* lines, size_t max) {
  if (pos_ == end_) return 0;
  if (skip_lf_) {
    skip_lf_ = false;
    if (buffer_[pos_] == '\n') ++pos_;
  }
  const char* const end = buffer_ + end_;
  const char* p = buffer_ + pos_;
  // The stops of one 64-character block of the buffer at a time, each block
  // looked at once however many lines it holds; those before p are cleared.
  const char* block = buffer_ + (pos_ & ~size_t{63});
  uint64_t stops = StopCandidates(block) & (~uint64_t{0} << (p - block));
  size_t count = 0;
  while (count < max) {
    if (stops == 0) {
      block += 64;
      if (block >= end || block >= p + kWholeLineLimit) break;
      stops = StopCandidates(block);
      // The LF of a CR LF may open the block while its line began before.
      if (p > block) stops &= ~uint64_t{0} << (p - block);
      continue;
    }
    const char* const stop = block + __builtin_ctzll(stops);
    stops &= stops - 1;
    if (stop >= end || stop >= p + kWholeLineLimit) break;
    if (!IsLineStop(*stop)) continue;
    if (*stop == kCtrlZ) break;
    const char* next = stop + 1;
    if (*stop == '\r') {
      // Whether an LF belongs to this line is known only after the next read.
      if (next == end) break;
      if (*next == '\n') ++next;
    }
    lines[count++] = std::string_view(p, static_cast<size_t>(stop - p));
    p = next;
    const auto cleared = static_cast<size_t>(p - block);
    stops = cleared < 64 ? stops & (~uint64_t{0} << cleared) : 0;
  }
  pos_ = static_cast<size_t>(p - buffer_);
  return count;
}

}  // namespace files
