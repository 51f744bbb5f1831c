// SPDX-License-Identifier: MIT
// P12: the new file, complete and synced under its hidden name, put in the
// place of the target: renamed there where nothing stands, or exchanged
// with what stands there if that may go, which then goes under the hidden
// name; anything else is put back and the run fails.
#ifndef BAC2STK_FILES_PUT_IN_PLACE_POSIX_H_
#define BAC2STK_FILES_PUT_IN_PLACE_POSIX_H_

#include <string>

#include "files/replace_rules_posix.h"
#include "process/status.h"

namespace files {

class Placement {
 public:
  // `own_fd`: the new file, open, for as long as this lives.
  Placement(const Target& target, int own_fd);
  // Closes what it still holds.
  ~Placement();
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;

  // Puts the new file in place: its life is then kInPlace, or kExchanged
  // where what it displaced is to go by RemoveDisplaced.
  // REQUIRES: PendingLife() is kHidden; the end signals blocked; the place
  // lock held where it could be had.
  process::Status Rename();

  // Removes what the exchange displaced while the hidden name still names
  // it; where that fails, puts it back if the new file is still in place.
  // REQUIRES: PendingLife() is kExchanged; the end signals blocked.
  process::Status RemoveDisplaced();

  // Lets go of the file that stood at the name, held since the exchange.
  void LetGoOfStanding();

  // Returns a large displaced file, still open once its name went, for its
  // last close to run aside; -1 if none. The caller closes it.
  int TakeOldFile();

  // Returns the hidden name of a friend's file that this run's exchange
  // displaced, put in place just before it by a run that went without the
  // place lock, or empty. It goes once that run ends (RemoveIfDead).
  const std::string& friends_file() const { return friends_file_; }

 private:
  process::Status RenameChecked();
  process::Status SwapBack(process::Status status);
  void HoldStanding();

  const Target& target_;
  const int own_fd_;
  // The file that stood at the name just before the exchange, open and
  // locked (P16) so that no cleaner takes it while this run still acts on
  // it; -1 where it could not be opened.
  int held_fd_ = -1;
  EntryInfo held_info_;
  // What the exchange displaced, to go.
  EntryInfo displaced_info_;
  bool displaced_large_ = false;  // of kLargeFile or more
  int old_fd_ = -1;
  std::string friends_file_;
};

}  // namespace files

#endif  // BAC2STK_FILES_PUT_IN_PLACE_POSIX_H_
