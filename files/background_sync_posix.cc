// SPDX-License-Identifier: MIT
#include "files/background_sync_posix.h"

#include <fcntl.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "files/file_calls_posix.h"
#include "process/error_table.h"
#include "process/program_end.h"
#include "process/worker_thread.h"

namespace files {
namespace {

// The one whose thread runs, for the end of the program to stop it.
BackgroundSync* g_running = nullptr;

// Reaches the object through g_running, since AddStopStep() is given a bare function; the failure
// that Stop() returns is dropped here.
void StopRunning() {
  if (g_running != nullptr) (void)g_running->Stop();
}

}  // namespace

// Requests that come while it syncs make one more sync.
struct BackgroundSync::Thread {
  // Guards `requested`, `stop` and `status`. `fd` needs no lock: it is set before the worker
  // starts and only read after.
  std::mutex mutex;
  std::condition_variable wake;
  bool requested = false;
  bool stop = false;
  process::Status status;  // the first failure
  int fd = -1;
  process::WorkerThread worker;

  static void Start(void* thread) { static_cast<Thread*>(thread)->Run(); }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      // The condition is tested under the lock before each sleep, so a notify sent while the
      // thread was busy syncing is not lost.
      wake.wait(lock, [this] { return requested || stop; });
      // Tested before the request is served: one still pending when Stop() is called gets no sync.
      if (stop) return;
      // Cleared before the sync, not after it: a request made meanwhile covers bytes this sync may
      // miss, and must survive for another round.
      requested = false;
      // Unlocked for the slow call, so that NoteWritten() never waits for the disk to post a
      // request or read the status.
      lock.unlock();
      // EINVAL means the descriptor is of a kind that cannot be synced, such as a pipe, and does
      // not count as a failure.
      const bool failed =
          ActiveFileCalls().fdatasync(fd) != 0 && errno != EINVAL;
      // Copied before the mutex is taken again, which may change errno.
      const int error = errno;
      lock.lock();
      if (failed && status.ok()) {
        status = process::WriteError(error);
      }
    }
  }
};

BackgroundSync::BackgroundSync(int fd) : fd_(fd) {}

BackgroundSync::~BackgroundSync() { (void)Stop(); }

process::Status BackgroundSync::NoteWritten(size_t size) {
  written_ += size;
  // With writes of 1 MiB, the total of 8 MiB starts writeback of bytes 0 to 8 MiB; at 16 MiB the
  // thread is started and asked for its first sync, at 24 MiB for the next.
  if (written_ - synced_ >= kWritebackStep) {
    if (written_ < kSyncInBackgroundAfter) {
      // Starts the disk on what is written so far, where the system can
      // without waiting for it.
      if (ActiveFileCalls().sync_file_range != nullptr) {
        ActiveFileCalls().sync_file_range(
            fd_, static_cast<long long>(synced_),
            static_cast<long long>(written_ - synced_));
      }
    } else {
      if (!thread_ && !no_thread_) {
        auto thread = std::make_unique<Thread>();
        thread->fd = fd_;
        // `thread_` is set only once the worker runs, so a non-null `thread_` always has something
        // for Stop() to join.
        if (thread->worker.Start(Thread::Start, thread.get())) {
          thread_ = std::move(thread);
          g_running = this;
          process::AddStopStep(StopRunning);
        } else {
          no_thread_ = true;  // at a process limit
        }
      }
      if (no_thread_) {
        // A failure returns before `synced_` moves on, so the next call tries the sync again.
        if (ActiveFileCalls().fdatasync(fd_) != 0 && errno != EINVAL) {
          return process::ErrorNumberFor(errno, process::IoSide::kWrite);
        }
        synced_ = written_;
        return process::kOk;
      }
      {
        std::lock_guard lock(thread_->mutex);
        thread_->requested = true;
      }
      thread_->wake.notify_one();
    }
    // Marks how far the disk has been asked to go, not what is known to be durable.
    synced_ = written_;
  }
  if (thread_) {
    std::lock_guard lock(thread_->mutex);
    return thread_->status;
  }
  return process::kOk;
}

process::Status BackgroundSync::Stop() {
  if (!thread_) return process::kOk;
  {
    std::lock_guard lock(thread_->mutex);
    thread_->stop = true;
  }
  thread_->wake.notify_one();
  // After the join nothing else touches `status`, so it is read without the lock.
  thread_->worker.Join();
  const process::Status status = thread_->status;
  // Makes a second Stop(), such as the destructor's, return kOk at once: a failure is handed out
  // by the first call only.
  thread_.reset();
  if (g_running == this) g_running = nullptr;
  return status;
}

}  // namespace files
