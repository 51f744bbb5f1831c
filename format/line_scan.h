// SPDX-License-Identifier: MIT
// Where lines stop, found a block at a time: one comparison per stop of
// kLineStops and character, so that every other character, NUL among them,
// costs what any other costs.
#ifndef BAC2STK_FORMAT_LINE_SCAN_H_
#define BAC2STK_FORMAT_LINE_SCAN_H_

#include <cstdint>
#include <utility>

#include "format/line_format.h"
#include "util/char_block.h"

namespace format {

// Returns a mask with bit i set where character i of `block` is a line stop.
// The filter is made from the list itself, so no stop can be missing from it.
template <typename Block, size_t... kStop>
inline uint64_t StopsOf(const Block& block, std::index_sequence<kStop...>) {
  static_assert(sizeof...(kStop) == kLineStopCount);
  return block.EqualAny(kLineStops[kStop]...);
}

template <typename Block>
inline uint64_t StopMask(const Block& block) {
  return StopsOf(block, std::make_index_sequence<kLineStopCount>());
}

// Returns the first stop in [p, limit), or limit.
// REQUIRES: 63 characters past `limit` may be read.
template <typename Block = util::CharBlock<util::kBlockSize>>
inline const char* FindLineStop(const char* p, const char* limit) {
  for (; p < limit; p += util::kBlockSize) {
    const uint64_t stops = StopMask(Block(p));
    if (stops != 0) {
      const char* const stop = p + __builtin_ctzll(stops);
      return stop < limit ? stop : limit;
    }
  }
  return limit;
}

}  // namespace format

#endif  // BAC2STK_FORMAT_LINE_SCAN_H_
