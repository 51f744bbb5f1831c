// SPDX-License-Identifier: MIT
#include "batch/batch_program.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_arguments.h"
#include "batch/batch_plan.h"
#include "batch/batch_records.h"
#include "files/case_hint.h"
#include "files/folder_listing.h"
#include "process/child_process.h"
#include "process/command_line.h"
#include "process/error_table.h"
#include "process/exit_status.h"
#include "process/process_setup.h"
#include "process/signals.h"
#include "process/standard_output.h"
#include "util/printable_name.h"

namespace batch {
namespace {

// How long a wait for the children lasts at most: the longest a Ctrl-C
// waits to be seen, and how often the time left is shown again.
constexpr int kWaitMilliseconds = 200;

constexpr char kHelp[] =
    "Usage: bac2stk-all [-j N] [-u] [-q] [--] BACDIR STKDIR\n"
    "  or:  bac2stk-all OPTION\n"
    "Convert every ticker of BACDIR (each BACDIR/TICKER.BAC, any letter case)\n"
    "into STKDIR/TICKER.STK with bac2stk, several at once. Lists each ticker\n"
    "that failed with its exit status and report line, then the count.\n"
    "\n"
    "  -j N           N conversions at once (1 to 9999; default: one for\n"
    "                 each processor)\n"
    "  -u             convert only the tickers whose .STK is missing or older\n"
    "                 than the .BAC\n"
    "  -q             no progress line and no warnings: only the list and\n"
    "                 the count\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and the licence and exit\n"
    "\n"
    "bac2stk is the one named by BAC2STK, else the one beside bac2stk-all,\n"
    "else the first on PATH.\n"
    "\n"
    "Exit status: 0 when every ticker was converted or up to date, 1 when any\n"
    "failed, 2 for wrong arguments, a folder that cannot be read or a bac2stk\n"
    "that cannot be run (nothing is converted then), 130 after a Ctrl-C.\n"
    "\n"
    "Report bugs to: <" BAC2STK_CONTACT ">\n";

constexpr char kVersion[] =
    "bac2stk-all " BAC2STK_VERSION
    "\n"
    "Copyright (C) " BAC2STK_COPYRIGHT
    "\n"
    "License MIT: <https://opensource.org/licenses/MIT>\n";

#ifdef _WIN32
constexpr char kSeparators[] = "\\/";
#else
constexpr char kSeparators[] = "/";
#endif

void Say(std::string_view text) {
  (void)process::WriteStandardError("bac2stk-all: " + std::string(text) + "\n");
}

int Wrong(std::string_view text) {
  Say(text);
  return process::kBatchCannotRun;
}

// bac2stk: the one BAC2STK names, else the one beside this program, else
// the first on PATH.
std::string FindBac2stk(std::string* tried) {
  if (const auto named = process::Environment("BAC2STK");
      named && !named->empty()) {
    *tried = "BAC2STK=" + *named;
    if (named->find_first_of(kSeparators) != std::string::npos) return *named;
    return process::ProgramOnPath(*named);
  }
  const std::string own = process::OwnFolder();
  *tried = "beside bac2stk-all (" + own + ") or on PATH";
  if (!own.empty()) {
    if (std::string found = process::ProgramIn(own, "bac2stk");
        !found.empty()) {
      return found;
    }
  }
  return process::ProgramOnPath("bac2stk");
}

// Whether `program --version` runs and exits with 0; `why` says how not.
bool Runs(const std::string& program, std::string* why) {
  process::Children children;
  if (const process::Status started = children.Start(program, {"--version"}, 0);
      !started.ok()) {
    *why = process::ErrorText(started);
    return false;
  }
  size_t tag;
  process::ChildEnd end;
  while (!children.WaitForEnd(1000, &tag, &end)) {
  }
  if (Converted(end)) return true;
  *why = end.how.empty()
             ? "--version gives status " + std::to_string(end.status)
             : end.how;
  return false;
}

// The progress line on standard error, where that is a terminal.
class ProgressShown {
 public:
  explicit ProgressShown(bool wanted)
      : width_(wanted ? process::StandardErrorTerminalWidth() : 0),
        start_(std::chrono::steady_clock::now()) {}

  void Show(Progress progress) {
    if (width_ == 0) return;
    if (progress.done > 0 && progress.done < progress.total) {
      const std::chrono::duration<double> spent =
          std::chrono::steady_clock::now() - start_;
      progress.seconds_left =
          spent.count() / progress.done * (progress.total - progress.done);
    }
    const std::string line = ProgressLine(progress, width_);
    Write(line);
  }

  void Wipe() {
    if (width_ != 0 && shown_ > 0) Write("");
  }

 private:
  // Over the line before: what is shorter than it leaves blanks behind.
  void Write(const std::string& line) {
    std::string text = "\r" + line;
    const size_t columns = Columns(line);
    if (columns < shown_) {
      text.append(shown_ - columns, ' ');
      text += "\r" + line;
    }
    shown_ = columns;
    (void)process::WriteStandardError(text);
  }

  int width_;
  std::chrono::steady_clock::time_point start_;
  size_t shown_ = 0;  // columns
};

}  // namespace

int RunBatch(int argc, const char* const* argv) {
  process::SetUpProcess();
  process::StartCommandLine(argc, argv);
  std::vector<std::string> texts;
  for (int n = 1; n <= process::ArgumentCount(); ++n) {
    texts.emplace_back(process::Argument(n));
  }
  const BatchArguments arguments =
      ParseArguments(std::vector<std::string_view>(texts.begin(), texts.end()));
  switch (arguments.kind) {
    case BatchArguments::Kind::kHelp:
      return process::WriteStandardOutput(kHelp).ok()
                 ? process::kBatchConverted
                 : process::kBatchSomeFailed;
    case BatchArguments::Kind::kVersion:
      return process::WriteStandardOutput(kVersion).ok()
                 ? process::kBatchConverted
                 : process::kBatchSomeFailed;
    case BatchArguments::Kind::kWrong:
      Say(util::PrintableName(arguments.error));
      (void)process::WriteStandardError(
          "Try 'bac2stk-all --help' for more information.\n");
      return process::kBatchCannotRun;
    case BatchArguments::Kind::kRun:
      break;
  }

  // Everything is checked before the first ticker: on status 2 nothing is
  // converted.
  std::vector<files::FolderEntry> bac_entries;
  std::vector<files::FolderEntry> stk_entries;
  // Watched from before it is listed, so that each run can be told whether
  // a name in another case can be there, and need not list it again.
  files::FolderWatch stk_watch;
  stk_watch.Start(arguments.stk_folder);
  if (const process::Status listed =
          files::ListFolder(arguments.bac_folder, ".bac", &bac_entries);
      !listed.ok()) {
    return Wrong(util::PrintableName(arguments.bac_folder) + ": " +
                 process::ErrorText(listed));
  }
  if (const process::Status listed =
          files::ListFolder(arguments.stk_folder, ".stk", &stk_entries);
      !listed.ok()) {
    return Wrong(util::PrintableName(arguments.stk_folder) + ": " +
                 process::ErrorText(listed));
  }
  stk_watch.Listed(stk_entries);
  std::string tried;
  const std::string bac2stk = FindBac2stk(&tried);
  if (bac2stk.empty()) {
    return Wrong("cannot find bac2stk (" + util::PrintableName(tried) + ")");
  }
  // No screen for the children, so that none draws over another.
  process::SetEnvironment("TERM", "dumb");
  if (std::string why; !Runs(bac2stk, &why)) {
    return Wrong("cannot run " + util::PrintableName(bac2stk) + ": " +
                 util::PrintableName(why));
  }

  const Plan plan =
      MakePlan(std::move(bac_entries), stk_entries, arguments.update);
  if (!arguments.quiet) {
    for (const std::string& twin : plan.case_twins) Say("warning: " + twin);
  }
  int jobs = arguments.jobs;
  if (jobs == 0) jobs = std::max(1, int(std::thread::hardware_concurrency()));

  const std::vector<Ticker>& tickers = plan.tickers;
  std::vector<std::string> records(tickers.size());
  Counts counts;
  Progress progress;
  for (const Ticker& ticker : tickers) {
    if (ticker.action == Ticker::Action::kUpToDate) {
      ++counts.up_to_date;
    } else if (ticker.action == Ticker::Action::kRefuse) {
      records[&ticker - tickers.data()] =
          NotRunRecord(ticker.ticker, "not converted", ticker.reason);
      ++counts.failed;
    } else {
      ++progress.total;
    }
  }
  progress.failed = counts.failed;
  ProgressShown shown(!arguments.quiet);

  process::CatchBreak();
  int breaks = 0;
  process::Children children;
  size_t next = 0;
  for (;;) {
    while (breaks == 0 && children.Running() < size_t(jobs) &&
           next < tickers.size()) {
      const Ticker& ticker = tickers[next];
      const size_t index = next++;
      if (ticker.action != Ticker::Action::kConvert) continue;
      std::string hint;
      const int run_watch = stk_watch.HintFor(ticker.ticker + ".STK", &hint);
      process::SetEnvironment(files::kCaseHintVariable, hint);
      const process::Status started = children.Start(
          bac2stk, {arguments.bac_folder, arguments.stk_folder, ticker.ticker},
          index, run_watch, files::kCaseHintDescriptor);
      stk_watch.Handed(run_watch);
      if (started.number() == process::ErrorNumber::kTooManyOpenFiles &&
          children.Running() > 0) {
        // The descriptors come back as the running ones end: this one
        // waits for them.
        --next;
        break;
      }
      if (!started.ok()) {
        records[index] = NotRunRecord(ticker.ticker, "not started",
                                      process::ErrorText(started));
        ++counts.failed;
        ++progress.failed;
        ++progress.done;
        continue;
      }
      progress.ticker = ticker.ticker;
      shown.Show(progress);
    }
    if (children.Running() == 0) break;
    size_t index;
    process::ChildEnd end;
    const bool ended = children.WaitForEnd(kWaitMilliseconds, &index, &end);
    if (process::TakePendingBreak() && ++breaks == 2) {
      // A second Ctrl-C: the running ones end too, each cleaning up after
      // itself.
      children.EndAll();
    }
    if (ended) {
      ++progress.done;
      if (Converted(end)) {
        ++counts.converted;
      } else {
        records[index] = FailureRecord(tickers[index].ticker, end);
        ++counts.failed;
        ++progress.failed;
      }
    }
    shown.Show(progress);
  }
  shown.Wipe();
  if (breaks > 0) {
    counts.interrupted = true;
    for (size_t i = next; i < tickers.size(); ++i) {
      counts.not_started += tickers[i].action == Ticker::Action::kConvert;
    }
  }

  std::string list;
  for (const std::string& record : records) {
    if (!record.empty()) list += record + "\n";
  }
  const bool listed = process::WriteStandardOutput(list).ok();
  (void)process::WriteStandardError(CountLine(counts) + "\n");
  if (breaks > 0) return process::kBatchInterrupted;
  return counts.failed > 0 || !listed ? process::kBatchSomeFailed
                                      : process::kBatchConverted;
}

}  // namespace batch
