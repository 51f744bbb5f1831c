// SPDX-License-Identifier: MIT
// Synthetic quote histories for the benchmarks: lines of the expected layout
// and, in the mixed history, one line in about fifty of another layout.
#ifndef BAC2STK_BENCH_HISTORY_H_
#define BAC2STK_BENCH_HISTORY_H_

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace bench {

// Produces a repeatable run of quote lines from a seeded generator. Each AppendLine call advances
// the line count and the price, then formats one line from them, so a line depends on the seed,
// the flag and all the calls before it. Adding, removing or moving a draw changes the rest of the
// history.
class HistoryMaker {
 public:
  HistoryMaker(unsigned seed, bool mixed) : rng_(seed), mixed_(mixed) {}

  // Appends the next line, with its CR LF, to `out`.
  void AppendLine(std::string* out) {
    const int month = 1 + int(rng_() % 12), day = 1 + int(rng_() % 28);
    const int year = int((line_ / 250 + 70) % 100);
    ++line_;
    // The step runs from -0.100 to 0.100. The draw becomes an int before 100 is taken off, since
    // an unsigned result could not go below zero.
    price_ = std::max(1.0, price_ + double(int(rng_() % 201) - 100) / 1000);
    const double high = price_ + double(rng_() % 500) / 1000;
    const double low = std::max(0.0, price_ - double(rng_() % 500) / 1000);
    const unsigned volume = unsigned(rng_() % 90000) * 100;
    char line[256];
    int n;
    // A plain history uses 50, which matches no case and costs no draw. A mixed one draws 0 to 49,
    // so each case below gets about one line in fifty.
    switch (mixed_ ? rng_() % 50 : 50) {
      case 0:
        n = std::snprintf(line, sizeof line, "\"%02d/%02d/%02d\",%u,%.2f\r\n",
                          month, day, year, unsigned(rng_() % 9999), price_);
        break;
      case 1:
        // The 0 after the second %d is literal text: a low of 49.7 is written as 490.
        n = std::snprintf(line, sizeof line,
                          "\"%02d/%02d/%02d\",1,%d,0,%d0,%u\r\n", month, day,
                          year, int(price_), int(low), volume);
        break;
      case 2:
        n = std::snprintf(line, sizeof line, "\r\n");
        break;
      case 3:
        n = std::snprintf(line, sizeof line,
                          "\"%d/%d/%02d\",%.3f,%.3f,%.3f,%.3f,%u\r\n", month,
                          day, year, high, low, price_, price_, volume);
        break;
      case 4:
        n = std::snprintf(line, sizeof line,
                          "\"%02d/%02d/%02d\",%s,%.3f,%.3f,%.3f,%u,%.3f\r\n",
                          month, day, year, std::string(100, 'n').c_str(), high,
                          low, price_, volume, price_);
        break;
      default:
        n = std::snprintf(line, sizeof line,
                          "\"%02d/%02d/%02d\",%u,%.3f,%.3f,%.3f,%u,%.3f\r\n",
                          month, day, year, unsigned(rng_() % 9999), high, low,
                          price_, volume, price_);
    }
    // n is the full length snprintf wanted, so each layout must fit in the 256 bytes or this would
    // read past them.
    out->append(line, size_t(n));
  }

 private:
  std::mt19937_64 rng_;
  bool mixed_;
  long line_ = 0;
  double price_ = 50;
};

}  // namespace bench

#endif  // BAC2STK_BENCH_HISTORY_H_
