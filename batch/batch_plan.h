// SPDX-License-Identifier: MIT
// Which tickers of a folder are converted: every .BAC file in any letter
// case, one of each set of names that differ only in case, and with -u only
// those whose .STK is missing or older.
#ifndef BAC2STK_BATCH_BATCH_PLAN_H_
#define BAC2STK_BATCH_BATCH_PLAN_H_

#include <cstdint>
#include <string>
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

// `bac` holds the entries of BACDIR ending in .BAC, `stk` those of STKDIR
// ending in .STK, any case. A folder or a dangling link is converted all
// the same, so that bac2stk gives its status; a FIFO, socket or device is
// never opened. Of case twins in a shared BACDIR, another user's gives way
// to the runner's or the folder owner's, as in bac2stk's own search; with
// `update`, a .STK is up to date only where bac2stk would replace it as a
// file (in a shared STKDIR a regular file of the runner's or the folder
// owner's) and it is newer than the .BAC by more than TimeStep() of either
// folder.
// How exact the times of a folder's files are, in nanoseconds: the
// coarsest of 2 s, 1 s, 10 ms, 1 ms, 1 us and 100 ns that every regular
// file's time is a whole number of (2 s on FAT, 10 ms on exFAT), else 0.
// A file system that keeps times to a step never gives a time between two.
int64_t TimeStep(const std::vector<files::FolderEntry>& entries);

Plan MakePlan(std::vector<files::FolderEntry> bac,
              const std::vector<files::FolderEntry>& stk, bool update);

}  // namespace batch

#endif  // BAC2STK_BATCH_BATCH_PLAN_H_
