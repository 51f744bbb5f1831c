#include "files/new_file_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "files/file_calls_posix.h"
#include "process/error_table.h"
#include "process/signals.h"

namespace files {
namespace {

using util::Status;

Status WriteError(int error) {
  return process::ErrorNumberFor(error, process::IoSide::kWrite);
}

// The new file while it has a name but is not in place, kept where a signal
// handler can remove it. Written with the end signals blocked, and published
// by `g_pending_exists` last.
int g_pending_folder_fd = -1;
char g_pending_name[32];
volatile sig_atomic_t g_pending_exists = 0;

void RemovePendingFile() {
  if (g_pending_exists) {
    // Straight to the system: the harness's table is not for handlers.
    unlinkat(g_pending_folder_fd, g_pending_name, 0);
    g_pending_exists = 0;
  }
}

void PublishPending(int folder_fd, const char* name) {
  static bool hook_added = false;
  if (!hook_added) {
    process::AddEarlyEndHook(RemovePendingFile);
    hook_added = true;
  }
  g_pending_folder_fd = folder_fd;
  snprintf(g_pending_name, sizeof g_pending_name, "%s", name);
  std::atomic_signal_fence(std::memory_order_release);
  g_pending_exists = 1;
}

// A fresh hidden name for the new file.
void TempName(char (&name)[32], int attempt) {
  unsigned int salt = 0;
  if (getrandom(&salt, sizeof salt, GRND_NONBLOCK) != sizeof salt) {
    salt = static_cast<unsigned int>(getpid()) * 7919u +
           static_cast<unsigned int>(attempt);
  }
  snprintf(name, sizeof name, ".bac2stk-%08x", salt);
}

// Gives the new file a hidden name in `folder_fd`: `make(name)` creates the
// entry, or fails with EEXIST when the name is taken and another is tried.
// The name is published for removal in the same breath, with the end
// signals out.
template <typename Make>
Status MakeHiddenEntry(int folder_fd, Make make) {
  for (int attempt = 0;; ++attempt) {
    char name[32];
    TempName(name, attempt);
    process::EndSignalsBlocked blocked;
    if (make(name)) {
      PublishPending(folder_fd, name);
      return util::kOk;
    }
    if (errno != EEXIST || attempt >= 100) return WriteError(errno);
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

// The unnamed file's path under /proc, through which it gets a name.
void ProcPath(int fd, char (&path)[40]) {
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
}

bool CanNameLater(int fd) {
  char path[40];
  ProcPath(fd, path);
  char target[8];
  return ActiveFileCalls().readlinkat(AT_FDCWD, path, target, sizeof target) >
         0;
}

Status CloseFile(int fd) {
  // After EINTR the descriptor is gone all the same.
  if (ActiveFileCalls().close(fd) != 0 && errno != EINTR) {
    return WriteError(errno);
  }
  return util::kOk;
}

}  // namespace

Status NewFile::Make(const Target& target) {
  // A replacement gets its mode once it has its owner.
  const unsigned mode = target.exists ? 0600 : 0666;
  int fd = OpenRetrying(target.folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                        mode);
  if (fd >= 0 && !CanNameLater(fd)) {
    CloseQuietly(fd);
    fd = -1;
    errno = EOPNOTSUPP;
  }
  if (fd >= 0) {
    fd_ = fd;
    kind_ = Kind::kUnnamed;
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return WriteError(errno);
  } else {
    // No unnamed files here: a hidden name, removed if the program ends early.
    if (Status s = MakeHiddenEntry(
            target.folder_fd,
            [&](const char* name) {
              fd_ = OpenRetrying(
                  target.folder_fd, name,
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
              return fd_ >= 0;
            });
        !s.ok()) {
      return s;
    }
    kind_ = Kind::kNamed;
  }
  if (target.exists) {
    if (Status s = KeepOwnerAndMode(target); !s.ok()) {
      Discard();
      return s;
    }
  }
  return util::kOk;
}

// Rule 9 of the replace rules: the owner and group of the replaced file
// where the runner may give them, and its permission bits without
// set-user-ID, set-group-ID or sticky.
Status NewFile::KeepOwnerAndMode(const Target& target) {
  const bool privileged = geteuid() == 0;
  const uid_t owner = privileged || target.file.owner == geteuid()
                          ? target.file.owner
                          : static_cast<uid_t>(-1);
  const gid_t group = privileged || InGroup(target.file.group)
                          ? target.file.group
                          : static_cast<gid_t>(-1);
  struct stat now;
  if (ActiveFileCalls().fstat(fd_, &now) != 0) return WriteError(errno);
  const bool owner_differs =
      owner != static_cast<uid_t>(-1) && owner != now.st_uid;
  const bool group_differs =
      group != static_cast<gid_t>(-1) && group != now.st_gid;
  if ((owner_differs || group_differs) &&
      ActiveFileCalls().fchown(fd_, owner, group) != 0) {
    return WriteError(errno);
  }
  if (ActiveFileCalls().fchmod(fd_, target.file.mode & 0777) != 0) {
    return WriteError(errno);
  }
  return util::kOk;
}

// Links the complete, synced unnamed file under a hidden name, to be renamed
// over the named one: a link cannot replace an entry.
Status NewFile::NameUnnamed(int folder_fd) {
  char from[40];
  ProcPath(fd_, from);
  if (Status s = MakeHiddenEntry(folder_fd,
                                 [&](const char* name) {
                                   return ActiveFileCalls().linkat(
                                              AT_FDCWD, from, folder_fd, name,
                                              AT_SYMLINK_FOLLOW) == 0;
                                 });
      !s.ok()) {
    return s;
  }
  kind_ = Kind::kNamed;
  return util::kOk;
}

Status NewFile::PutInPlace(const Target& target) {
  if (kind_ == Kind::kUnnamed) {
    if (Status s = NameUnnamed(target.folder_fd); !s.ok()) return s;
  }
  // A folder that cannot be read cannot be synced: its file system is,
  // through a descriptor of the new file.
  int spare_fd = -1;
  if (!target.folder_readable) {
    spare_fd = ActiveFileCalls().dup(fd_);
    if (spare_fd < 0) return WriteError(errno);
  }
  const int fd = fd_;
  fd_ = -1;
  Status status = CloseFile(fd);
  if (status.ok()) {
    process::EndSignalsBlocked blocked;
    if (ActiveFileCalls().renameat(target.folder_fd, g_pending_name,
                                   target.folder_fd,
                                   target.leaf.c_str()) != 0) {
      status = WriteError(errno);
    } else {
      g_pending_exists = 0;
      kind_ = Kind::kDone;
    }
  }
  if (status.ok()) status = SyncFolder(target, spare_fd);
  CloseQuietly(spare_fd);
  return status;
}

Status NewFile::SyncFolder(const Target& target, int spare_fd) {
  const int result = target.folder_readable
                         ? ActiveFileCalls().fsync(target.folder_fd)
                         : ActiveFileCalls().syncfs(spare_fd);
  return result == 0 ? util::kOk : WriteError(errno);
}

void NewFile::Discard() {
  if (kind_ == Kind::kNamed || kind_ == Kind::kUnnamed) {
    process::EndSignalsBlocked blocked;
    RemovePendingFile();
  }
  CloseQuietly(fd_);
  fd_ = -1;
  kind_ = Kind::kNone;
}

}  // namespace files
