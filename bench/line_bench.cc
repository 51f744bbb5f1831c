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

// The conversion of whole lines alone, from memory into memory.
void BM_ConvertWholeLines(benchmark::State& state) {
  std::string bac = History(state);
  bac.append(64, '\0');
  // The lines the reader hands out whole.
  std::vector<std::string_view> lines;
  for (size_t at = 0, end; (end = bac.find('\r', at)) < bac.size() - 64;
       at = end + 2) {
    if (end - at < files::kWholeLineLimit)
      lines.emplace_back(bac.data() + at, end - at);
  }
  std::vector<char> out(64 * 54 + 256);
  for (auto _ : state) {
    for (size_t i = 0; i + 64 <= lines.size(); i += 64) {
      benchmark::DoNotOptimize(
          app::ConvertWholeLines(lines.data() + i, 64, out.data()));
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations() * (bac.size() - 64)));
}
BENCHMARK(BM_ConvertWholeLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
