// SPDX-License-Identifier: MIT
// The life of the new file that takes the place of the one replaced: made
// beside it, written, synced, put in its place, and removed if the run ends
// before; and the leftovers of runs that died.
#ifndef BAC2STK_FILES_NEW_FILE_POSIX_H_
#define BAC2STK_FILES_NEW_FILE_POSIX_H_

#include <string>
#include <string_view>

#include "files/replace_rules_posix.h"
#include "util/status.h"

namespace files {

// Rule 16 of the replace rules: the hidden name of a new file made for the
// entry `leaf`, and whether `entry` is one.
std::string HiddenName(unsigned salt, std::string_view leaf);
bool IsHiddenNameFor(std::string_view entry, std::string_view leaf);

// One new file at a time per process may have a name before it is in place:
// a signal handler must be able to remove it, so its name lives in a global.
class NewFile {
 public:
  NewFile() = default;
  // A new file that was never put in place is removed.
  ~NewFile() { Discard(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the file in the target's folder: with no name at all where the
  // file system has unnamed files, else under a hidden name; either way
  // locked while this run lives. A replacement gets the old file's owner
  // and mode.
  util::Status Make(const Target& target);
  int fd() const { return fd_; }

  // The permission bits of the file read, for a file that replaces none.
  void LimitModeTo(unsigned source_mode) { source_mode_ = source_mode; }

  // For a file that is written out and synced: gives it its mode and a
  // hidden name if it has none, closes it, puts it in place of the target,
  // removes the leftovers of dead runs and syncs the folder.
  util::Status PutInPlace(const Target& target);

  void Discard();

 private:
  enum class Kind { kNone, kUnnamed, kNamed, kDone };

  util::Status MakeNamed(const Target& target);
  util::Status KeepOwnerAndMode(const Target& target);
  util::Status GiveNewMode();
  util::Status NameUnnamed(const Target& target);
  util::Status CopyToNamed(const Target& target);
  util::Status Rename(const Target& target, int own_fd);
  util::Status SwapBack(const Target& target, int own_fd, util::Status status);
  util::Status RenameChecked(const Target& target);
  util::Status SyncFolder(const Target& target, int spare_fd);

  int fd_ = -1;
  Kind kind_ = Kind::kNone;
  unsigned umask_ = 022;
  unsigned source_mode_ = 0666;
};

}  // namespace files

#endif  // BAC2STK_FILES_NEW_FILE_POSIX_H_
