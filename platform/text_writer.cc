#include "platform/text_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/error_numbers.h"
#include "platform/file_calls.h"
#include "platform/file_names.h"
#include "platform/program_end.h"

namespace platform {
namespace {

// A link followed this many times is taken for a loop, as the kernel does.
constexpr int kMaxLinks = 40;

// The new file while it has a name but is not in place, kept where a signal
// handler can remove it. Written with the end signals blocked, and published
// by `g_pending_exists` last.
int g_pending_folder_fd = -1;
char g_pending_name[32];
volatile sig_atomic_t g_pending_exists = 0;

void RemovePendingFile() {
  if (g_pending_exists) {
    unlinkat(g_pending_folder_fd, g_pending_name, 0);
    g_pending_exists = 0;
  }
}

void PublishPending(int folder_fd, const char* name) {
  static bool hook_added = false;
  if (!hook_added) {
    AddKillHook(RemovePendingFile);
    hook_added = true;
  }
  g_pending_folder_fd = folder_fd;
  std::snprintf(g_pending_name, sizeof g_pending_name, "%s", name);
  std::atomic_signal_fence(std::memory_order_release);
  g_pending_exists = 1;
}

void ForgetPending() { g_pending_exists = 0; }

// A fresh hidden name for the new file.
void TempName(char (&name)[32], int attempt) {
  unsigned int salt = 0;
  if (getrandom(&salt, sizeof salt, GRND_NONBLOCK) != sizeof salt) {
    salt = static_cast<unsigned int>(getpid()) * 7919u +
           static_cast<unsigned int>(attempt);
  }
  std::snprintf(name, sizeof name, ".bac2stk-%08x", salt);
}

// Gives the new file a hidden name in `folder_fd`: `make(name)` creates the
// entry, or fails with EEXIST when the name is taken and another is tried.
// The name is published for removal in the same breath, with the end
// signals out.
template <typename Make>
int MakeHiddenEntry(int folder_fd, Make make) {
  for (int attempt = 0;; ++attempt) {
    char name[32];
    TempName(name, attempt);
    EndSignalsBlocked blocked;
    if (make(name)) {
      PublishPending(folder_fd, name);
      return 0;
    }
    if (errno != EEXIST || attempt >= 100) {
      return ErrorNumberFor(errno, IoSide::kWrite);
    }
  }
}

// In a sticky folder that everyone may write to, an entry that belongs to
// neither the runner nor the folder's owner was put there by someone else:
// following or writing it would act for them.
bool IsForeign(const struct stat& entry, const struct stat& folder) {
  const bool shared =
      (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && entry.st_uid != geteuid() && entry.st_uid != folder.st_uid;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int ReadLink(int folder_fd, const std::string& name, std::string* target) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n =
        readlinkat(folder_fd, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) < buffer.size()) {
      target->assign(buffer.data(), static_cast<size_t>(n));
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool InGroup(gid_t group) {
  if (getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) !=
                        groups.begin() + got;
}

// fsync, where only what cannot be synced (a pipe, a terminal) may refuse.
int SyncFile(int fd) {
  if (ActiveFileCalls().fsync(fd) == 0) return 0;
  const int error = errno;
  struct stat st;
  if (error == EINVAL && fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISDIR(st.st_mode)) {
    return 0;
  }
  return ErrorNumberFor(error, IoSide::kWrite);
}

int CloseFile(int fd) {
  // After EINTR the descriptor is gone all the same.
  if (ActiveFileCalls().close(fd) != 0 && errno != EINTR) {
    return ErrorNumberFor(errno, IoSide::kWrite);
  }
  return 0;
}

// The unnamed file's path under /proc, through which it gets a name.
void ProcPath(int fd, char (&path)[40]) {
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
}

bool CanNameLater(int fd) {
  char path[40];
  ProcPath(fd, path);
  char target[8];
  return readlink(path, target, sizeof target) > 0;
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
      storage_(buffer_size_ + kWriteSlack),
      buffer_(storage_.data()) {}

TextWriter::~TextWriter() {
  StopSyncer();
  Discard();
}

void TextWriter::RequestSync() {
  if (!syncer_) {
    syncer_ = std::make_unique<Syncer>();
    // Born with every signal blocked, so that none reaches it before it
    // blocks them itself.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
    syncer_->thread =
        std::thread([s = syncer_.get(), fd = fd_] { s->Run(fd); });
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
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

void TextWriter::Attach(int fd) {
  fd_ = fd;
  kind_ = Kind::kAttached;
}

void TextWriter::Discard() {
  if (kind_ == Kind::kNamed || kind_ == Kind::kUnnamed) {
    EndSignalsBlocked blocked;
    RemovePendingFile();
  }
  if (fd_ >= 0 && kind_ != Kind::kAttached) close(fd_);
  if (folder_fd_ >= 0) close(folder_fd_);
  fd_ = -1;
  folder_fd_ = -1;
}

int TextWriter::Create() {
  used_ = 0;
  if (const int status = FindTarget()) return status;
  if (kind_ == Kind::kInPlace) return 0;
  if (const int status = MakeNewFile()) return status;
  if (target_exists_) {
    if (const int status = KeepOwnerAndMode()) {
      Discard();
      return status;
    }
  }
  return 0;
}

int TextWriter::OpenFolder(int base_fd, const char* path) {
  int fd = OpenRetrying(base_fd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  folder_readable_ = fd >= 0;
  // A folder that may be written but not read still takes the file.
  if (fd < 0 && errno == EACCES) {
    fd = OpenRetrying(base_fd, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    return errno == ENOENT ? kPathNotFound
                           : ErrorNumberFor(errno, IoSide::kWrite);
  }
  if (folder_fd_ >= 0) close(folder_fd_);
  folder_fd_ = fd;
  if (fstat(fd, &folder_stat_) != 0) {
    return ErrorNumberFor(errno, IoSide::kWrite);
  }
  return 0;
}

int TextWriter::FindTarget() {
  const size_t slash = name_.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                          : name_.substr(0, slash);
  leaf_ = slash == std::string::npos ? name_ : name_.substr(slash + 1);
  std::string resolved;
  int search_error = 0;
  switch (ResolveName(folder, &resolved, &search_error)) {
    case NameState::kPathMissing:
    case NameState::kLeafMissing:
      return kPathNotFound;
    case NameState::kSearchFailed:
      return ErrorNumberFor(search_error, IoSide::kRead);
    case NameState::kFound:
    case NameState::kUnknown:
      break;
  }
  if (const int status = OpenFolder(AT_FDCWD, resolved.c_str())) {
    return status;
  }
  struct stat st;
  if (fstatat(folder_fd_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return ErrorNumberFor(errno, IoSide::kWrite);
    std::string match;
    if (const int error = FindIgnoringCase(folder_fd_, leaf_, &match)) {
      return ErrorNumberFor(error, IoSide::kRead);
    }
    if (match.empty()) return 0;  // a new file
    leaf_ = match;
    if (fstatat(folder_fd_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return ErrorNumberFor(errno, IoSide::kWrite);
    }
  }
  // Where the name itself lives, for the plain open that checks the end of
  // the walk below; kept apart once a link leads elsewhere.
  int entry_folder_fd = folder_fd_;
  const std::string entry_name = leaf_;
  const int status = [&]() -> int {
    for (int links = 0; S_ISLNK(st.st_mode); ++links) {
      if (IsForeign(st, folder_stat_)) return kAccessDenied;
      if (links == kMaxLinks) return ErrorNumberFor(ELOOP, IoSide::kWrite);
      std::string target;
      if (const int error = ReadLink(folder_fd_, leaf_, &target)) {
        return ErrorNumberFor(error, IoSide::kWrite);
      }
      const size_t cut = target.find_last_of('/');
      const std::string target_leaf =
          cut == std::string::npos ? target : target.substr(cut + 1);
      if (target_leaf.empty() || target_leaf == "." || target_leaf == "..") {
        return kAccessDenied;  // a folder
      }
      if (cut != std::string::npos) {
        const std::string target_folder =
            cut == 0 ? "/" : target.substr(0, cut);
        const int link_folder_fd = folder_fd_;
        if (folder_fd_ == entry_folder_fd) folder_fd_ = -1;  // kept open
        if (const int s = OpenFolder(link_folder_fd, target_folder.c_str())) {
          return s;
        }
      }
      leaf_ = target_leaf;
      if (fstatat(folder_fd_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A dangling link: the file it names is made, as a redirection would.
        if (errno == ENOENT) return 0;
        return ErrorNumberFor(errno, IoSide::kWrite);
      }
    }
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    if (IsForeign(st, folder_stat_)) return kAccessDenied;
    return OpenInPlace(entry_folder_fd, entry_name);
  }();
  if (entry_folder_fd != folder_fd_) close(entry_folder_fd);
  return status;
}

// Opens the name as a plain open() would, which also asks the kernel whether
// it may be written, and checks that this is the file found. A FIFO or a
// device is then kept open to be written; a file is replaced later.
int TextWriter::OpenInPlace(int entry_folder_fd,
                            const std::string& entry_name) {
  struct stat found;
  if (fstatat(folder_fd_, leaf_.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
    return ErrorNumberFor(errno, IoSide::kWrite);
  }
  // Never waits for a reader: a FIFO without one fails at once.
  const int fd = OpenRetrying(entry_folder_fd, entry_name.c_str(),
                              O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return ErrorNumberFor(errno, IoSide::kWrite);
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !SameFile(opened, found)) {
    close(fd);
    return kAccessDenied;  // the name changed under us
  }
  target_exists_ = true;
  target_stat_ = opened;
  if (S_ISREG(opened.st_mode)) {
    close(fd);
    return 0;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  kind_ = Kind::kInPlace;
  return 0;
}

int TextWriter::MakeNewFile() {
  // A replacement gets its mode once it has its owner.
  const mode_t mode = target_exists_ ? 0600 : 0666;
  int fd =
      OpenRetrying(folder_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0 && !CanNameLater(fd)) {
    close(fd);
    fd = -1;
    errno = EOPNOTSUPP;
  }
  if (fd >= 0) {
    fd_ = fd;
    kind_ = Kind::kUnnamed;
    return 0;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return ErrorNumberFor(errno, IoSide::kWrite);
  }
  // No unnamed files here: a hidden name, removed if the program ends early.
  const int status = MakeHiddenEntry(folder_fd_, [&](const char* name) {
    fd_ = OpenRetrying(folder_fd_, name,
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       mode);
    return fd_ >= 0;
  });
  if (status == 0) kind_ = Kind::kNamed;
  return status;
}

// The owner and group of the replaced file where the runner may give them,
// and its permission bits without set-user-ID, set-group-ID or sticky.
int TextWriter::KeepOwnerAndMode() {
  const bool privileged = geteuid() == 0;
  const uid_t owner = privileged || target_stat_.st_uid == geteuid()
                          ? target_stat_.st_uid
                          : static_cast<uid_t>(-1);
  const gid_t group = privileged || InGroup(target_stat_.st_gid)
                          ? target_stat_.st_gid
                          : static_cast<gid_t>(-1);
  struct stat now;
  if (fstat(fd_, &now) != 0) return ErrorNumberFor(errno, IoSide::kWrite);
  const bool owner_differs =
      owner != static_cast<uid_t>(-1) && owner != now.st_uid;
  const bool group_differs =
      group != static_cast<gid_t>(-1) && group != now.st_gid;
  if ((owner_differs || group_differs) &&
      ActiveFileCalls().fchown(fd_, owner, group) != 0) {
    return ErrorNumberFor(errno, IoSide::kWrite);
  }
  if (ActiveFileCalls().fchmod(fd_, target_stat_.st_mode & 0777) != 0) {
    return ErrorNumberFor(errno, IoSide::kWrite);
  }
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
  std::memcpy(buffer_ + used_, kLineEnd, 2);
  used_ += 2;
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
  if (const int status = SyncFile(fd_)) return status;
  if (kind_ == Kind::kAttached || kind_ == Kind::kInPlace) {
    const int fd = fd_;
    fd_ = -1;
    kind_ = Kind::kDone;
    return CloseFile(fd);
  }
  if (kind_ == Kind::kUnnamed) {
    if (const int status = NameNewFile()) return status;
  }
  // A folder that cannot be read cannot be synced: its file system is.
  const int sync_fd = folder_readable_ ? folder_fd_ : dup(fd_);
  const int fd = fd_;
  fd_ = -1;
  int status = CloseFile(fd);
  if (status == 0) status = PutInPlace();
  if (status == 0) status = SyncFolder(sync_fd);
  if (!folder_readable_ && sync_fd >= 0) close(sync_fd);
  return status;
}

// Links the complete, synced unnamed file under a hidden name, to be renamed
// over the named one: a link cannot replace an entry.
int TextWriter::NameNewFile() {
  char from[40];
  ProcPath(fd_, from);
  const int status = MakeHiddenEntry(folder_fd_, [&](const char* name) {
    return ActiveFileCalls().linkat(AT_FDCWD, from, folder_fd_, name,
                                    AT_SYMLINK_FOLLOW) == 0;
  });
  if (status == 0) kind_ = Kind::kNamed;
  return status;
}

int TextWriter::PutInPlace() {
  EndSignalsBlocked blocked;
  if (ActiveFileCalls().renameat(folder_fd_, g_pending_name, folder_fd_,
                                 leaf_.c_str()) != 0) {
    return ErrorNumberFor(errno, IoSide::kWrite);
  }
  ForgetPending();
  kind_ = Kind::kDone;
  return 0;
}

int TextWriter::SyncFolder(int sync_fd) {
  if (sync_fd < 0) return ErrorNumberFor(errno, IoSide::kWrite);
  const int result =
      folder_readable_ ? ActiveFileCalls().fsync(sync_fd) : syncfs(sync_fd);
  if (result != 0) return ErrorNumberFor(errno, IoSide::kWrite);
  close(folder_fd_);
  folder_fd_ = -1;
  return 0;
}

}  // namespace platform
