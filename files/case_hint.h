// SPDX-License-Identifier: MIT
// What bac2stk-all tells each of its runs about letter case, so that a run
// whose .STK is missing needs no listing of its own. Having watched the
// .STK folder from before it listed it, bac2stk-all knows whether a name
// that differs from TICKER.STK only in ASCII case can be there; each run
// gets a watch of its own, made before that look, for the time after. A
// run trusts the hint only for the folder and the name it was made for,
// and only where its own watch saw no such name made since. A forged hint
// can only make the caller's own run skip that search and write at the
// exact name, as a shell's `>` would.
#ifndef BAC2STK_FILES_CASE_HINT_H_
#define BAC2STK_FILES_CASE_HINT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/folder_listing.h"

namespace files {

// The descriptor a run's watch is handed on as, and the variable that
// tells the run about it.
inline constexpr int kCaseHintDescriptor = 3;
inline constexpr char kCaseHintVariable[] = "BAC2STK_CASE_HINT";

// bac2stk-all's side, for one folder.
class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Starts watching `folder` for the names made in it: before it is listed.
  void Start(std::string_view folder);
  // Takes the entries its listing found, once the listing is done.
  void Listed(const std::vector<FolderEntry>& entries);
  // For a run about to look for `name` in the folder: returns a new watch to
  // hand it (the caller closes its own copy) and puts the hint's text in
  // `*hint`; returns -1 where no hint can be given (no watch on this system,
  // one that lost track, or a name that differs from `name` only in case may
  // be there).
  int HintFor(std::string_view name, std::string* hint);
  // Closes this process's copy of a run's watch once the run has its own
  // (or was not started); -1 is no watch.
  void Handed(int run_watch);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A run's side: returns true where the hint this process was given vouches that
// no entry of the folder (device and inode) other than `name` itself matches
// `name` ignoring ASCII case, now. Taken once; false without a hint.
bool HintRulesOutCaseTwins(uint64_t device, uint64_t inode,
                           std::string_view name);

}  // namespace files

#endif  // BAC2STK_FILES_CASE_HINT_H_
