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
#include "batch/batch_loop.h"
#include "batch/batch_plan.h"
#include "batch/batch_records.h"
#include "batch/child_runner.h"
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
#include "process/standard_output.h"
#include "process/window_wait.h"
#include "util/ascii.h"
#include "util/printable_name.h"

namespace batch {
namespace {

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

void PrintDiagnostic(std::string_view text) {
  (void)process::WriteStandardError("bac2stk-all: " + std::string(text) + "\n");
}

// Returns the status of a batch that cannot run, after saying why.
int ReportCannotRun(std::string_view text) {
  PrintDiagnostic(text);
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
  // A set of its own, so the wait below can only report this one child.
  process::Children children;
  if (const process::Status started = children.Start(program, {"--version"}, 0);
      !started.ok()) {
    *why = process::ErrorText(started);
    return false;
  }
  size_t tag;
  process::ChildEnd end;
  // WaitForEnd() gives false when its time is up with no child ended, so this repeats until the
  // child ends, with no limit overall.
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
    return ReportCannotRun(util::PrintableName(arguments.bac_folder) + ": " +
                           process::ErrorText(listed));
  }
  const Plan plan = MakePlan(std::move(bac_entries), {}, false);
  if (!arguments.quiet) {
    for (const std::string& twin : plan.case_twins)
      PrintDiagnostic("warning: " + twin);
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
  // Width 0 switches the whole class off: Show() and Wipe() then write nothing.
  explicit ProgressShown(bool wanted)
      : width_(wanted ? process::StandardErrorTerminalWidth() : 0),
        start_(std::chrono::steady_clock::now()) {}

  void Show(Progress progress) {
    if (width_ == 0) return;
    if (progress.done > 0 && progress.done < progress.total) {
      const std::chrono::duration<double> spent =
          std::chrono::steady_clock::now() - start_;
      // The average time per finished ticker times the tickers left: 10 of 40 done in 5 seconds
      // gives 5 / 10 * 30 = 15. The condition above keeps `done` from being 0 here. Only this
      // call's copy of `progress` is changed.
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
    // A line of 50 columns after one of 60 is followed by 10 blanks, then written again so that
    // the cursor ends behind its text. An empty line thus blanks the old one and leaves the cursor
    // at the left edge.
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

// What a run of the batch needs, all checked before the first ticker.
struct Prepared {
  std::string bac2stk;
  std::vector<files::FolderEntry> stk_entries;  // as they were before
  Plan plan;
};

// Lists both folders, reads --from's list, finds bac2stk and tries it, and
// plans. Returns 0, or the exit status where something is wrong: then
// nothing is converted.
int Prepare(const BatchArguments& arguments, files::FolderWatch* stk_watch,
            Prepared* prepared) {
  std::vector<files::FolderEntry> bac_entries;
  // Watched from before it is listed, so that each run can be told whether
  // a name in another case can be there, and need not list it again.
  stk_watch->Start(arguments.stk_folder);
  if (const process::Status listed =
          files::ListFolder(arguments.bac_folder, ".bac", &bac_entries);
      !listed.ok()) {
    return ReportCannotRun(util::PrintableName(arguments.bac_folder) + ": " +
                           process::ErrorText(listed));
  }
  if (const process::Status listed = files::ListFolder(
          arguments.stk_folder, ".stk", &prepared->stk_entries);
      !listed.ok()) {
    return ReportCannotRun(util::PrintableName(arguments.stk_folder) + ": " +
                           process::ErrorText(listed));
  }
  stk_watch->Listed(prepared->stk_entries);
  std::string from_list;
  if (!arguments.from.empty()) {
    if (const process::Status read = ReadList(arguments.from, &from_list);
        !read.ok()) {
      return ReportCannotRun(util::PrintableName(arguments.from) + ": " +
                             process::ErrorText(read));
    }
  }
  std::string tried;
  prepared->bac2stk = FindBac2stk(&tried);
  if (prepared->bac2stk.empty()) {
    return ReportCannotRun("cannot find bac2stk (" +
                           util::PrintableName(tried) + ")");
  }
  // No screen for the children, so that none draws over another.
  process::SetEnvironment("TERM", "dumb");
  if (std::string why; !Runs(prepared->bac2stk, &why)) {
    return ReportCannotRun("cannot run " +
                           util::PrintableName(prepared->bac2stk) + ": " +
                           util::PrintableName(why));
  }

  prepared->plan =
      MakePlan(std::move(bac_entries), prepared->stk_entries, arguments.update);
  if (!arguments.from.empty()) {
    // The list's maker decided the case twins and warned of them.
    prepared->plan = PlanOfList(prepared->plan, SplitTickerList(from_list));
  }
  if (!arguments.quiet) {
    for (const std::string& twin : prepared->plan.case_twins) {
      PrintDiagnostic("warning: " + twin);
    }
  }
  return 0;
}

// After a Ctrl-C the .STK decides, not the status: Wine reports a run the
// Ctrl-C ended as 0, and a run whose conversion had begun completes it and
// exits with 255.
void RecountAfterBreak(const std::string& stk_folder,
                       const std::vector<files::FolderEntry>& stk_before,
                       const std::vector<Ticker>& tickers, BatchState* s) {
  std::vector<files::FolderEntry> stk_after;
  if (!files::ListFolder(stk_folder, ".stk", &stk_after).ok()) return;
  const std::set<std::string> written = NewStkFiles(stk_before, stk_after);
  const auto has_new_stk = [&](size_t index) {
    return written.contains(UpperCase(tickers[index].ticker + ".STK"));
  };
  for (const size_t index : s->converted) {
    if (has_new_stk(index)) continue;
    s->records[index] = NotRunRecord(tickers[index].ticker, "ended by Ctrl-C",
                                     "status 0 without a new .STK");
    --s->counts.converted;
    ++s->counts.failed;
  }
  for (const size_t index : s->broken) {
    if (!has_new_stk(index)) continue;
    s->records[index].clear();
    ++s->counts.converted;
    --s->counts.failed;
  }
}

// The list of failures and the count; returns the exit status.
int Report(const Prepared& prepared, const std::string& stk_folder,
           BatchState* s) {
  const std::vector<Ticker>& tickers = prepared.plan.tickers;
  if (s->breaks > 0) {
    RecountAfterBreak(stk_folder, prepared.stk_entries, tickers, s);
  }
  if (s->ended_by.signal == 0) s->ended_by = process::TakeEndRequest();
  if (s->breaks > 0 || s->ended_by.signal != 0) {
    s->counts.interrupted = true;
    if (s->ended_by.signal != 0) s->counts.cause = s->ended_by.name;
    for (size_t i = s->next; i < tickers.size(); ++i) {
      s->counts.not_started += tickers[i].action == Ticker::Action::kConvert;
    }
  }

  std::string list;
  for (const std::string& record : s->records) {
    if (!record.empty()) list += record + "\n";
  }
  const bool listed = process::WriteStandardOutput(list).ok();
  (void)process::WriteStandardError(CountLine(s->counts) + "\n");
  if (s->ended_by.signal != 0) {
    return process::BatchStatusForSignal(s->ended_by.signal);
  }
  if (s->breaks > 0) return process::kBatchInterrupted;
  return s->counts.failed > 0 || !listed ? process::kBatchSomeFailed
                                         : process::kBatchConverted;
}

int Convert(const BatchArguments& arguments) {
  files::FolderWatch stk_watch;
  Prepared prepared;
  if (const int wrong = Prepare(arguments, &stk_watch, &prepared); wrong != 0) {
    return wrong;
  }
  const std::vector<Ticker>& tickers = prepared.plan.tickers;
  BatchState state = Tally(tickers);
  // As many as bac2stk's own workers count: the processors of the
  // affinity mask, and no more than a CPU quota gives (asked only where
  // there is something to run: it reads the control group's files).
  const int jobs = arguments.jobs != 0        ? arguments.jobs
                   : state.progress.total > 0 ? files::UsableProcessors()
                                              : 1;
  ProgressShown shown(!arguments.quiet);
  ChildRunner runner(prepared.bac2stk, arguments.bac_folder,
                     arguments.stk_folder, &stk_watch);
  RunTickers(
      tickers, static_cast<size_t>(jobs), runner,
      [&shown](const Progress& progress) { shown.Show(progress); }, &state);
  shown.Wipe();
  return Report(prepared, arguments.stk_folder, &state);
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
      PrintDiagnostic(util::PrintableName(arguments.error));
      (void)process::WriteStandardError(
          "Try 'bac2stk-all --help' for more information.\n");
      return process::kBatchCannotRun;
    case BatchArguments::Kind::kList:
      return ListTickers(arguments);
    case BatchArguments::Kind::kRun:
      break;
  }
  return Convert(arguments);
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
