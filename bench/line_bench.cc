// SPDX-License-Identifier: MIT
// The per-line conversion and the line loop, to catch regressions in the hot
// path.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/convert_history.h"
#include "app/line_conversion.h"
#include "bench/history.h"
#include "files/text_reader.h"
#include "files/text_writer.h"

namespace {

constexpr const char* kLines[] = {
    R"("12/31/99",1234,100.00,10.50,0.000,1500,24.500)",
    R"("01/02/95",7,12.345,12.000,11.250,88000,12.100)",
    R"("01/02/95",1,2.5)",
};

// 8 MiB of history (argument 0: every line of the expected layout; 1: one
// line in fifty of another).
std::string History(const benchmark::State& state) {
  bench::HistoryMaker maker(1, state.range(0) == 1);
  std::string bac;
  while (bac.size() < (8 << 20)) maker.AppendLine(&bac);
  return bac;
}

// A memory file holding `bytes`, and an empty one for the output.
struct MemoryFiles {
  explicit MemoryFiles(const std::string& bytes)
      : in(memfd_create("bac", 0)), out(memfd_create("stk", 0)) {
    ok = write(in, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  }
  ~MemoryFiles() {
    close(in);
    close(out);
  }
  // Both files from their start again.
  void Rewind() const {
    lseek(in, 0, SEEK_SET);
    lseek(out, 0, SEEK_SET);
  }
  int in;
  int out;
  bool ok;
};

// The general path, one whole line at a time.
void BM_ConvertLine(benchmark::State& state) {
  const std::string_view line = kLines[state.range(0)];
  for (auto _ : state) {
    app::StkLine out;
    benchmark::DoNotOptimize(app::ConvertLine(line, &out));
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * line.size()));
}
BENCHMARK(BM_ConvertLine)->DenseRange(0, 2);

// The line loop over 8 MiB of history, from a memory file into another one
// (written over, so that the kernel copies but allocates nothing). Argument
// 0: every line of the expected layout; 1: one line in fifty of another.
void BM_ConvertLines(benchmark::State& state) {
  const std::string bac = History(state);
  const MemoryFiles files(bac);
  if (!files.ok) return;
  for (auto _ : state) {
    files.Rewind();
    files::TextReader reader;
    files::TextWriter writer;
    reader.Attach(dup(files.in));
    writer.Attach(dup(files.out));
    app::ConvertLines(reader, writer);
    if (!reader.Close().ok() || !writer.Close().ok()) {
      state.SkipWithError("close");
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bac.size()));
}
BENCHMARK(BM_ConvertLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The fast path alone, from memory into memory, with each width of block
// the processor has (argument 0: whole words, 1: SSE2, 2: AVX2), on the
// mixed history.
void BM_ConvertChunk(benchmark::State& state) {
  const auto width = static_cast<util::BlockWidth>(state.range(0));
  if (!util::CpuHas(width)) {
    state.SkipWithError("not on this processor");
    return;
  }
  bench::HistoryMaker maker(1, true);
  std::string bac;
  while (bac.size() < (8 << 20)) maker.AppendLine(&bac);
  bac.append(util::kBlockSize, '\0');
  const char* const end = bac.data() + bac.size() - util::kBlockSize;
  // Output a buffer at a time, as the loop writes it.
  std::vector<char> out(files::kWriteBufferSize + files::kWriteSlack);
  char* const limit = out.data() + files::kWriteBufferSize;
  for (auto _ : state) {
    for (const char* p = bac.data(); p < end;) {
      const app::ChunkResult done =
          app::ConvertChunkWith(width, p, end, true, out.data(), limit);
      benchmark::DoNotOptimize(done.out);
      p = done.in;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * (bac.size() - 64)));
}
BENCHMARK(BM_ConvertChunk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// What the loop costs with no conversion: the same reads, and writes of the
// same size.
void BM_ReadAndWriteOnly(benchmark::State& state) {
  const std::string bac = History(state);
  const MemoryFiles files(bac);
  if (!files.ok) return;
  static char buffer[files::kReadBufferSize];
  for (auto _ : state) {
    files.Rewind();
    for (ssize_t n; (n = read(files.in, buffer, sizeof buffer)) > 0;) {
      benchmark::DoNotOptimize(write(files.out, buffer, size_t(n) * 78 / 100));
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bac.size()));
}
BENCHMARK(BM_ReadAndWriteOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
