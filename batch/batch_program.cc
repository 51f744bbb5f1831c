// SPDX-License-Identifier: MIT
#include "batch/batch_program.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_arguments.h"
#include "batch/batch_plan.h"
#include "batch/batch_records.h"
#include "files/case_hint.h"
#include "files/file_names.h"
#include "files/folder_listing.h"
#include "files/input_file.h"
#include "files/processors.h"
#include "process/child_process.h"
#include "process/command_line.h"
#include "process/end_requests.h"
#include "process/error_table.h"
#include "process/exit_status.h"
#include "process/process_setup.h"
#include "process/signals.h"
#include "process/standard_output.h"
#include "process/window_wait.h"
#include "util/ascii.h"
#include "util/printable_name.h"

namespace batch {
namespace {

// How long a wait for the children lasts at most: the longest a Ctrl-C
// waits to be seen, and how often the time left is shown again.
constexpr int kWaitMilliseconds = 200;

// Written with the system's separator between folder and file.
constexpr char kHelp[] =
    "Usage: bac2stk-all [-j N] [-u] [-q] [--from FILE] [--] BACDIR STKDIR\n"
    "  or:  bac2stk-all --list [-q] [--] BACDIR\n"
    "  or:  bac2stk-all OPTION\n"
    "Convert every ticker of BACDIR (each BACDIR/TICKER.BAC, any letter case)\n"
    "into STKDIR/TICKER.STK with bac2stk, several at once. Lists each ticker\n"
    "that failed with its exit status and report line, then the count.\n"
    "\n"
    "  -j N           N conversions at once (1 to 9999; default: one for\n"
    "                 each processor it may use)\n"
    "  -u             convert only the tickers whose .STK is missing or not\n"
    "                 newer than the .BAC by more than the file system's\n"
    "                 step of time (2 s on FAT)\n"
    "  -q             no progress line and no warnings: only the list and\n"
    "                 the count\n"
    "      --from FILE\n"
    "                 convert only the tickers that FILE lists, as --list\n"
    "                 writes them ('-' for standard input); a name that is\n"
    "                 no ticker of BACDIR is listed as failed\n"
    "      --list     print the tickers a run of BACDIR would convert, each\n"
    "                 followed by a NUL (one of each set of case twins),\n"
    "                 and convert nothing\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and the licence and exit\n"
    "\n"
    "bac2stk is the one named by BAC2STK, else the one beside bac2stk-all,\n"
    "else the first on PATH.\n"
    "\n"
    "Exit status: 0 when every ticker was converted or up to date, 1 when any\n"
    "failed, 2 for wrong arguments, a folder that cannot be read or a bac2stk\n"
    "that cannot be run (nothing is converted then) or memory that runs out,\n"
    "130 after a Ctrl-C, 143 after SIGTERM and 129 after SIGHUP (the runs\n"
    "under way are ended first).\n"
    "\n"
    "Report bugs to: <" BAC2STK_CONTACT ">\n";

constexpr char kVersion[] =
    "bac2stk-all " BAC2STK_VERSION
    "\n"
    "Copyright (C) " BAC2STK_COPYRIGHT
    "\n"
    "License MIT: <https://opensource.org/licenses/MIT>\n";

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
    if (named->find_first_of(files::kFolderSeparators) != std::string::npos)
      return *named;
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

// All of the list `from` names: "-" is standard input, read to its end
// and closed (the children read nothing from it).
process::Status ReadList(const std::string& from, std::string* text) {
  files::InputFile file;
  if (from == "-") {
    file.Attach(0);
  } else if (const process::Status opened = file.Open(from); !opened.ok()) {
    return opened;
  }
  process::Status status;
  std::string block(64 * 1024, '\0');
  for (;;) {
    size_t got = 0;
    status = file.Read(block.data(), block.size(), &got);
    if (!status.ok() || got == 0) break;
    text->append(block, 0, got);
  }
  const process::Status closed = file.Close();
  return status.ok() ? closed : status;
}

// --list: the tickers a run would take, for runs of --from elsewhere.
int ListTickers(const BatchArguments& arguments) {
  std::vector<files::FolderEntry> bac_entries;
  if (const process::Status listed =
          files::ListFolder(arguments.bac_folder, ".bac", &bac_entries);
      !listed.ok()) {
    return Wrong(util::PrintableName(arguments.bac_folder) + ": " +
                 process::ErrorText(listed));
  }
  const Plan plan = MakePlan(std::move(bac_entries), {}, false);
  if (!arguments.quiet) {
    for (const std::string& twin : plan.case_twins) Say("warning: " + twin);
  }
  // Standard output's CR LF on Windows never reaches a name: no Windows
  // file name holds a line end.
  return process::WriteStandardOutput(TickerList(plan)).ok()
             ? process::kBatchConverted
             : process::kBatchSomeFailed;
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

// Freed when memory runs out, so that the runs under way can still be ended
// and waited for while the program unwinds.
char* g_memory_reserve = nullptr;
constexpr size_t kMemoryReserve = 256 * 1024;

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = util::AsciiUpper(c);
  return upper;
}

// The names of the .STK files in `after` that `before` did not hold with
// the same time, those written during the batch, in upper case.
std::set<std::string> NewStkFiles(
    const std::vector<files::FolderEntry>& before,
    const std::vector<files::FolderEntry>& after) {
  std::set<std::pair<std::string_view, int64_t>> old;
  for (const auto& entry : before) old.emplace(entry.name, entry.modified);
  std::set<std::string> written;
  for (const auto& entry : after) {
    if (entry.kind == files::EntryKind::kFile &&
        !old.contains({entry.name, entry.modified})) {
      written.insert(UpperCase(entry.name));
    }
  }
  return written;
}

void OnOutOfMemory() {
  std::free(g_memory_reserve);
  g_memory_reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

int Run(int argc, const char* const* argv) {
  process::SetUpProcess();
  process::HoldEndRequests();
  // Before any child shares the console.
  (void)process::WindowClosesWithProgram();
  process::StartCommandLine(argc, argv);
  std::vector<std::string> texts;
  for (int n = 1; n <= process::ArgumentCount(); ++n) {
    texts.emplace_back(process::Argument(n));
  }
  const BatchArguments arguments =
      ParseArguments(std::vector<std::string_view>(texts.begin(), texts.end()));
  switch (arguments.kind) {
    case BatchArguments::Kind::kHelp:
      return process::WriteStandardOutput(files::WithFolderSeparators(kHelp))
                     .ok()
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
    case BatchArguments::Kind::kList:
      return ListTickers(arguments);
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
  std::string from_list;
  if (!arguments.from.empty()) {
    if (const process::Status read = ReadList(arguments.from, &from_list);
        !read.ok()) {
      return Wrong(util::PrintableName(arguments.from) + ": " +
                   process::ErrorText(read));
    }
  }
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

  Plan plan = MakePlan(std::move(bac_entries), stk_entries, arguments.update);
  if (!arguments.from.empty()) {
    // The list's maker decided the case twins and warned of them.
    plan = PlanOfList(plan, SplitTickerList(from_list));
  }
  if (!arguments.quiet) {
    for (const std::string& twin : plan.case_twins) Say("warning: " + twin);
  }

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
  // As many as bac2stk's own workers count: the processors of the
  // affinity mask, and no more than a CPU quota gives (asked only where
  // there is something to run: it reads the control group's files).
  const int jobs = arguments.jobs != 0  ? arguments.jobs
                   : progress.total > 0 ? files::UsableProcessors()
                                        : 1;
  ProgressShown shown(!arguments.quiet);

  process::CatchBreak();
  int breaks = 0;
  process::EndRequest ended_by = process::TakeEndRequest();
  process::Children children;
  // What a Ctrl-C may have ended: runs that exited with 0 or 255, or were
  // ended from outside.
  std::vector<size_t> converted;
  std::vector<size_t> broken;
  size_t next = 0;
  for (;;) {
    while (breaks == 0 && ended_by.signal == 0 &&
           children.Running() < size_t(jobs) && next < tickers.size()) {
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
        // The descriptors, or the processes a limit allows, come back as
        // the running ones end: this one waits for them.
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
    if (ended_by.signal == 0) {
      ended_by = process::TakeEndRequest();
      // The runs under way end too, each leaving nothing; then the list
      // and the count.
      if (ended_by.signal != 0) children.EndAll();
    }
    if (ended) {
      ++progress.done;
      if (Converted(end)) {
        ++counts.converted;
        converted.push_back(index);
      } else {
        if (!end.how.empty() || end.status == process::kExitBreak) {
          broken.push_back(index);
        }
        records[index] = FailureRecord(tickers[index].ticker, end);
        ++counts.failed;
        ++progress.failed;
      }
    }
    shown.Show(progress);
  }
  shown.Wipe();
  // After a Ctrl-C the .STK decides, not the status: Wine reports a run the
  // Ctrl-C ended as 0, and a run whose conversion had begun completes it and
  // exits with 255.
  std::vector<files::FolderEntry> stk_after;
  if (breaks > 0 &&
      files::ListFolder(arguments.stk_folder, ".stk", &stk_after).ok()) {
    const std::set<std::string> written = NewStkFiles(stk_entries, stk_after);
    const auto has_new_stk = [&](size_t index) {
      return written.contains(UpperCase(tickers[index].ticker + ".STK"));
    };
    for (const size_t index : converted) {
      if (has_new_stk(index)) continue;
      records[index] = NotRunRecord(tickers[index].ticker, "ended by Ctrl-C",
                                    "status 0 without a new .STK");
      --counts.converted;
      ++counts.failed;
    }
    for (const size_t index : broken) {
      if (!has_new_stk(index)) continue;
      records[index].clear();
      ++counts.converted;
      --counts.failed;
    }
  }
  if (ended_by.signal == 0) ended_by = process::TakeEndRequest();
  if (breaks > 0 || ended_by.signal != 0) {
    counts.interrupted = true;
    if (ended_by.signal != 0) counts.cause = ended_by.name;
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
  if (ended_by.signal != 0)
    return process::BatchStatusForSignal(ended_by.signal);
  if (breaks > 0) return process::kBatchInterrupted;
  return counts.failed > 0 || !listed ? process::kBatchSomeFailed
                                      : process::kBatchConverted;
}

}  // namespace

int RunBatch(int argc, const char* const* argv) {
  g_memory_reserve = static_cast<char*>(std::malloc(kMemoryReserve));
  std::set_new_handler(OnOutOfMemory);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Unwound: the runs under way were ended and waited for on the way.
    (void)process::WriteStandardError("bac2stk-all: out of memory\n");
    return process::kBatchCannotRun;
  }
}

}  // namespace batch
