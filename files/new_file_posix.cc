// SPDX-License-Identifier: MIT
// The new file made (P9, P10, P13) and taken through its life: it is put in
// place by put_in_place_posix.cc under the locks of run_locks_posix.cc,
// after the leftovers of leftovers_posix.cc are found, and its life is
// kept where an early end sees it (pending_file_posix.h).
#include "files/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "files/descriptor_aside_posix.h"
#include "files/file_calls_posix.h"
#include "files/leftovers_posix.h"
#include "files/pending_file_posix.h"
#include "files/put_in_place_posix.h"
#include "files/replace_rules_posix.h"
#include "files/run_locks_posix.h"
#include "process/error_table.h"
#include "process/signals.h"

namespace files {
namespace {

using process::ErrorNumber;
using process::Status;
using process::WriteError;

// The longest a run waits, once its own file is in place, for a friend's
// run to let go of the file this run's exchange displaced from it.
constexpr long long kFriendsFileWaitNs = 1'000'000'000;

bool InGroup(gid_t group) {
  if (getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) !=
                        groups.begin() + got;
}

// P9: a system that will not give this owner, or has none.
bool OwnerRefused(int error) {
  return error == EPERM || error == EINVAL || error == ENOSYS ||
         error == EOPNOTSUPP;
}
bool NoModes(int error) { return error == ENOSYS || error == EOPNOTSUPP; }
// P13: linkat with AT_EMPTY_PATH refused; the path through /proc is
// tried then. Before Linux 6.10 only a privileged runner may link an open
// file by itself (ENOENT for others); a policy may refuse it outright.
bool NoEmptyPathLink(int error) {
  return error == ENOENT || error == EPERM || error == ENOSYS ||
         error == EINVAL;
}
// copy_file_range refused: across file systems, by a file system, or by a
// policy; plain reads and writes copy the file then.
bool NoCopyRange(int error) {
  return error == EINVAL || error == ENOSYS || error == EPERM ||
         error == EXDEV || error == EOPNOTSUPP;
}

// Copies `from` from `*offset` to its end to where `to` stands, by reads
// and writes.
Status CopyPlainly(int from, long long* offset, int to) {
  FileCalls& calls = ActiveFileCalls();
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const long n = calls.pread(from, buffer.data(), buffer.size(), *offset);
    if (n == 0) return process::kOk;
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteError(errno);
    }
    for (long done = 0; done < n;) {
      const long written =
          calls.write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return WriteError(errno);
      if (written == 0) return ErrorNumber::kDiskFull;
      done += written;
    }
    *offset += n;
  }
}

// The unnamed file's path under /proc, through which it gets a name where
// it cannot be linked by itself.
void ProcPath(int fd, char (&path)[40]) {
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
}

}  // namespace

struct NewFile::State {
  Status Make(const Target& target);
  Status MakeNamed(const Target& target);
  Status KeepOwnerAndMode(const Target& target);
  Status GiveNewMode();
  Status NameUnnamed(const Target& target);
  Status CopyToNamed(const Target& target);
  Status PutInPlace(const Target& target);
  Status SyncFolder(const Target& target, int spare_fd);
  void Discard();

  int fd_ = -1;
  // Whether the life in pending_file_posix.h is this one's: from Make to
  // Discard.
  bool pending_ = false;
  // Whether this run's file was named from the start, so that leftovers of
  // its kind may stand anywhere in the folder.
  bool list_leftovers_ = true;
  unsigned umask_ = 022;
  unsigned source_mode_ = 0666;
};

NewFile::NewFile() : state_(std::make_unique<State>()) {}

NewFile::~NewFile() { Discard(); }

Status NewFile::Make(const Target& target) { return state_->Make(target); }

intptr_t NewFile::system_file() const { return state_->fd_; }

void NewFile::LimitModeTo(unsigned source_mode) {
  state_->source_mode_ = source_mode;
}

Status NewFile::PutInPlace(const Target& target) {
  return state_->PutInPlace(target);
}

void NewFile::Discard() { state_->Discard(); }

Status NewFile::State::Make(const Target& target) {
  pending_ = true;
  if (!target.exists) {
    // P10 needs the umask; nothing else runs beside this yet.
    umask_ = umask(0);
    umask(umask_);
  }
  // An unnamed file cannot be opened by anyone else, so a new one may start
  // as open as the umask lets it; one with a name, or a replacement, starts
  // closed and gets its mode once it has its owner.
  const unsigned mode = target.exists ? 0600 : 0666;
  const int unnamed = ActiveFileCalls().unnamed_file_flag;
  const int fd = unnamed == 0
                     ? -1
                     : OpenRetrying(target.folder_fd, ".",
                                    unnamed | O_RDWR | O_CLOEXEC, mode);
  if (unnamed == 0) {
    if (Status s = MakeNamed(target); !s.ok()) return s;
  } else if (fd >= 0) {
    fd_ = fd;
    MarkUnnamed();
    // P16: locked before it has any name.
    (void)LockShared(fd_);
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return WriteError(errno);
  } else if (Status s = MakeNamed(target); !s.ok()) {
    return s;
  }
  if (target.exists) {
    if (Status s = KeepOwnerAndMode(target); !s.ok()) {
      Discard();
      return s;
    }
  }
  return process::kOk;
}

// No unnamed files here: a hidden name, removed if the program ends early.
// P16: a file that another run locked, or removed, before this one
// locked it was taken for a leftover; another name is tried.
Status NewFile::State::MakeNamed(const Target& target) {
  if (Status s = MakeHiddenEntry(
          target.folder_fd, target.leaf,
          [&](const char* name) {
            fd_ = OpenRetrying(
                target.folder_fd, name,
                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0) return false;
            if (LockShared(fd_) && NamesFile(target.folder_fd, name, fd_)) {
              return true;
            }
            CloseQuietly(fd_);
            fd_ = -1;
            errno = EEXIST;
            return false;
          });
      !s.ok()) {
    return s;
  }
  return process::kOk;
}

// P9: the owner and group of the replaced file where the runner may
// give them, and its permission bits without set-user-ID, set-group-ID or
// sticky; only what differs is asked for.
Status NewFile::State::KeepOwnerAndMode(const Target& target) {
  FileCalls& calls = ActiveFileCalls();
  const bool privileged = geteuid() == 0;
  const uid_t owner = privileged || target.file.owner == geteuid()
                          ? target.file.owner
                          : static_cast<uid_t>(-1);
  const gid_t group = privileged || InGroup(target.file.group)
                          ? target.file.group
                          : static_cast<gid_t>(-1);
  struct stat now;
  if (calls.fstat(fd_, &now) != 0) return WriteError(errno);
  const bool owner_differs =
      owner != static_cast<uid_t>(-1) && owner != now.st_uid;
  const bool group_differs =
      group != static_cast<gid_t>(-1) && group != now.st_gid;
  if ((owner_differs || group_differs) &&
      calls.fchown(fd_, owner, group) != 0) {
    if (!OwnerRefused(errno)) return WriteError(errno);
    // The runner stays the owner; the group may still be given.
    if (owner_differs && group_differs &&
        calls.fchown(fd_, static_cast<uid_t>(-1), group) != 0 &&
        !OwnerRefused(errno)) {
      return WriteError(errno);
    }
  }
  const unsigned mode = target.file.mode & 0777;
  if ((now.st_mode & 07777) != mode && calls.fchmod(fd_, mode) != 0 &&
      !NoModes(errno)) {
    return WriteError(errno);
  }
  return process::kOk;
}

// P10: a new file gets the read and write bits of the file read, less
// the umask.
Status NewFile::State::GiveNewMode() {
  const unsigned mode = source_mode_ & 0666 & ~umask_;
  struct stat now;
  if (ActiveFileCalls().fstat(fd_, &now) != 0) return WriteError(errno);
  if ((now.st_mode & 07777) != mode &&
      ActiveFileCalls().fchmod(fd_, mode) != 0 && !NoModes(errno)) {
    return WriteError(errno);
  }
  return process::kOk;
}

// Links the complete, synced unnamed file under a hidden name, to be renamed
// over the named one: a link cannot replace an entry. P13: the name must
// then be this very file.
Status NewFile::State::NameUnnamed(const Target& target) {
  FileCalls& calls = ActiveFileCalls();
  char proc[40];
  ProcPath(fd_, proc);
  bool cannot_link = false;
  if (Status s = MakeHiddenEntry(
          target.folder_fd, target.leaf,
          [&](const char* name) {
            if (calls.linkat(fd_, "", target.folder_fd, name,
                             calls.empty_path_flag) == 0) {
              return true;
            }
            if (!NoEmptyPathLink(errno)) return false;
            if (calls.linkat(AT_FDCWD, proc, target.folder_fd, name,
                             AT_SYMLINK_FOLLOW) == 0) {
              return true;
            }
            cannot_link = errno == ENOENT || errno == EXDEV || errno == EPERM ||
                          errno == EACCES;
            return false;
          },
          true);
      !s.ok()) {
    return cannot_link ? CopyToNamed(target) : s;
  }
  list_leftovers_ = false;
  if (NamesFile(target.folder_fd, PendingName(), fd_)) return process::kOk;
  // Another file took the name: a /proc that is not this process's.
  {
    process::EndSignalsBlocked blocked;
    const std::string name = PendingName();
    MarkUnnamed();
    if (calls.unlinkat(target.folder_fd, name.c_str(), 0) != 0) {
      return WriteError(errno);
    }
  }
  list_leftovers_ = true;
  return CopyToNamed(target);
}

// P13: the complete unnamed file, copied into a new one under a hidden
// name, and synced.
Status NewFile::State::CopyToNamed(const Target& target) {
  FileCalls& calls = ActiveFileCalls();
  const int unnamed = fd_;
  fd_ = -1;
  Status status = MakeNamed(target);
  long long offset = 0;
  // Only Linux has unnamed files, and with them copy_file_range.
  assert(calls.copy_file_range != nullptr);
  while (status.ok()) {
    const long n = calls.copy_file_range(unnamed, &offset, fd_, 1 << 30);
    if (n == 0) break;
    if (n < 0 && NoCopyRange(errno)) {
      status = CopyPlainly(unnamed, &offset, fd_);
      break;
    }
    if (n < 0 && errno != EINTR) status = WriteError(errno);
  }
  CloseQuietly(unnamed);
  if (status.ok() && target.exists) status = KeepOwnerAndMode(target);
  if (status.ok() && !target.exists) status = GiveNewMode();
  if (status.ok() && calls.fsync(fd_) != 0) status = WriteError(errno);
  return status;
}

Status NewFile::State::PutInPlace(const Target& target) {
  if (!target.exists) {
    if (Status s = GiveNewMode(); !s.ok()) return s;
  }
  if (PendingLife() == NewFileLife::kUnnamed) {
    if (Status s = NameUnnamed(target); !s.ok()) return s;
  }
  // A second descriptor keeps the lock (P16) from the close to the
  // rename, and syncs the file system of a folder that cannot be read.
  const int spare_fd = ActiveFileCalls().dup(fd_);
  if (spare_fd < 0) return WriteError(errno);
  const int fd = fd_;
  fd_ = -1;
  Status status = CloseChecked(fd) == 0 ? process::kOk : WriteError(errno);
  // A large old file's last close, which gives back its blocks, runs
  // while the folder syncs.
  DescriptorAside old_file;
  if (status.ok()) {
    const std::string own = PendingName();
    const std::vector<std::string> leftovers =
        FindLeftovers(target, list_leftovers_, own.c_str());
    Placement placement(target, spare_fd);
    {
      const PlaceLock lock(target);
      {
        process::EndSignalsBlocked blocked;
        status = placement.Rename();
        if (status.ok() && PendingLife() == NewFileLife::kExchanged) {
          status = placement.RemoveDisplaced();
        }
      }
      placement.LetGoOfStanding();
      if (status.ok()) RemoveDeadLeftovers(target, leftovers, own.c_str());
    }
    // Outside the lock: the friend's run it waits for may need it to end.
    if (status.ok() && !placement.friends_file().empty()) {
      RemoveIfDead(target, placement.friends_file(), kFriendsFileWaitNs);
    }
    if (const int old_fd = placement.TakeOldFile(); old_fd >= 0) {
      old_file.Start(old_fd);
    }
  }
  if (status.ok()) status = SyncFolder(target, spare_fd);
  old_file.Finish();
  CloseQuietly(spare_fd);
  return status;
}

// A folder that cannot be read is synced through its file system, where the
// system can; elsewhere the folder's own descriptor is all there is.
Status NewFile::State::SyncFolder(const Target& target, int spare_fd) {
  const FileCalls& calls = ActiveFileCalls();
  const int result = target.folder_readable || calls.syncfs == nullptr
                         ? calls.fsync(target.folder_fd)
                         : calls.syncfs(spare_fd);
  return result == 0 ? process::kOk : WriteError(errno);
}

void NewFile::State::Discard() {
  if (pending_) {
    {
      process::EndSignalsBlocked blocked;
      RemovePending();
    }
    MarkGone();
    pending_ = false;
  }
  CloseQuietly(fd_);
  fd_ = -1;
}

}  // namespace files
