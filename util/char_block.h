// SPDX-License-Identifier: MIT
// Sixty-four characters looked at all at once: for a character, a mask with
// bit i set where character i equals it (for several, where it equals any).
// Whole words on every processor, SSE2 where the compiler has it (it is part of
// every x86-64), and AVX2 for code that has checked at run time that the
// processor has it.
#ifndef BAC2STK_UTIL_CHAR_BLOCK_H_
#define BAC2STK_UTIL_CHAR_BLOCK_H_

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BAC2STK_AVX2_BLOCK 1
#endif

namespace util {

inline constexpr int kBlockSize = 64;

// Returns a mask of the low `count` bits.
// REQUIRES: 0 <= count <= 63.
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

  template <typename... Chars>
  uint64_t EqualAny(Chars... c) const {
    uint64_t mask = 0;
    for (int i = 0; i < kSize / 8; ++i) {
      mask |= GatherHighBits((EqualBytes(words_[i], c) | ...)) << (8 * i);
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

  // One mask from the comparisons together, not one for each.
  template <typename... Chars>
  uint64_t EqualAny(Chars... c) const {
    uint64_t mask = 0;
    for (int i = 0; i < kSize / 16; ++i) {
      const __m128i any = (_mm_cmpeq_epi8(v_[i], _mm_set1_epi8(c)) | ...);
      mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(any))}
              << (16 * i);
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

#if BAC2STK_AVX2_BLOCK
// REQUIRES: the processor has AVX2 and the bit instructions BMI1 and BMI2
// that came with it (CpuHasAvx2()). Its functions are built for AVX2
// alone, so code that uses it is too: a function marked BAC2STK_AVX2_CODE,
// which may use the bit instructions too and inlines what it calls.
#define BAC2STK_AVX2_CODE __attribute__((target("avx2,bmi,bmi2"), flatten))

class Avx2Block {
 public:
  __attribute__((target("avx2"))) explicit Avx2Block(const char* p)
      : low_(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))),
        high_(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))) {}

  __attribute__((target("avx2"))) uint64_t Equal(char c) const {
    const __m256i k = _mm256_set1_epi8(c);
    const auto low =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low_, k)));
    const auto high = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(high_, k)));
    return uint64_t{high} << 32 | low;
  }

  template <typename... Chars>
  __attribute__((target("avx2"))) uint64_t EqualAny(Chars... c) const {
    const __m256i low = (_mm256_cmpeq_epi8(low_, _mm256_set1_epi8(c)) | ...);
    const __m256i high = (_mm256_cmpeq_epi8(high_, _mm256_set1_epi8(c)) | ...);
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32 |
           static_cast<uint32_t>(_mm256_movemask_epi8(low));
  }

 private:
  __m256i low_;
  __m256i high_;
};

// Returns whether the processor has AVX2 with BMI1 and BMI2, by the
// compiler's own check, which asks the processor each time.
inline bool CompilerSeesAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}

// Returns whether the processor has AVX2 with BMI1 and BMI2: on Linux what
// the C library found at load (util/char_block_linux.cc), elsewhere the
// compiler's check (util/char_block.cc); CMake builds one of the two.
bool CpuHasAvx2();
#endif

// The ways of looking at a block, narrowest first: code that has one copy
// for each picks the widest the processor has, once.
enum class BlockWidth { kWords, kSse2, kAvx2 };

// Returns whether the processor has blocks of `width`.
inline bool CpuHas(BlockWidth width) {
  switch (width) {
    case BlockWidth::kWords:
      return true;
    case BlockWidth::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case BlockWidth::kAvx2:
#if BAC2STK_AVX2_BLOCK
      return CpuHasAvx2();
#else
      return false;
#endif
  }
  return false;
}

// Returns the widest block the processor has.
inline BlockWidth WidestBlock() {
  if (CpuHas(BlockWidth::kAvx2)) return BlockWidth::kAvx2;
  if (CpuHas(BlockWidth::kSse2)) return BlockWidth::kSse2;
  return BlockWidth::kWords;
}

}  // namespace util

#endif  // BAC2STK_UTIL_CHAR_BLOCK_H_
