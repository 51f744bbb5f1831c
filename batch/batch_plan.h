// SPDX-License-Identifier: MIT
// Which tickers of a folder are converted: every .BAC file in any letter
// case, one of each set of names that differ only in case, and with -u only
// those whose .STK is missing or older.
#ifndef BAC2STK_BATCH_BATCH_PLAN_H_
#define BAC2STK_BATCH_BATCH_PLAN_H_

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
// never opened.
Plan MakePlan(std::vector<files::FolderEntry> bac,
              const std::vector<files::FolderEntry>& stk, bool update);

}  // namespace batch

#endif  // BAC2STK_BATCH_BATCH_PLAN_H_
