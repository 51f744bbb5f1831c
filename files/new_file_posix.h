// The life of the new file that takes the place of the one replaced: made
// beside it, written, synced, put in its place, and removed if the run ends
// before.
#ifndef BAC2STK_FILES_NEW_FILE_POSIX_H_
#define BAC2STK_FILES_NEW_FILE_POSIX_H_

#include "files/replace_rules_posix.h"
#include "util/status.h"

namespace files {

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
  // file system has unnamed files (and /proc can name it later), else under
  // a hidden name. A replacement gets the old file's owner and mode.
  util::Status Make(const Target& target);
  int fd() const { return fd_; }

  // For a file that is written out and synced: gives it a hidden name if it
  // has none, closes it, renames it over the target and syncs the folder.
  util::Status PutInPlace(const Target& target);

  void Discard();

 private:
  enum class Kind { kNone, kUnnamed, kNamed, kDone };

  util::Status KeepOwnerAndMode(const Target& target);
  util::Status NameUnnamed(int folder_fd);
  util::Status SyncFolder(const Target& target, int spare_fd);

  int fd_ = -1;
  Kind kind_ = Kind::kNone;
};

}  // namespace files

#endif  // BAC2STK_FILES_NEW_FILE_POSIX_H_
