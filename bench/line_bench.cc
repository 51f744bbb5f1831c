// The per-line conversion and the line loop, to catch regressions in the hot
// path.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "app/convert_history.h"
#include "app/line_conversion.h"
#include "platform/text_reader.h"
#include "platform/text_writer.h"

namespace {

constexpr const char* kLines[] = {
    R"("12/31/99",1234,100.00,10.50,0.000,1500,24.500)",
    R"("01/02/95",7,12.345,12.000,11.250,88000,12.100)",
    R"("01/02/95",1,2.5)",
};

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

void BM_ConvertLines(benchmark::State& state) {
  std::string bac;
  while (bac.size() < (8 << 20)) bac += std::string(kLines[0]) + "\r\n";
  const int in = memfd_create("bac", 0);
  if (write(in, bac.data(), bac.size()) != ssize_t(bac.size())) return;
  for (auto _ : state) {
    lseek(in, 0, SEEK_SET);
    const int out = memfd_create("stk", 0);
    platform::TextReader reader;
    platform::TextWriter writer;
    reader.Attach(dup(in));
    writer.Attach(out);
    app::ConvertLines(reader, writer);
    reader.Close();
    writer.Close();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bac.size()));
}
BENCHMARK(BM_ConvertLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
