// SPDX-License-Identifier: MIT
// What bac2stk-all writes: a line for each ticker that failed, the count,
// and the progress line. Each is one line of printable UTF-8, whatever the
// names and the children's output hold.
#ifndef BAC2STK_BATCH_BATCH_RECORDS_H_
#define BAC2STK_BATCH_BATCH_RECORDS_H_

#include <string>
#include <string_view>

#include "process/child_process.h"

namespace batch {

// Returns whether bac2stk converted the ticker.
bool Converted(const process::ChildEnd& end);

// Returns the line of a ticker that failed, "TICKER: status 5: Runtime error
// 005 at 0002:00A7. (stk/X.STK: Is a directory)": the exit status, then the
// failure report with the reason bac2stk gave on standard error in brackets, or
// the first line of the usage report; or how it ended when it did not exit.
std::string FailureRecord(std::string_view ticker,
                          const process::ChildEnd& end);
// Returns the line of a ticker that was not run: "TICKER: not converted: a
// FIFO, not a file", "TICKER: not started: Argument list too long".
std::string NotRunRecord(std::string_view ticker, std::string_view what,
                         std::string_view reason);

struct Counts {
  int converted = 0;
  int up_to_date = 0;
  int failed = 0;
  int not_started = 0;  // left when Ctrl-C or a signal stopped the run
  bool interrupted = false;
  std::string_view cause = "Ctrl-C";  // or the signal's name, "SIGTERM"
};
// Returns the count: "998 converted, 1 up to date, 1 failed", and how many
// were not started after a Ctrl-C or a signal.
std::string CountLine(const Counts& counts);

struct Progress {
  int done = 0;
  int total = 0;
  int failed = 0;
  std::string_view ticker;   // the one started last
  double seconds_left = -1;  // negative while there is no estimate
};
// Returns the progress line, "12/300, 1 failed, 0:42 left, IBM", cut to fit in
// `width` columns less one, so that the terminal never wraps it.
std::string ProgressLine(const Progress& progress, int width);

// Returns the columns a line takes on a terminal: two for each East Asian wide
// character or emoji, one for each other.
size_t Columns(std::string_view text);

}  // namespace batch

#endif  // BAC2STK_BATCH_BATCH_RECORDS_H_
