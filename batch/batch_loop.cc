// SPDX-License-Identifier: MIT
#include "batch/batch_loop.h"

#include "process/error_table.h"
#include "process/exit_status.h"

namespace batch {
namespace {

using Show = std::function<void(const Progress&)>;

// Starts tickers until `jobs` run, the list ends, or a start must wait for
// a running one to end.
void StartMore(const std::vector<Ticker>& tickers, size_t jobs, Runner& runner,
               const Show& show, BatchState* s) {
  while (s->breaks == 0 && s->ended_by.signal == 0 && runner.Running() < jobs &&
         s->next < tickers.size()) {
    const Ticker& ticker = tickers[s->next];
    const size_t index = s->next++;
    if (ticker.action != Ticker::Action::kConvert) continue;
    const process::Status started = runner.Start(ticker.ticker, index);
    if (started.number() == process::ErrorNumber::kTooManyOpenFiles &&
        runner.Running() > 0) {
      // The descriptors, or the processes a limit allows, come back as the
      // running ones end: this one waits for them.
      --s->next;
      return;
    }
    if (!started.ok()) {
      s->records[index] = NotRunRecord(ticker.ticker, "not started",
                                       process::ErrorText(started));
      ++s->counts.failed;
      ++s->progress.failed;
      ++s->progress.done;
      continue;
    }
    s->progress.ticker = ticker.ticker;
    show(s->progress);
  }
}

void Record(const std::vector<Ticker>& tickers, size_t index,
            const process::ChildEnd& end, BatchState* s) {
  ++s->progress.done;
  if (Converted(end)) {
    ++s->counts.converted;
    s->converted.push_back(index);
    return;
  }
  if (!end.how.empty() || end.status == process::kExitBreak) {
    s->broken.push_back(index);
  }
  s->records[index] = FailureRecord(tickers[index].ticker, end);
  ++s->counts.failed;
  ++s->progress.failed;
}

}  // namespace

BatchState Tally(const std::vector<Ticker>& tickers) {
  BatchState s;
  s.records.resize(tickers.size());
  for (size_t i = 0; i < tickers.size(); ++i) {
    if (tickers[i].action == Ticker::Action::kUpToDate) {
      ++s.counts.up_to_date;
    } else if (tickers[i].action == Ticker::Action::kRefuse) {
      s.records[i] =
          NotRunRecord(tickers[i].ticker, "not converted", tickers[i].reason);
      ++s.counts.failed;
    } else {
      ++s.progress.total;
    }
  }
  s.progress.failed = s.counts.failed;
  return s;
}

void RunTickers(const std::vector<Ticker>& tickers, size_t jobs, Runner& runner,
                const Show& show, BatchState* s) {
  s->ended_by = runner.TakeEndRequest();
  for (;;) {
    StartMore(tickers, jobs, runner, show, s);
    if (runner.Running() == 0) return;
    size_t index;
    process::ChildEnd end;
    const bool ended = runner.WaitOne(&index, &end);
    if (runner.TakeBreak() && ++s->breaks == 2) {
      // A second Ctrl-C: the running ones end too, each cleaning up after
      // itself.
      runner.EndAll();
    }
    if (s->ended_by.signal == 0) {
      s->ended_by = runner.TakeEndRequest();
      // The runs under way end too, each leaving nothing; then the list
      // and the count.
      if (s->ended_by.signal != 0) runner.EndAll();
    }
    if (ended) Record(tickers, index, end, s);
    show(s->progress);
  }
}

}  // namespace batch
