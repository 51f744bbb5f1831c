// SPDX-License-Identifier: MIT
// The batch's loop: starts a run for each ticker to convert, several at
// once, takes their ends, and stops at a Ctrl-C or an end request. The runs
// go through a Runner, so that the loop can be tried without a process.
#ifndef BAC2STK_BATCH_BATCH_LOOP_H_
#define BAC2STK_BATCH_BATCH_LOOP_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_plan.h"
#include "batch/batch_records.h"
#include "process/child_process.h"
#include "process/end_requests.h"
#include "process/status.h"

namespace batch {

// What owns the children, and hears what asks them to stop.
class Runner {
 public:
  virtual ~Runner() = default;

  // Starts bac2stk on `ticker`; `tag` comes back with its end. Fails as
  // process::Children::Start does: kTooManyOpenFiles where what ran out
  // (descriptors, a process limit) comes back as children end.
  virtual process::Status Start(const std::string& ticker, size_t tag) = 0;
  // Returns how many children were started and their ends not yet taken.
  virtual size_t Running() const = 0;
  // Waits a short while for one child's end. Returns true when `tag` and
  // `end` were filled.
  virtual bool WaitOne(size_t* tag, process::ChildEnd* end) = 0;
  // Ends every running child; their ends still come through WaitOne.
  virtual void EndAll() = 0;

  // Returns whether a Ctrl-C came since the last call.
  virtual bool TakeBreak() = 0;
  // Returns the end request (SIGTERM, SIGHUP…) that came, taken; its
  // signal is 0 when none did.
  virtual process::EndRequest TakeEndRequest() = 0;
};

// Where the batch stands: filled for the tickers not run by Tally, then by
// RunTickers.
struct BatchState {
  std::vector<std::string> records;  // a ticker's failure, or empty
  Counts counts;
  Progress progress;
  // What a Ctrl-C may have ended: runs that exited as converted, and runs
  // that were ended from outside or by the break.
  std::vector<size_t> converted;
  std::vector<size_t> broken;
  size_t next = 0;  // the first ticker the loop did not reach
  int breaks = 0;   // Ctrl-Cs seen
  process::EndRequest ended_by;
};

// Returns the state before any run: the up-to-date counted, the refused
// recorded as failed, the ones to convert as the progress's total.
BatchState Tally(const std::vector<Ticker>& tickers);

// Runs bac2stk on each ticker to convert, `jobs` at once, until all have
// ended or a Ctrl-C or end request stopped the starts and the running ones
// ended. A start refused for want of what comes back is tried again when
// another run ends; where none runs, the ticker fails. A second Ctrl-C or
// an end request ends the runs under way. `show` is told each change of
// the progress.
void RunTickers(const std::vector<Ticker>& tickers, size_t jobs, Runner& runner,
                const std::function<void(const Progress&)>& show,
                BatchState* state);

}  // namespace batch

#endif  // BAC2STK_BATCH_BATCH_LOOP_H_
