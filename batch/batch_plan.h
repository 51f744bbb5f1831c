// SPDX-License-Identifier: MIT
// Which tickers of a folder are converted: every .BAC file in any letter
// case, one of each set of names that differ only in case, and with -u only
// those whose .STK is missing or not newer by more than the time step.
#ifndef BAC2STK_BATCH_BATCH_PLAN_H_
#define BAC2STK_BATCH_BATCH_PLAN_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/folder_listing.h"

namespace batch {

struct Ticker {
  std::string name;    // the .BAC file's
  std::string ticker;  // the name without its extension
  enum class Action { kConvert, kUpToDate, kRefuse };
  Action action = Action::kConvert;
  // Why a refused one is not converted.
  std::string reason;
};

struct Plan {
  std::vector<Ticker> tickers;  // in byte order of their names
  // One for each name left out as the same ticker as another but for case.
  std::vector<std::string> case_twins;
};

// Returns how exact the times of a folder's files are, in nanoseconds: the
// coarsest of 2 s, 1 s, 10 ms, 1 ms, 1 us and 100 ns that every regular
// file's time is a whole number of (2 s on FAT, 10 ms on exFAT), else 0.
// A file system that keeps times to a step never gives a time between two.
int64_t TimeStep(const std::vector<files::FolderEntry>& entries);

// Returns the plan of a run: `bac` holds the entries of BACDIR ending in
// .BAC, `stk` those of STKDIR ending in .STK, any case. A folder or a
// dangling link is converted all the same, so that bac2stk gives its
// status; a FIFO, socket or device is never opened. Of case twins in a
// shared BACDIR, another user's gives way to the runner's or the folder
// owner's, as in bac2stk's own search; with `update`, a .STK is up to date
// only where bac2stk would replace it as a file (in a shared STKDIR a
// regular file of the runner's or the folder owner's) and it is newer than
// the .BAC by more than TimeStep() of either folder.
Plan MakePlan(std::vector<files::FolderEntry> bac,
              const std::vector<files::FolderEntry>& stk, bool update);

// Returns the list of --list and --from: each ticker followed by a NUL, as
// find -print0 writes names, so that a list holds any name a file may have.
std::string TickerList(const Plan& plan);
// Returns the names of such a list, in its order; the last one may lack its
// NUL, and an empty one between two NULs is the ticker of ".BAC".
std::vector<std::string> SplitTickerList(std::string_view list);

// Returns whether `ticker` names a file of the folder it is joined to, as
// bac2stk takes it: no separator of either system, and not "." or "..".
bool IsTickerName(std::string_view ticker);

// Returns what a run of the tickers `names` (a list from --list) converts, out
// of the plan of the whole folder, so that a list never decides the case twins
// again: each of the plan's tickers that it names, once; a name that is no
// ticker of the plan is refused (not a ticker's name, the twin of another but
// for letter case, or no .BAC there). In byte order of the tickers.
Plan PlanOfList(const Plan& plan, const std::vector<std::string>& names);

}  // namespace batch

#endif  // BAC2STK_BATCH_BATCH_PLAN_H_
