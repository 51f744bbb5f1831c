// SPDX-License-Identifier: MIT
// The line-end rule for data that comes in buffers: a CR, an LF or a CR LF
// ends a line (an LF right after a CR belongs to it), and the data stops at
// the first Ctrl-Z. A buffer may be cut after any line end; a CR that ends a
// buffer leaves undecided whether the LF that may open the next is its own,
// and carries that into the next buffer.
#ifndef BAC2STK_FORMAT_LINE_ENDS_H_
#define BAC2STK_FORMAT_LINE_ENDS_H_

#include <cstring>

#include "format/line_format.h"

namespace format {

// Returns whether the line stop `stop` ends the data.
inline bool EndsData(char stop) { return stop == kDataEnd; }

// Returns one past the line end at `stop`, an LF right after a CR taken
// with it; sets `*cr_at_end` where the CR is the last of the buffer, which
// ends at `end`.
// REQUIRES: stop < end, *stop a line stop.
inline const char* PastLineEnd(const char* stop, const char* end,
                               bool* cr_at_end) {
  const char* next = stop + 1;
  *cr_at_end = false;
  if (*stop == kCr) {
    if (next == end) {
      *cr_at_end = true;
    } else if (*next == kLf) {
      ++next;
    }
  }
  return next;
}

// Returns the last place [begin, end) may be cut, after its last CR or LF,
// or begin where it has none; sets `*cr_at_end` where that is a CR that
// ends the buffer. Ctrl-Z is no cut: see HoldsDataEnd.
inline const char* LastLineCut(const char* begin, const char* end,
                               bool* cr_at_end) {
  *cr_at_end = false;
  for (const char* p = end; p > begin; --p) {
    if (p[-1] == kCr || p[-1] == kLf) {
      *cr_at_end = p == end && p[-1] == kCr;
      return p;
    }
  }
  return begin;
}

// Returns whether [begin, end) holds the Ctrl-Z that ends the data.
inline bool HoldsDataEnd(const char* begin, const char* end) {
  return begin < end &&
         std::memchr(begin, kDataEnd, static_cast<size_t>(end - begin)) !=
             nullptr;
}

// What a CR at the end of one buffer carries into the next.
class CrCarry {
 public:
  void Set(bool cr_at_end) { pending_ = cr_at_end; }
  bool pending() const { return pending_; }
  // Returns `begin`, past the LF that opens [begin, end) where the CR
  // before claims it; the carry is settled once the buffer holds a
  // character.
  const char* Settle(const char* begin, const char* end) {
    if (pending_ && begin < end) {
      pending_ = false;
      if (*begin == kLf) ++begin;
    }
    return begin;
  }

 private:
  bool pending_ = false;
};

}  // namespace format

#endif  // BAC2STK_FORMAT_LINE_ENDS_H_
