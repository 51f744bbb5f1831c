// SPDX-License-Identifier: MIT
// The locks runs take: a shared one on each run's own file and on what it
// displaces, which tells a live run's file from a dead one's (P16); the same
// lock taken alone by whoever removes such a file; and the folder's lock
// that makes putting a file in place one step per folder (P12). None of
// them is needed for safety: the checks hold without them, and a file
// system without locks goes on without.
#ifndef BAC2STK_FILES_RUN_LOCKS_POSIX_H_
#define BAC2STK_FILES_RUN_LOCKS_POSIX_H_

#include "files/replace_rules_posix.h"

namespace files {

// Returns the monotonic clock in nanoseconds: every wait of the locks is
// measured by it.
long long MonotonicNs();

// Takes the shared lock of the file open as `fd` without waiting. Returns
// false where a cleaner holds it (it is removing the file as a leftover);
// true where it was had, or locks are not supported.
bool LockShared(int fd);

// Takes the lock of the file open as `fd` alone, waiting `wait_ns` at most
// for the runs that hold it shared to let it go. Returns whether it was had.
bool LockAlone(int fd, long long wait_ns);

// The folder's lock while it lives, taken without waiting, and waited for a
// moment at most, only while friends alone hold it: another user may open
// the folder and lock it too, and is gone around at once. A folder that
// cannot be read goes without.
class PlaceLock {
 public:
  explicit PlaceLock(const Target& target);
  ~PlaceLock();
  PlaceLock(const PlaceLock&) = delete;
  PlaceLock& operator=(const PlaceLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace files

#endif  // BAC2STK_FILES_RUN_LOCKS_POSIX_H_
