// SPDX-License-Identifier: MIT
#include "util/char_block.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace util {
namespace {

// Every way of finding a character, vectors and whole words, against a plain
// loop, on bytes of every value.
TEST(CharBlockTest, EveryWayFindsExactlyTheCharacter) {
  std::mt19937 rng(7);
  char text[kBlockSize];
  for (int round = 0; round < 2000; ++round) {
    for (char& c : text) c = static_cast<char>(rng() % 4 == 0 ? ',' : rng());
    for (char c : {',', '0', '.', '\x80', '\xFF', '\0'}) {
      uint64_t expected = 0;
      for (int i = 0; i < kBlockSize; ++i) {
        if (text[i] == c) expected |= uint64_t{1} << i;
      }
      ASSERT_EQ(CharBlock<64>(text).Equal(c), expected);
      ASSERT_EQ(WordBlock<64>(text).Equal(c), expected);
      ASSERT_EQ(CharBlock<16>(text).Equal(c), expected & 0xFFFF);
      ASSERT_EQ(WordBlock<16>(text).Equal(c), expected & 0xFFFF);
#if BAC2STK_AVX2_BLOCK
      if (CpuHasAvx2()) {
        ASSERT_EQ(Avx2Block(text).Equal(c), expected);
      }
#endif
    }
    // Several characters at once give the masks of each together.
    const uint64_t any = CharBlock<64>(text).Equal(',') |
                         CharBlock<64>(text).Equal('\0') |
                         CharBlock<64>(text).Equal('\xFF');
    ASSERT_EQ(CharBlock<64>(text).EqualAny(',', '\0', '\xFF'), any);
    ASSERT_EQ(WordBlock<64>(text).EqualAny(',', '\0', '\xFF'), any);
    ASSERT_EQ(WordBlock<16>(text).EqualAny(',', '\0', '\xFF'), any & 0xFFFF);
#if BAC2STK_AVX2_BLOCK
    if (CpuHasAvx2()) {
      ASSERT_EQ(Avx2Block(text).EqualAny(',', '\0', '\xFF'), any);
    }
#endif
  }
}

// Where the tests run on an emulated processor, the caller says which width
// it has; the widest that the loop takes must be that one.
TEST(CharBlockTest, TheWidestBlockIsTheProcessors) {
  const char* expected = std::getenv("BAC2STK_WIDEST_BLOCK");
  if (expected == nullptr) GTEST_SKIP() << "no emulated processor";
  const char* const names[] = {"words", "sse2", "avx2"};
  EXPECT_STREQ(names[static_cast<int>(WidestBlock())], expected);
}

}  // namespace
}  // namespace util
