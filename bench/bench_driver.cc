// Times bac2stk side by side with the floor (cat, then sync) and with the same
// conversion in awk, on one large synthetic history; and bac2stk's start-up
// against /bin/true.
#include <fcntl.h>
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
#include <random>
#include <string>
#include <vector>

namespace {

struct Command {
  std::vector<std::string> argv;
  std::string stdout_path = "/dev/null";
};

struct Measure {
  double seconds = 0;
  long max_rss_kib = 0;
};

// Runs the commands one after the other, each in a session of its own (so
// bac2stk draws on no terminal); the time of them all, and the largest peak.
Measure RunAll(const std::vector<Command>& commands) {
  Measure m;
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (const Command& c : commands) {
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
    m.max_rss_kib = std::max(m.max_rss_kib, usage.ru_maxrss);
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  m.seconds = double(end.tv_sec - start.tv_sec) +
              double(end.tv_nsec - start.tv_nsec) / 1e9;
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

// Quote lines of the expected layout, with one line in about fifty of another
// layout.
void Generate(const std::string& path, long lines, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<char> buffer(1 << 20);
  std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
  double price = 50;
  for (long i = 0; i < lines; ++i) {
    const int month = 1 + int(rng() % 12), day = 1 + int(rng() % 28);
    const int year = int((i / 250 + 70) % 100);
    price = std::max(1.0, price + double(int(rng() % 201) - 100) / 1000);
    const double high = price + double(rng() % 500) / 1000;
    const double low = std::max(0.0, price - double(rng() % 500) / 1000);
    const unsigned volume = unsigned(rng() % 90000) * 100;
    switch (rng() % 50) {
      case 0:
        std::fprintf(f, "\"%02d/%02d/%02d\",%u,%.2f\r\n", month, day, year,
                     unsigned(rng() % 9999), price);
        break;
      case 1:
        std::fprintf(f, "\"%02d/%02d/%02d\",1,%d,0,%d0,%u\r\n", month, day,
                     year, int(price), int(low), volume);
        break;
      case 2:
        std::fprintf(f, "\r\n");
        break;
      case 3:
        std::fprintf(f, "\"%d/%d/%02d\",%.3f,%.3f,%.3f,%.3f,%u\r\n", month, day,
                     year, high, low, price, price, volume);
        break;
      case 4:
        std::fprintf(f, "\"%02d/%02d/%02d\",%s,%.3f,%.3f,%.3f,%u,%.3f\r\n",
                     month, day, year, std::string(100, 'n').c_str(), high, low,
                     price, volume, price);
        break;
      default:
        std::fprintf(f, "\"%02d/%02d/%02d\",%u,%.3f,%.3f,%.3f,%u,%.3f\r\n",
                     month, day, year, unsigned(rng() % 9999), high, low, price,
                     volume, price);
    }
  }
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

void Row(const char* name, const Measure& m, double megabytes) {
  std::printf("%-22s %10.3f %10.1f %12ld\n", name, m.seconds,
              megabytes / m.seconds, m.max_rss_kib);
}

}  // namespace

int main(int argc, char** argv) {
  const long lines = Arg(argc, argv, "--lines", 5'000'000);
  const unsigned seed = unsigned(Arg(argc, argv, "--seed", 1));
  const int runs = int(Arg(argc, argv, "--runs", 5));
  const int startup_runs = int(Arg(argc, argv, "--startup-runs", 300));
  const std::string dir = ArgText(argc, argv, "--dir", "bench-work");
  namespace fs = std::filesystem;
  fs::create_directories(dir + "/bac");
  fs::create_directories(dir + "/stk");
  fs::create_directories(dir + "/small");
  const std::string bac = dir + "/bac/IBM.BAC";
  const std::string stk = dir + "/stk/IBM.STK";
  const std::string awk_out = dir + "/awk.stk";
  const std::string copy = dir + "/copy.bac";

  std::printf("generating %ld lines (seed %u) ...\n", lines, seed);
  Generate(bac, lines, seed);
  const double megabytes = double(fs::file_size(bac)) / 1e6;

  const Command bac2stk = {{BAC2STK_BINARY, dir + "/bac", dir + "/stk", "IBM"}};
  const Command awk = {{"mawk", "-f", BAC2STK_AWK_PROGRAM, bac}, awk_out};
  const std::vector<Command> floor = {{{"cat", bac}, copy}, {{"sync", copy}}};
  RunAll({bac2stk});
  RunAll({awk});
  if (!SameBytes(stk, awk_out)) {
    std::printf("bac2stk and awk differ on %s\n", bac.c_str());
    return 1;
  }
  std::printf(
      "input %.1f MB, output %.1f MB; awk and bac2stk agree byte for byte\n\n",
      megabytes, double(fs::file_size(stk)) / 1e6);

  const Measure m_bac2stk = Median({bac2stk}, runs);
  const Measure m_floor = Median(floor, runs);
  const Measure m_awk = Median({awk}, runs);

  // Memory must not grow with the file: the same run on about 1 MB.
  Generate(dir + "/small/IBM.BAC", 23'000, seed);
  const Measure m_small =
      Median({{{BAC2STK_BINARY, dir + "/small", dir + "/small", "IBM"}}}, runs);

  // Start-up: a 10-line history against /bin/true.
  Generate(dir + "/small/TEN.BAC", 10, seed);
  const Measure m_ten =
      Median({{{BAC2STK_BINARY, dir + "/small", dir + "/small", "TEN"}}},
             startup_runs);
  const Measure m_true = Median({{{"/bin/true"}}}, startup_runs);

  std::printf("%-22s %10s %10s %12s   (median of %d runs)\n", "", "seconds",
              "MB/s", "peak RSS KiB", runs);
  Row("bac2stk", m_bac2stk, megabytes);
  Row("cat + sync (floor)", m_floor, megabytes);
  Row("awk (mawk)", m_awk, megabytes);
  std::printf("\n");
  std::printf("bac2stk / floor     %8.2f   (target at most 3)\n",
              m_bac2stk.seconds / m_floor.seconds);
  std::printf("awk / bac2stk       %8.2f   (target at least 20)\n",
              m_awk.seconds / m_bac2stk.seconds);
  std::printf(
      "peak RSS            %8ld KiB on %.1f MB, %ld KiB on 1 MB   (target "
      "under 4096, no growth)\n",
      m_bac2stk.max_rss_kib, megabytes, m_small.max_rss_kib);
  std::printf(
      "start-up            %8.3f ms for 10 lines, %.3f ms for /bin/true: %.2f  "
      " (target at most 2, median of %d)\n",
      m_ten.seconds * 1e3, m_true.seconds * 1e3, m_ten.seconds / m_true.seconds,
      startup_runs);
  fs::remove(copy);
  return 0;
}
