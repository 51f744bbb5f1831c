// SPDX-License-Identifier: MIT
#include "batch/batch_plan.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string_view>

#include "util/ascii.h"
#include "util/printable_name.h"

namespace batch {
namespace {

// Decides for each .BAC entry whether it is converted, skipped as up to date or refused.
// MakePlan() sorts the .BAC entries, indexes the .STK entries by upper-cased name, then walks the
// sorted list once, dropping case twins before it looks at kinds and times. The index holds
// pointers into `stk`, which must not change while it is in use.
constexpr size_t kExtension = 4;  // ".BAC", ".STK"

// Names that differ only in ASCII case share it.
std::string CaseKey(std::string_view text) {
  std::string key(text);
  for (char& c : key) c = util::AsciiUpper(c);
  return key;
}

// Null means that nothing speaks against the kind, and the entry goes on to the time check or
// straight to conversion.
const char* Refusal(files::EntryKind kind) {
  switch (kind) {
    case files::EntryKind::kFifo:
      return "a FIFO, not a file";
    case files::EntryKind::kSocket:
      return "a socket, not a file";
    case files::EntryKind::kDevice:
      return "a device, not a file";
    default:
      return nullptr;
  }
}

// The .STK that bac2stk replaces for `ticker`: TICKER.STK itself, else the
// first in byte order that matches it ignoring case and, in a shared
// folder, is not another user's.
const files::FolderEntry* StkOf(
    const std::string& ticker,
    const std::multimap<std::string, const files::FolderEntry*>& by_key) {
  const std::string exact = ticker + ".STK";
  const auto [first, last] = by_key.equal_range(CaseKey(exact));
  const files::FolderEntry* found = nullptr;
  for (auto it = first; it != last; ++it) {
    if (it->second->name == exact) return it->second;
    if (it->second->foreign) continue;
    if (found == nullptr || it->second->name < found->name) found = it->second;
  }
  return found;
}

// Whether bac2stk would replace `stk` as a file of its own: in a shared
// folder only a regular file of the runner's or the folder owner's, never
// what a link leads to; elsewhere any file a link leads to.
bool ReplacedAsAFile(const files::FolderEntry& stk) {
  if (stk.kind != files::EntryKind::kFile) return false;
  return !stk.shared || (!stk.link && !stk.foreign);
}

// The coarsest step of these that every time in `entries` is a whole
// number of; 0 where none is.
constexpr int64_t kSteps[] = {2'000'000'000, 1'000'000'000, 10'000'000,
                              1'000'000,     1'000,         100};

}  // namespace

int64_t TimeStep(const std::vector<files::FolderEntry>& entries) {
  size_t coarsest = 0;
  bool any = false;
  for (const files::FolderEntry& entry : entries) {
    // A link's time is another folder's.
    if (entry.kind != files::EntryKind::kFile || entry.link) continue;
    any = true;
    while (coarsest < std::size(kSteps) &&
           entry.modified % kSteps[coarsest] != 0) {
      ++coarsest;
    }
    if (coarsest == std::size(kSteps)) return 0;
  }
  return any ? kSteps[coarsest] : 0;
}

Plan MakePlan(std::vector<files::FolderEntry> bac,
              const std::vector<files::FolderEntry>& stk, bool update) {
  std::sort(bac.begin(), bac.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  std::multimap<std::string, const files::FolderEntry*> stk_by_key;
  for (const files::FolderEntry& entry : stk) {
    stk_by_key.emplace(CaseKey(entry.name), &entry);
  }
  // A .STK is up to date only where it is newer than its .BAC by more than
  // either file system's step, so that a .BAC rewritten within the step
  // after its conversion, on FAT say, is converted again.
  const int64_t step = update ? std::max(TimeStep(bac), TimeStep(stk)) : 0;

  // Of the names that differ only in case, the first in byte order that is
  // not another user's in a shared folder: the one bac2stk itself would
  // take, and whose .STK it writes.
  std::map<std::string, const files::FolderEntry*> chosen;  // by CaseKey
  for (const files::FolderEntry& entry : bac) {
    if (entry.name.size() < kExtension) continue;
    const auto [it, added] = chosen.emplace(CaseKey(entry.name), &entry);
    if (!added && it->second->foreign && !entry.foreign) it->second = &entry;
  }
  Plan plan;
  for (const files::FolderEntry& entry : bac) {
    if (entry.name.size() < kExtension) continue;
    const files::FolderEntry& first = *chosen.at(CaseKey(entry.name));
    if (&first != &entry) {
      plan.case_twins.push_back(util::PrintableName(entry.name) +
                                " not converted: the same ticker as " +
                                util::PrintableName(first.name) +
                                " but for letter case" +
                                (entry.foreign && !first.foreign
                                     ? ", and another user's in a shared folder"
                                     : ""));
      continue;
    }
    Ticker ticker;
    ticker.name = entry.name;
    ticker.ticker = entry.name.substr(0, entry.name.size() - kExtension);
    if (const char* refusal = Refusal(entry.kind)) {
      ticker.action = Ticker::Action::kRefuse;
      ticker.reason = refusal;
    } else if (update && entry.kind == files::EntryKind::kFile) {
      const files::FolderEntry* old = StkOf(ticker.ticker, stk_by_key);
      // As make and cp -u decide, where times are exact; anything bac2stk
      // would not replace as a file of its own is run, for its answer.
      if (old != nullptr && ReplacedAsAFile(*old) &&
          old->modified - step > entry.modified) {
        ticker.action = Ticker::Action::kUpToDate;
      }
    }
    plan.tickers.push_back(std::move(ticker));
  }
  return plan;
}

std::string TickerList(const Plan& plan) {
  std::string list;
  for (const Ticker& ticker : plan.tickers) {
    list += ticker.ticker;
    list += '\0';
  }
  return list;
}

std::vector<std::string> SplitTickerList(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    const size_t end = list.find('\0');
    names.emplace_back(list.substr(0, end));
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return names;
}

bool IsTickerName(std::string_view ticker) {
  return ticker.find_first_of("/\\") == std::string_view::npos &&
         ticker.find('\0') == std::string_view::npos && ticker != "." &&
         ticker != "..";
}

Plan PlanOfList(const Plan& plan, const std::vector<std::string>& names) {
  std::map<std::string_view, const Ticker*> by_ticker;
  std::map<std::string, const Ticker*> by_key;
  for (const Ticker& ticker : plan.tickers) {
    by_ticker.emplace(ticker.ticker, &ticker);
    by_key.emplace(CaseKey(ticker.ticker), &ticker);
  }
  std::map<std::string_view, Ticker> chosen;  // by ticker, once each
  for (const std::string& name : names) {
    if (chosen.contains(name)) continue;
    Ticker ticker;
    if (!IsTickerName(name)) {
      ticker.ticker = name;
      ticker.action = Ticker::Action::kRefuse;
      ticker.reason = "not a ticker's name";
    } else if (const auto found = by_ticker.find(name);
               found != by_ticker.end()) {
      ticker = *found->second;
    } else {
      ticker.ticker = name;
      ticker.action = Ticker::Action::kRefuse;
      const auto twin = by_key.find(CaseKey(name));
      ticker.reason = twin == by_key.end()
                          ? "no .BAC file"
                          : "the same ticker as " + twin->second->name +
                                " but for letter case";
    }
    chosen.emplace(name, std::move(ticker));
  }
  Plan of_list;
  for (auto& [name, ticker] : chosen) {
    of_list.tickers.push_back(std::move(ticker));
  }
  return of_list;
}

}  // namespace batch
