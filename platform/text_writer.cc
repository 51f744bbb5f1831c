#include "platform/text_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/error_numbers.h"
#include "platform/file_calls.h"
#include "platform/file_names.h"
#include "platform/program_end.h"

namespace platform {
namespace {

constexpr size_t kPageSize = 4096;

// The new file that is not yet in place, kept where a signal handler can
// remove it.
char g_temp_path[PATH_MAX + 32];
volatile sig_atomic_t g_temp_exists = 0;

void RemoveTempFile() {
  if (g_temp_exists) {
    unlink(g_temp_path);
    g_temp_exists = 0;
  }
}

// Keeps the end signals out while the new file and its record disagree.
class EndSignalsBlocked {
 public:
  EndSignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    sigprocmask(SIG_BLOCK, &block, &saved_);
  }
  ~EndSignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ActiveFileCalls().open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

// Syncs the file while the lines go on, so that the sync at the close does
// not wait for the whole file at once. Requests that come while it syncs
// make one more sync.
struct TextWriter::Syncer {
  std::mutex mutex;
  std::condition_variable wake;
  bool requested = false;
  bool stop = false;
  int status = 0;  // the first failure
  std::thread thread;

  void Run(int fd) {
    // Signals go to the main thread, which blocks them where it must.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return requested || stop; });
      if (stop) return;
      requested = false;
      lock.unlock();
      const bool failed = fdatasync(fd) != 0 && errno != EINVAL;
      const int error = errno;
      lock.lock();
      if (failed && status == 0) status = ErrorNumberFor(error, IoSide::kWrite);
    }
  }
};

TextWriter::TextWriter(size_t buffer_size)
    : buffer_size_(std::max(buffer_size, kWriteSlack)),
      storage_(new char[buffer_size_ + kWriteSlack + kPageSize]),
      // The kernel copies from a page-aligned buffer several times faster.
      buffer_(storage_.get() +
              (kPageSize -
               reinterpret_cast<uintptr_t>(storage_.get()) % kPageSize) %
                  kPageSize) {}

TextWriter::~TextWriter() { StopSyncer(); }

void TextWriter::RequestSync() {
  if (!syncer_) {
    syncer_ = std::make_unique<Syncer>();
    syncer_->thread =
        std::thread([s = syncer_.get(), fd = fd_] { s->Run(fd); });
  }
  {
    std::lock_guard lock(syncer_->mutex);
    syncer_->requested = true;
  }
  syncer_->wake.notify_one();
}

int TextWriter::StopSyncer() {
  if (!syncer_) return 0;
  {
    std::lock_guard lock(syncer_->mutex);
    syncer_->stop = true;
  }
  syncer_->wake.notify_one();
  syncer_->thread.join();
  const int status = syncer_->status;
  syncer_.reset();
  return status;
}

int TextWriter::Create() {
  mode_t mode = 0666;  // less the umask, as for any new file
  bool keep_mode = false;
  switch (ResolveName(name_, &target_)) {
    case NameState::kPathMissing:
      return kPathNotFound;
    case NameState::kFound: {
      struct stat st;
      if (lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Writing to a link writes the file it points to.
        if (char* real = realpath(target_.c_str(), nullptr)) {
          target_ = real;
          free(real);
        }
      }
      if (stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return kAccessDenied;
        // A file that may not be written is not replaced either.
        if (access(target_.c_str(), W_OK) != 0) {
          return ErrorNumberFor(errno, IoSide::kWrite);
        }
        // A device or a pipe is written as it is, never replaced by a file.
        if (!S_ISREG(st.st_mode)) {
          fd_ = OpenRetrying(target_.c_str(), O_WRONLY | O_CLOEXEC, 0);
          if (fd_ < 0) return ErrorNumberFor(errno, IoSide::kWrite);
          used_ = 0;
          return 0;
        }
        mode = st.st_mode & 07777;
        keep_mode = true;
      }
      break;
    }
    case NameState::kLeafMissing:
    case NameState::kUnknown:
      break;
  }
  static bool hook_added = false;
  if (!hook_added) {
    AddKillHook(RemoveTempFile);
    hook_added = true;
  }
  const std::string folder = FolderOf(target_);
  for (int attempt = 0;; ++attempt) {
    unsigned int salt = 0;
    if (getrandom(&salt, sizeof salt, GRND_NONBLOCK) != sizeof salt) {
      salt = static_cast<unsigned int>(getpid()) * 7919u + attempt;
    }
    EndSignalsBlocked blocked;
    snprintf(g_temp_path, sizeof g_temp_path, "%s/.bac2stk-%08x",
             folder.c_str(), salt);
    const int fd =
        OpenRetrying(g_temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     keep_mode ? 0600 : mode);
    if (fd >= 0) {
      g_temp_exists = 1;
      fd_ = fd;
      break;
    }
    if (errno != EEXIST || attempt >= 100) {
      return ErrorNumberFor(errno, IoSide::kWrite);
    }
  }
  replaces_ = true;
  if (keep_mode) fchmod(fd_, mode);
  used_ = 0;
  return 0;
}

int TextWriter::WriteLine(std::string_view text) {
  // A long text in pieces of what the buffer has room for; a short one with
  // its CR LF may reach into the room past the end.
  while (text.size() + 2 > kWriteSlack) {
    const size_t n = std::min(buffer_size_ - used_, text.size());
    std::memcpy(buffer_ + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
    if (used_ == buffer_size_) {
      if (const int status = WriteFullBuffer()) return status;
    }
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
  buffer_[used_++] = '\r';
  buffer_[used_++] = '\n';
  return used_ < buffer_size_ ? 0 : WriteFullBuffer();
}

int TextWriter::Flush() {
  if (const int status = WriteOut(used_)) return status;
  if (const int status = StopSyncer()) return status;
  used_ = 0;
  return 0;
}

int TextWriter::WriteFullBuffer() {
  if (const int status = WriteOut(buffer_size_)) return status;
  used_ -= buffer_size_;
  std::memmove(buffer_, buffer_ + buffer_size_, used_);
  return 0;
}

int TextWriter::WriteOut(size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ActiveFileCalls().write(fd_, buffer_ + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrorNumberFor(errno, IoSide::kWrite);
    if (n == 0) return kDiskFull;
    done += static_cast<size_t>(n);
  }
  written_ += size;
  if (written_ - synced_ >= kWritebackStep) {
    if (written_ >= kSyncInBackgroundAfter) {
      RequestSync();
    } else {
      // Starts the disk on what is written so far.
      sync_file_range(fd_, static_cast<off_t>(synced_),
                      static_cast<off_t>(written_ - synced_),
                      SYNC_FILE_RANGE_WRITE);
    }
    synced_ = written_;
  }
  if (syncer_) {
    std::lock_guard lock(syncer_->mutex);
    if (syncer_->status != 0) return syncer_->status;
  }
  return 0;
}

int TextWriter::Close() {
  if (const int status = Flush()) return status;
  if (ActiveFileCalls().fsync(fd_) != 0 && errno != EINVAL) {
    return ErrorNumberFor(errno, IoSide::kWrite);
  }
  const int fd = fd_;
  fd_ = -1;
  if (ActiveFileCalls().close(fd) != 0 && errno != EINTR) {
    return ErrorNumberFor(errno, IoSide::kWrite);
  }
  if (!replaces_) return 0;
  {
    EndSignalsBlocked blocked;
    if (ActiveFileCalls().rename(g_temp_path, target_.c_str()) != 0) {
      return ErrorNumberFor(errno, IoSide::kWrite);
    }
    g_temp_exists = 0;
  }
  // The folder is not synced: after a crash either name may stand, and each
  // holds a whole file.
  replaces_ = false;
  return 0;
}

}  // namespace platform
