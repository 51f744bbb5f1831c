// SPDX-License-Identifier: MIT
// The life of the new file that takes the place of the one replaced: made
// beside it, written, synced, put in its place, and removed if the run ends
// before; and the leftovers of runs that died. Each system keeps its own
// steps (new_file_posix.cc, new_file_win32.cc).
#ifndef BAC2STK_FILES_NEW_FILE_H_
#define BAC2STK_FILES_NEW_FILE_H_

#include <cstdint>
#include <memory>

#include "process/status.h"

namespace files {

// What the replace rules found for the .STK: each system's own.
struct Target;

// One new file at a time per process may be pending: an early end (a signal
// handler, a console's close event) must be able to remove it, so the system
// keeps it in a global.
class NewFile {
 public:
  NewFile();
  // A new file that was never put in place is removed.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the file in the target's folder, hidden until it is in place (or,
  // on Linux, with no name at all); a replacement gets what the replaced
  // file had that the system keeps (owner and mode, attributes).
  // REQUIRES: the target is the one later put in place, and no other
  // NewFile of this process is pending.
  process::Status Make(const Target& target);
  // Returns the open file, as the system names it: a descriptor, or a HANDLE
  // on Windows.
  intptr_t system_file() const;

  // Limits the mode of a file that replaces none to `source_mode`, the
  // permission bits of the file read (POSIX; Windows has no such bits).
  void LimitModeTo(unsigned source_mode);

  // For a file that is written out and synced: puts it in place of the
  // target (renaming it over the target), removes the leftovers of dead
  // runs and makes the rename durable.
  process::Status PutInPlace(const Target& target);

  void Discard();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace files

#endif  // BAC2STK_FILES_NEW_FILE_H_
