// SPDX-License-Identifier: MIT
// Makes a file durable while it is still being written, so that the sync at
// its close has little left to wait for: the disk is started on what is
// written every few megabytes, and past a size the file is synced on a
// thread of its own. The thread is only a speed-up: where none can be
// started, the syncs are made as the file is written.
#ifndef BAC2STK_FILES_BACKGROUND_SYNC_POSIX_H_
#define BAC2STK_FILES_BACKGROUND_SYNC_POSIX_H_

#include <cstddef>
#include <memory>

#include "process/status.h"

namespace files {

// The disk is started on what is written each time this much more is.
inline constexpr size_t kWritebackStep = 8 << 20;
// From here on what is written is synced on the thread.
inline constexpr size_t kSyncInBackgroundAfter = 16 << 20;

class BackgroundSync {
 public:
  explicit BackgroundSync(int fd);
  // Stops the thread.
  ~BackgroundSync();
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  // Counts `size` more bytes written, and starts the disk on them or syncs
  // them as their total calls for. Returns the first failure of a sync
  // begun before.
  process::Status NoteWritten(size_t size);
  // Waits for the syncs begun and returns the first failure they had.
  process::Status Stop();

 private:
  struct Thread;

  int fd_;
  bool no_thread_ = false;  // none could be started: the syncs are inline
  size_t written_ = 0;
  size_t synced_ = 0;
  std::unique_ptr<Thread> thread_;
};

}  // namespace files

#endif  // BAC2STK_FILES_BACKGROUND_SYNC_POSIX_H_
