// SPDX-License-Identifier: MIT
// The threaded line loop against the one-thread loop, byte for byte, on
// histories whose chunk boundaries fall on every kind of line end, with a
// Ctrl-Z in every place of a chunk and lines longer than a chunk.
#include "app/parallel_conversion.h"

#include <gtest/gtest.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <random>
#include <string>
#include <vector>

#include "app/convert_history.h"
#include "tests/support/memory_file.h"

namespace app {
namespace {

using testing_support::MemoryFile;
using testing_support::ReadBack;

// The .STK bytes for `bac`: on one thread with workers 0, else on that
// many beside it in chunks of `chunk_size`.
std::string Convert(const std::string& bac, int workers, size_t chunk_size) {
  const int out = testing_support::MemoryFile("");
  files::TextReader reader;
  files::TextWriter writer;
  reader.Attach(MemoryFile(bac));
  writer.Attach(testing_support::Duplicate(out));
  if (workers == 0) {
    ConvertLines(reader, writer);
  } else {
    EXPECT_TRUE(ConvertLinesInParallel(reader, writer, workers, chunk_size));
  }
  EXPECT_TRUE(reader.Close().ok());
  EXPECT_TRUE(writer.Close().ok());
  return ReadBack(out);
}

void ExpectSameAsOneThread(const std::string& bac, size_t chunk_size,
                           const std::string& what) {
  const std::string expected = Convert(bac, 0, 0);
  for (int workers : {1, 3}) {
    ASSERT_EQ(Convert(bac, workers, chunk_size), expected)
        << what << ", chunks of " << chunk_size << ", " << workers
        << " workers: " << testing::PrintToString(bac.substr(0, 300));
  }
}

constexpr char kLine[] = "\"01/02/95\",1234,12.500,12.000,0.000,5600";

// Lines of the expected layout with ends of each kind, padded so that the
// line end of interest falls `shift` characters from a chunk boundary.
TEST(ParallelConversionTest, ChunkBoundariesOnEveryKindOfLineEnd) {
  constexpr size_t kChunk = 512;
  for (const char* end : {"\r\n", "\r", "\n", "\r\r\n", "\n\r", "\r\n\r\n"}) {
    for (int shift = -3; shift <= 3; ++shift) {
      for (size_t boundary : {kChunk, 2 * kChunk, 5 * kChunk}) {
        std::string bac;
        while (bac.size() + 200 < boundary) bac += std::string(kLine) + "\r\n";
        // One line whose end starts `shift` away from the boundary.
        const size_t at = size_t(long(boundary) + shift);
        bac += std::string(kLine).substr(0, 10) + ",1,";
        while (bac.size() < at) bac += '7';
        bac += end;
        for (int i = 0; i < 20; ++i) bac += std::string(kLine) + end;
        ExpectSameAsOneThread(
            bac, kChunk,
            testing::PrintToString(end) + " at " + std::to_string(shift));
      }
    }
  }
}

// A Ctrl-Z at every place near a chunk's start, middle and end, in the
// first chunk and in later ones; and a file that ends there instead.
TEST(ParallelConversionTest, ACtrlZInEachPlaceOfAChunk) {
  constexpr size_t kChunk = 300;
  std::string lines;
  for (int i = 0; lines.size() < 8 * kChunk; ++i) {
    lines += std::string(kLine) + (i % 3 == 0 ? "\r" : "\r\n");
  }
  for (size_t chunk = 0; chunk < 4; ++chunk) {
    for (long offset : {-2L, -1L, 0L, 1L, 2L, long(kChunk / 2)}) {
      const long at = long(chunk * kChunk) + offset;
      if (at < 0) continue;
      std::string bac = lines;
      bac.insert(size_t(at), 1, '\x1A');
      ExpectSameAsOneThread(bac, kChunk, "Ctrl-Z at " + std::to_string(at));
      ExpectSameAsOneThread(lines.substr(0, size_t(at)), kChunk,
                            "end at " + std::to_string(at));
    }
  }
}

// Lines longer than a chunk: with their fields, ending with each kind of
// line end at a chunk's end or anywhere, a Ctrl-Z or the file's end in them.
TEST(ParallelConversionTest, LinesLongerThanAChunk) {
  constexpr size_t kChunk = 256;
  const std::string fields = ",1,2.50,3.0,4,5,6";
  struct Case {
    std::string long_line;
    const char* end;
  } cases[] = {
      {std::string(kLine) + std::string(3 * kChunk, 'x') + fields, "\r\n"},
      {std::string(3 * kChunk, 'x') + fields, "\r"},
      {"\"01/02/95\"" + fields + std::string(5 * kChunk, ','), "\n"},
      {"\"01/02/95\",1" + std::string(2 * kChunk, '0') + ",2.50", "\r\n"},
      {std::string(kLine) + std::string(3 * kChunk, 'y') + "\x1A" + "more",
       "\r\n"},
      {" " + std::string(2 * kChunk, ' '), "\r\n"},
      {std::string(2 * kChunk, '\0'), "\r"},
  };
  for (const Case& c : cases) {
    for (size_t before = 0; before < 2 * kChunk; before += 37) {
      std::string bac(before, 'a');
      bac += '\n';
      bac.append(c.long_line).append(c.end).append(kLine).append(c.end);
      ExpectSameAsOneThread(bac, kChunk, "after " + std::to_string(before));
      // The file ends in the long line.
      ExpectSameAsOneThread(bac.substr(0, before + 1 + c.long_line.size()),
                            kChunk, "ending in it");
    }
  }
}

// Random histories of everything that matters, in chunks of many sizes.
TEST(ParallelConversionTest, RandomHistories) {
  std::mt19937 rng(17);
  static const char kChars[] = "\",,..0/9 1a\t\r\n\r\n\r\n\0\x1A";
  const std::string alphabet(kChars, sizeof kChars - 1);
  for (int round = 0; round < 300; ++round) {
    std::string bac;
    const size_t length = rng() % 20000;
    while (bac.size() < length) {
      switch (rng() % 8) {
        case 0:
          bac += alphabet[rng() % (alphabet.size() - (round % 4 ? 1 : 0))];
          break;
        case 1:
          bac += std::string(rng() % 2000, 'z');
          break;
        default:
          bac += std::string(kLine) + (rng() % 2 ? "\r\n" : "\r");
      }
    }
    for (size_t chunk : {141u, 500u, 4096u}) {
      ExpectSameAsOneThread(bac, chunk, "round " + std::to_string(round));
    }
  }
}

// Lines whose .STK form is longer than they are: the output catches up
// with the input it is written over, and the rest is converted after.
TEST(ParallelConversionTest, LinesThatGrow) {
  std::string bac;
  for (int i = 0; i < 5000; ++i) bac += i % 2 ? "9\r" : "\"1\",1,2,3,4\n";
  ExpectSameAsOneThread(bac, 1000, "short lines");
  ExpectSameAsOneThread(bac, kChunkSize, "short lines");
}

// On two processors the threads outnumber them: the main thread converts
// the chunks no worker came for yet, and the workers take turns with it.
// The bytes are still those of one thread, for histories of the shapes
// above, with the real chunk size too.
TEST(ParallelConversionTest, OnTwoProcessorsTheSameAsOneThread) {
#if defined(__linux__)
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  if (CPU_COUNT(&saved) < 2) GTEST_SKIP() << "fewer than two processors";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
  std::mt19937 rng(33);
  for (int round = 0; round < 40; ++round) {
    std::string bac;
    const size_t length = 1000 + rng() % 400000;
    while (bac.size() < length) {
      switch (rng() % 16) {
        case 0:
          bac += std::string(rng() % 9000, '7');  // longer than a small chunk
          break;
        case 1:
          bac += "\r\r\n";
          break;
        default:
          bac += std::string(kLine) + (rng() % 3 ? "\r\n" : "\n");
      }
    }
    if (round % 5 == 4) bac.insert(rng() % bac.size(), 1, '\x1A');
    for (size_t chunk : {size_t{4096}, size_t{65536}, kChunkSize}) {
      ExpectSameAsOneThread(bac, chunk, "round " + std::to_string(round));
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
#else
  GTEST_SKIP() << "no affinity here";
#endif
}

}  // namespace
}  // namespace app
