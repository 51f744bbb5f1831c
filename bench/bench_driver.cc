// SPDX-License-Identifier: MIT
// Times bac2stk side by side with the floor (cat, then sync) and with the same
// conversion in awk, on one large synthetic history; and bac2stk's start-up
// against /bin/true.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/history.h"
#include "format/line_format.h"

namespace {

struct Command {
  std::vector<std::string> argv;
  std::string stdout_path = "/dev/null";
  // Made ready for the next one (a folder emptied), not timed.
  bool untimed = false;
};

struct Measure {
  double seconds = 0;
  long max_rss_kib = 0;
};

// Runs the commands one after the other, each in a session of its own (so
// bac2stk draws on no terminal); the time of them all, and the largest peak.
Measure RunAll(const std::vector<Command>& commands) {
  Measure m;
  for (const Command& c : commands) {
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::vector<char*> argv;
    for (const std::string& a : c.argv)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      const int out =
          open(c.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(out, 1);
      dup2(null, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    rusage usage;
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s failed (status %d)\n", c.argv[0].c_str(),
                   status);
      std::exit(1);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (c.untimed) continue;
    m.max_rss_kib = std::max(m.max_rss_kib, usage.ru_maxrss);
    m.seconds += double(end.tv_sec - start.tv_sec) +
                 double(end.tv_nsec - start.tv_nsec) / 1e9;
  }
  return m;
}

// The median time over `runs` after one run to warm the caches, and the
// largest peak seen.
Measure Median(const std::vector<Command>& commands, int runs) {
  RunAll(commands);
  std::vector<double> times;
  Measure result;
  for (int i = 0; i < runs; ++i) {
    const Measure m = RunAll(commands);
    times.push_back(m.seconds);
    result.max_rss_kib = std::max(result.max_rss_kib, m.max_rss_kib);
  }
  std::sort(times.begin(), times.end());
  result.seconds = times[times.size() / 2];
  return result;
}

// The rows side by side, one run of each in turn, so that a change in the
// machine's load touches them all alike; the order turns with each round, so
// that no row always follows the same one. Each row's times, sorted, and its
// largest peak. With `sync_first`, each run starts with nothing dirty left by
// the one before, so that no run waits on another's writeback. `rounds`, if
// given, gets each row's times in the order of the rounds.
std::vector<std::vector<double>> Alternate(
    const std::vector<std::vector<Command>>& rows, int runs, bool sync_first,
    std::vector<Measure>* measures,
    std::vector<std::vector<double>>* rounds = nullptr) {
  std::vector<std::vector<double>> times(rows.size());
  measures->assign(rows.size(), Measure{});
  for (const auto& row : rows) RunAll(row);
  for (int i = 0; i < runs; ++i) {
    for (size_t j = 0; j < rows.size(); ++j) {
      const size_t r = (size_t(i) + j) % rows.size();
      if (sync_first) sync();
      const Measure m = RunAll(rows[r]);
      times[r].push_back(m.seconds);
      (*measures)[r].max_rss_kib =
          std::max((*measures)[r].max_rss_kib, m.max_rss_kib);
    }
  }
  if (rounds != nullptr) *rounds = times;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::sort(times[r].begin(), times[r].end());
    (*measures)[r].seconds = times[r][times[r].size() / 2];
  }
  return times;
}

// The median of row a's time over row b's, round by round: what the
// machine's drift from one round to the next does not move.
double PairedRatio(const std::vector<std::vector<double>>& rounds, size_t a,
                   size_t b) {
  std::vector<double> ratios;
  for (size_t i = 0; i < rounds[a].size(); ++i) {
    ratios.push_back(rounds[a][i] / rounds[b][i]);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

// The processors this process may run on, as nproc counts them (taskset, a
// cpuset): the parallelism of both ways of converting a folder.
long UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return sysconf(_SC_NPROCESSORS_ONLN);
}

// The same command bound to the processors `cpus` (taskset's list).
Command Bound(const char* cpus, Command c) {
  c.argv.insert(c.argv.begin(), {"taskset", "-c", cpus});
  return c;
}

// A folder emptied (made where missing) before the next command.
Command Emptied(const std::string& folder) {
  return {
      {"sh", "-c", "rm -rf \"$0\" && mkdir \"$0\"", folder}, "/dev/null", true};
}

// Quote lines of the expected layout, with one line in about fifty of another
// layout.
void Generate(const std::string& path, long lines, unsigned seed) {
  bench::HistoryMaker maker(seed, true);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::string chunk;
  for (long i = 0; i < lines; ++i) {
    maker.AppendLine(&chunk);
    if (chunk.size() > (1 << 20)) {
      std::fwrite(chunk.data(), 1, chunk.size(), f);
      chunk.clear();
    }
  }
  std::fwrite(chunk.data(), 1, chunk.size(), f);
  std::fclose(f);
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::istreambuf_iterator<char> ia(fa), ib(fb), end;
  return std::equal(ia, end, ib, end);
}

long Arg(int argc, char** argv, const char* name, long fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::atol(argv[i + 1]);
  }
  return fallback;
}

std::string ArgText(int argc, char** argv, const char* name,
                    std::string fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

// A row of a table: the median, its throughput, the range of the runs and
// the peak memory when there is one.
void Row(const char* name, const std::vector<double>& sorted, double megabytes,
         long max_rss_kib = -1) {
  const double median = sorted[sorted.size() / 2];
  std::printf("%-30s %10.3f %10.1f   %6.3f-%-6.3f", name, median,
              megabytes / median, sorted.front(), sorted.back());
  if (max_rss_kib >= 0) std::printf(" %12ld", max_rss_kib);
  std::printf("\n");
}

// A shell command, quoted for sh.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void Verdict(const char* name, double ratio, const char* target) {
  std::printf("%-24s %8.2f   (%s)\n", name, ratio, target);
}

// With the median of the ratios taken round by round beside it.
void Verdict(const char* name, double ratio, double paired,
             const char* target) {
  std::printf("%-24s %8.2f   paired %.2f   (%s)\n", name, ratio, paired,
              target);
}

// mawk with the conversion's program and the format's facts.
std::vector<std::string> AwkCommand(const std::string& bac) {
  auto var = [](const char* name, const std::string& value) {
    return std::string(name) + "=" + value;
  };
  return {"mawk",
          "-v",
          var("date_width", std::to_string(format::kDateWidth)),
          "-v",
          var("pivot", format::kCenturyPivot),
          "-v",
          var("first", std::to_string(format::kFirstKeptField)),
          "-v",
          var("last", std::to_string(format::kLastKeptField)),
          "-v",
          var("trimmed", std::to_string(format::kTrimmedFields)),
          "-v",
          var("width", std::to_string(format::kFieldWidth)),
          "-f",
          BAC2STK_AWK_PROGRAM,
          bac};
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = Arg(argc, argv, "--lines", 5'000'000);
  const unsigned seed = unsigned(Arg(argc, argv, "--seed", 1));
  const int runs = int(Arg(argc, argv, "--runs", 11));
  const int startup_runs = int(Arg(argc, argv, "--startup-runs", 300));
  const long tickers = Arg(argc, argv, "--tickers", 1000);
  const long ticker_lines = Arg(argc, argv, "--ticker-lines", 2850);
  const std::string dir = ArgText(argc, argv, "--dir", "bench-work");
  // Another build of bac2stk, timed in the same rounds: before and after a
  // change, on the same machine at the same hour.
  const std::string baseline = ArgText(argc, argv, "--baseline", "");
  namespace fs = std::filesystem;
  for (const char* sub :
       {"bac", "stk", "stk-baseline", "io", "small", "small-baseline",
        "many/bac", "many/stk", "many/stk-baseline", "many/io", "many/copy",
        "many/copy-again"}) {
    fs::create_directories(dir + "/" + sub);
  }
  const std::string bac = dir + "/bac/IBM.BAC";
  const std::string stk = dir + "/stk/IBM.STK";
  const std::string awk_out = dir + "/awk.stk";
  const std::string copy = dir + "/copy.bac";

  std::printf("generating %ld lines (seed %u) ...\n", lines, seed);
  Generate(bac, lines, seed);
  const double megabytes = double(fs::file_size(bac)) / 1e6;

  const Command bac2stk = {{BAC2STK_BINARY, dir + "/bac", dir + "/stk", "IBM"}};
  const Command awk = {AwkCommand(bac), awk_out};
  const std::vector<Command> floor = {{{"cat", bac}, copy}, {{"sync", copy}}};
  RunAll({bac2stk});
  RunAll({awk});
  if (!SameBytes(stk, awk_out)) {
    std::printf("bac2stk and awk differ on %s\n", bac.c_str());
    return 1;
  }
  const double out_megabytes = double(fs::file_size(stk)) / 1e6;
  const double ratio = out_megabytes / megabytes;
  std::printf(
      "input %.1f MB, output %.1f MB; awk and bac2stk agree byte for byte\n\n",
      megabytes, out_megabytes);
  const Command io_alone = {{BAC2STK_IO_ALONE, std::to_string(ratio),
                             dir + "/bac", dir + "/io", "IBM.BAC"}};

  std::vector<std::vector<Command>> rows = {
      {bac2stk}, {io_alone}, floor, {awk}};
  std::vector<std::string> row_names = {"bac2stk", "I/O alone (no conversion)",
                                        "cat + sync (floor)", "awk (mawk)"};
  const Command baseline_run = {
      {baseline, dir + "/bac", dir + "/stk-baseline", "IBM"}};
  if (!baseline.empty()) {
    rows.push_back({baseline_run});
    row_names.push_back("baseline bac2stk");
  }
  // Two processors and one: where the workers have none of their own.
  const size_t bound_from = rows.size();
  for (const char* cpus : {"0,1", "0"}) {
    const std::string n = std::strchr(cpus, ',') ? "2" : "1";
    rows.push_back({Bound(cpus, bac2stk)});
    row_names.push_back("bac2stk, taskset -c " + std::string(cpus));
    rows.push_back({Bound(cpus, floor[0]), Bound(cpus, floor[1])});
    row_names.push_back("cat + sync, taskset -c " + std::string(cpus));
    if (!baseline.empty()) {
      rows.push_back({Bound(cpus, baseline_run)});
      row_names.push_back("baseline, taskset -c " + std::string(cpus));
    }
  }
  // awk's output is not synced: each run starts after a sync.
  std::vector<Measure> measures;
  const std::vector<std::vector<double>> times =
      Alternate(rows, runs, /*sync_first=*/true, &measures);
  const Measure& m_bac2stk = measures[0];
  const Measure& m_io = measures[1];
  const Measure& m_floor = measures[2];
  const Measure& m_awk = measures[3];

  // Memory must not grow with the file: the same run on about 1 MB.
  Generate(dir + "/small/IBM.BAC", 20'000, seed);
  const Measure m_small =
      Median({{{BAC2STK_BINARY, dir + "/small", dir + "/small", "IBM"}}}, runs);

  // Start-up: a 10-line history against /bin/true, in the same rounds. Each
  // run syncs its own file, so no sync comes between them.
  Generate(dir + "/small/TEN.BAC", 10, seed);
  std::vector<std::vector<Command>> startup_rows = {
      {{{BAC2STK_BINARY, dir + "/small", dir + "/small", "TEN"}}},
      {{{"/bin/true"}}}};
  if (!baseline.empty()) {
    startup_rows.push_back(
        {{{baseline, dir + "/small", dir + "/small-baseline", "TEN"}}});
  }
  std::vector<Measure> startup;
  Alternate(startup_rows, startup_runs, /*sync_first=*/false, &startup);
  const Measure& m_ten = startup[0];
  const Measure& m_true = startup[1];

  std::printf("%-30s %10s %10s   %-13s %12s   (median of %d runs)\n",
              "one history", "seconds", "MB/s", "range", "peak RSS KiB", runs);
  for (size_t r = 0; r < rows.size(); ++r) {
    Row(row_names[r].c_str(), times[r], megabytes, measures[r].max_rss_kib);
  }
  std::printf("\n");
  Verdict("bac2stk / I/O alone", m_bac2stk.seconds / m_io.seconds,
          "target at most 1.05");
  Verdict("bac2stk / floor", m_bac2stk.seconds / m_floor.seconds,
          "target at most 0.9");
  Verdict("I/O alone / floor", m_io.seconds / m_floor.seconds,
          "the durable replacement by itself");
  Verdict("bac2stk - I/O alone", m_bac2stk.seconds - m_io.seconds,
          "seconds the conversion adds");
  Verdict("awk / bac2stk", m_awk.seconds / m_bac2stk.seconds,
          "target at least 35");
  if (!baseline.empty()) {
    Verdict("bac2stk / baseline", m_bac2stk.seconds / measures[4].seconds,
            "the change");
  }
  const size_t per_bound = baseline.empty() ? 2 : 3;
  for (size_t b = 0; b < 2; ++b) {
    const size_t at = bound_from + b * per_bound;
    Verdict(b == 0 ? "2 processors / floor" : "1 processor / floor",
            measures[at].seconds / measures[at + 1].seconds,
            b == 0 ? "target at most 1.1" : "shown");
    if (!baseline.empty()) {
      Verdict(b == 0 ? "  baseline / floor" : "  baseline / floor",
              measures[at + 2].seconds / measures[at + 1].seconds, "before");
    }
  }
  std::printf(
      "peak RSS            %8ld KiB on %.1f MB, %ld KiB on 1 MB   (target "
      "under 4096, no growth)\n",
      m_bac2stk.max_rss_kib, megabytes, m_small.max_rss_kib);
  std::printf(
      "start-up            %8.3f ms for 10 lines, %.3f ms for /bin/true: %.2f  "
      " (target at most 2, median of %d alternated)\n",
      m_ten.seconds * 1e3, m_true.seconds * 1e3, m_ten.seconds / m_true.seconds,
      startup_runs);
  if (!baseline.empty()) {
    std::printf("start-up, baseline  %8.3f ms for 10 lines: %.2f\n",
                startup[2].seconds * 1e3, startup[2].seconds / m_true.seconds);
  }
  fs::remove(copy);
  fs::remove(awk_out);

  // Many tickers at once, the way a folder of them is converted: one process
  // per ticker, as many at a time as there are processors.
  const std::string many = dir + "/many";
  std::printf("\ngenerating %ld tickers of %ld lines ...\n", tickers,
              ticker_lines);
  double many_megabytes = 0;
  for (long t = 0; t < tickers; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "/bac/T%04ld.BAC", t);
    Generate(many + name, ticker_lines, seed + unsigned(t));
    many_megabytes += double(fs::file_size(many + name)) / 1e6;
  }
  // Both ways of converting a folder get the same parallelism: the
  // processors this process may run on.
  const long processors = UsableProcessors();
  const std::string jobs = "-P " + std::to_string(processors) + " -n 1 ";
  const std::string names = "cd " + Quote(many) + " && ls bac | ";
  const Command many_bac2stk = {
      {"sh", "-c",
       names + "sed -n 's/\\.BAC$//p' | xargs " + jobs +
           Quote(fs::absolute(BAC2STK_BINARY).string()) + " bac stk"}};
  // The same folder through bac2stk-all, which lists it and starts each
  // bac2stk itself.
  const Command many_all = {{fs::absolute(BAC2STK_ALL_BINARY).string(), "-q",
                             "-j", std::to_string(processors), many + "/bac",
                             many + "/stk"}};
  auto io_command = [&](double r, const char* to) {
    return Command{{"sh", "-c",
                    names + "xargs " + jobs + Quote(BAC2STK_IO_ALONE) + " " +
                        std::to_string(r) + " bac " + to}};
  };
  RunAll({many_bac2stk});
  long out_bytes = 0;
  for (const auto& e : fs::directory_iterator(many + "/stk")) {
    out_bytes += long(e.file_size());
  }
  const Command many_io =
      io_command(double(out_bytes) / 1e6 / many_megabytes, "io");
  const Command many_copy = io_command(1, "copy");
  // The copy once more, into a folder of its own: how far two rows of the
  // same program fall apart in this run, the floor under every verdict here.
  const Command many_copy_again = io_command(1, "copy-again");
  std::vector<std::vector<Command>> many_rows = {
      {many_bac2stk}, {many_io}, {many_copy}, {many_all}, {many_copy_again}};
  std::vector<std::string> many_names = {
      "bac2stk", "I/O alone (no conversion)", "copy + sync, file by file",
      "bac2stk-all -j " + std::to_string(processors), "copy + sync, again"};
  if (!baseline.empty()) {
    many_rows.push_back(
        {{{"sh", "-c",
           names + "sed -n 's/\\.BAC$//p' | xargs " + jobs +
               Quote(fs::absolute(baseline).string()) + " bac stk-baseline"}}});
    many_names.push_back("baseline bac2stk");
  }
  // A folder's first conversion: into an empty STKDIR each round, where no
  // .STK is there yet, against copies into an empty folder.
  const std::string empty = many + "/empty";
  const size_t first_from = many_rows.size();
  many_rows.push_back({Emptied(empty),
                       {{fs::absolute(BAC2STK_ALL_BINARY).string(), "-q", "-j",
                         std::to_string(processors), many + "/bac", empty}}});
  many_names.push_back("bac2stk-all, empty STKDIR");
  many_rows.push_back(
      {Emptied(empty),
       {{"sh", "-c",
         names + "sed -n 's/\\.BAC$//p' | xargs " + jobs +
             Quote(fs::absolute(BAC2STK_BINARY).string()) + " bac empty"}}});
  many_names.push_back("xargs bac2stk, empty STKDIR");
  many_rows.push_back({Emptied(empty), io_command(1, "empty")});
  many_names.push_back("copy + sync, empty folder");
  const std::string baseline_all =
      baseline.empty()
          ? std::string()
          : (fs::absolute(baseline).parent_path() / "bac2stk-all").string();
  const bool baseline_has_all =
      !baseline_all.empty() && fs::exists(baseline_all);
  if (baseline_has_all) {
    many_rows.push_back({Emptied(empty),
                         {{baseline_all, "-q", "-j", std::to_string(processors),
                           many + "/bac", empty}}});
    many_names.push_back("baseline bac2stk-all, empty");
  }
  std::vector<Measure> many_measures;
  std::vector<std::vector<double>> many_rounds;
  const std::vector<std::vector<double>> many_times = Alternate(
      many_rows, runs, /*sync_first=*/true, &many_measures, &many_rounds);
  std::vector<double> many_median;
  for (const Measure& m : many_measures) many_median.push_back(m.seconds);
  std::printf(
      "%-30s %10s %10s   %-13s   (%ld tickers, %.1f MB, xargs -P %ld and "
      "bac2stk-all -j %ld: the processors this process may use; median of "
      "%d runs)\n",
      "a folder of tickers", "seconds", "MB/s", "range", tickers,
      many_megabytes, processors, processors, runs);
  for (size_t r = 0; r < many_rows.size(); ++r) {
    Row(many_names[r].c_str(), many_times[r], many_megabytes);
  }
  std::printf("\n");
  auto many_verdict = [&](const char* name, size_t a, size_t b,
                          const char* target) {
    Verdict(name, many_median[a] / many_median[b],
            PairedRatio(many_rounds, a, b), target);
  };
  many_verdict("bac2stk / copy", 0, 2, "target at most 1.0");
  many_verdict("I/O alone / copy", 1, 2,
               "the durable replacements by themselves");
  many_verdict("copy again / copy", 4, 2,
               "the same program twice: this run's noise");
  many_verdict("bac2stk-all / xargs", 3, 0, "target at most 1.1");
  many_verdict("bac2stk-all / copy", 3, 2, "target at most 1.0");
  if (!baseline.empty()) {
    many_verdict("bac2stk / baseline", 0, 5, "the change");
  }
  many_verdict("first: bac2stk-all / copy", first_from, first_from + 2,
               "target at most 1.0");
  many_verdict("first: xargs / copy", first_from + 1, first_from + 2,
               "the runs alone");
  if (baseline_has_all) {
    many_verdict("first: baseline / copy", first_from + 3, first_from + 2,
                 "before");
  }
  return 0;
}
