// SPDX-License-Identifier: MIT
// Sixty-four characters looked at all at once: for a character, a mask with
// bit i set where character i equals it, or where it is at most that
// character. SSE2 where the compiler has it (it is
// part of every x86-64), whole words everywhere else.
#ifndef BAC2STK_UTIL_CHAR_BLOCK_H_
#define BAC2STK_UTIL_CHAR_BLOCK_H_

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace util {

inline constexpr int kBlockSize = 64;

// The first `count` bits, for a count of 0 to 63.
inline uint64_t LowBits(int count) { return (uint64_t{1} << count) - 1; }

// `kSize` characters (16 or 64), eight at a time, with no vector unit.
template <int kSize>
class WordBlock {
 public:
  explicit WordBlock(const char* p) { std::memcpy(words_, p, kSize); }

  uint64_t Equal(char c) const {
    uint64_t mask = 0;
    for (int i = 0; i < kSize / 8; ++i) {
      mask |= GatherHighBits(EqualBytes(words_[i], c)) << (8 * i);
    }
    return mask;
  }

  // For a `c` below 0x80, as unsigned characters.
  uint64_t AtMost(char c) const {
    uint64_t mask = 0;
    for (int i = 0; i < kSize / 8; ++i) {
      mask |= GatherHighBits(AtMostBytes(words_[i], c)) << (8 * i);
    }
    return mask;
  }

 private:
  static constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  // 0x80 in each byte of `word` that equals `c`, 0 in every other; exact, as
  // no carry crosses from one byte to the next.
  static uint64_t EqualBytes(uint64_t word, char c) {
    const uint64_t x =
        word ^ (0x0101010101010101u * static_cast<unsigned char>(c));
    const uint64_t nonzero = ((x & kLow7) + kLow7) | x;
    return ~nonzero & ~kLow7;
  }
  // 0x80 in each byte of `word` that is at most `c`: adding 0x7F - c to its
  // low seven bits carries into the high bit exactly when they exceed c, and
  // no carry crosses a byte.
  static uint64_t AtMostBytes(uint64_t word, char c) {
    const uint64_t above =
        ((word & kLow7) + 0x0101010101010101u * (0x7F - c)) | word;
    return ~above & ~kLow7;
  }
  // The high bit of each byte, byte k of the text to bit k.
  static uint64_t GatherHighBits(uint64_t bytes) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    bytes = __builtin_bswap64(bytes);
#endif
    return ((bytes >> 7) * 0x0102040810204080u) >> 56;
  }

  uint64_t words_[kSize / 8];
};

#if defined(__SSE2__)
template <int kSize>
class VectorBlock {
 public:
  explicit VectorBlock(const char* p) {
    for (int i = 0; i < kSize / 16; ++i) {
      v_[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    }
  }

  uint64_t Equal(char c) const {
    const __m128i k = _mm_set1_epi8(c);
    uint64_t mask = 0;
    for (int i = 0; i < kSize / 16; ++i) {
      const auto bits =
          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v_[i], k)));
      mask |= uint64_t{bits} << (16 * i);
    }
    return mask;
  }

  uint64_t AtMost(char c) const {
    const __m128i k = _mm_set1_epi8(c);
    uint64_t mask = 0;
    for (int i = 0; i < kSize / 16; ++i) {
      const __m128i at_most = _mm_cmpeq_epi8(_mm_min_epu8(v_[i], k), v_[i]);
      const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(at_most));
      mask |= uint64_t{bits} << (16 * i);
    }
    return mask;
  }

 private:
  __m128i v_[kSize / 16];
};
template <int kSize>
using CharBlock = VectorBlock<kSize>;
#else
template <int kSize>
using CharBlock = WordBlock<kSize>;
#endif

}  // namespace util

#endif  // BAC2STK_UTIL_CHAR_BLOCK_H_
