// SPDX-License-Identifier: MIT
#include "files/put_in_place_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "files/file_calls_posix.h"
#include "files/pending_file_posix.h"
#include "files/run_locks_posix.h"
#include "files/shared_folder_posix.h"
#include "process/error_table.h"

namespace files {
namespace {

using process::ErrorNumber;
using process::Status;
using process::WriteError;

// A file system without the flag asked of renameat2, or a system policy
// (seccomp) that refuses it.
bool NoRenameFlags(int error) {
  return error == EINVAL || error == ENOSYS || error == EPERM;
}
bool NoLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// Whether the entry `st` that stands at the target's name when the new file
// takes its place may go: the file checked, or a regular file of a friend's
// (another run's, most likely).
bool MayReplace(const struct stat& st, const Target& target) {
  const EntryInfo entry = InfoOf(st);
  if (target.exists && SameFile(entry, target.file)) return true;
  return S_ISREG(st.st_mode) && !IsForeign(entry, target.folder);
}

}  // namespace

Placement::Placement(const Target& target, int own_fd)
    : target_(target), own_fd_(own_fd) {}

Placement::~Placement() {
  LetGoOfStanding();
  CloseQuietly(old_fd_);
}

void Placement::LetGoOfStanding() { CloseQuietly(std::exchange(held_fd_, -1)); }

int Placement::TakeOldFile() { return std::exchange(old_fd_, -1); }

Status Placement::Rename() {
  FileCalls& calls = ActiveFileCalls();
  const int folder = target_.folder_fd;
  const char* leaf = target_.leaf.c_str();
  struct stat st;
  // Whether an entry is thought to stand at the name: it may come and go
  // while the steps below run, so each outcome may lead to the other.
  bool standing = target_.exists;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!standing) {
      if (RenameAt(folder, PendingName(), folder, leaf, kRenameNoReplace) ==
          0) {
        MarkInPlace();
        return process::kOk;
      }
      if (errno == EEXIST) {
        standing = true;
        continue;
      }
      if (!NoRenameFlags(errno)) return WriteError(errno);
      // A link never replaces an entry either; the hidden name then goes.
      if (calls.linkat(folder, PendingName(), folder, leaf, 0) == 0) {
        (void)calls.unlinkat(folder, PendingName(), 0);
        MarkInPlace();
        return process::kOk;
      }
      if (errno != EEXIST && !NoLinks(errno)) return WriteError(errno);
      return RenameChecked();
    }
    HoldStanding();
    if (RenameAt(folder, PendingName(), folder, leaf, kRenameExchange) != 0) {
      if (errno == ENOENT) {
        standing = false;  // gone meanwhile
        continue;
      }
      if (!NoRenameFlags(errno)) return WriteError(errno);
      return RenameChecked();
    }
    // The hidden name now holds what stood there: it goes if it may, else
    // it is put back and the new file goes.
    MarkExchanged();
    if (calls.fstatat(folder, PendingName(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // Taken for a leftover by a run that does not lock the folder: only
      // a friend's file is ever taken so.
      if (errno == ENOENT) {
        MarkInPlace();
        return process::kOk;
      }
      return SwapBack(WriteError(errno));
    }
    if (!MayReplace(st, target_)) {
      return SwapBack(ErrorNumber::kAccessDenied);
    }
    if (held_fd_ >= 0 && !SameFile(InfoOf(st), held_info_)) {
      // Not what stood there a moment before: another run's put in place
      // meanwhile, or a file that took the hidden name once a cleaner had
      // freed it. Not this run's to remove as its own.
      friends_file_ = PendingName();
      MarkInPlace();
      return process::kOk;
    }
    displaced_info_ = InfoOf(st);
    displaced_large_ =
        S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) >= kLargeFile;
    return process::kOk;
  }
  return ErrorNumber::kAccessDenied;  // an entry that keeps coming and going
}

// P16: opens the regular file that stands at the target's name, if it may
// be replaced, and locks it as a run's own: what the exchange then leaves
// under the hidden name is known to be this file, and no cleaner takes it
// and frees the name while this run still acts on it.
void Placement::HoldStanding() {
  FileCalls& calls = ActiveFileCalls();
  LetGoOfStanding();
  struct stat seen, st;
  if (calls.fstatat(target_.folder_fd, target_.leaf.c_str(), &seen,
                    AT_SYMLINK_NOFOLLOW) != 0 ||
      !MayReplace(seen, target_)) {
    return;
  }
  const int fd =
      OpenRetrying(target_.folder_fd, target_.leaf.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (calls.fstat(fd, &st) != 0 || !SameFile(InfoOf(st), InfoOf(seen))) {
    CloseQuietly(fd);
    return;
  }
  // Another user's lock on it keeps the cleaners off all the same.
  (void)LockShared(fd);
  held_fd_ = fd;
  held_info_ = InfoOf(st);
}

// Puts back what the exchange displaced, and fails with `status`. The hidden
// name is then discarded only if it holds this run's own file again.
Status Placement::SwapBack(Status status) {
  const int folder = target_.folder_fd;
  if (!NamesFile(folder, target_.leaf.c_str(), own_fd_)) {
    // A later run's file is in place, put there by a run that went without
    // the place lock: what this one displaced would take its place. It
    // stays under the hidden name, a leftover for a later run to judge.
    MarkGone();
    return status;
  }
  if (RenameAt(folder, PendingName(), folder, target_.leaf.c_str(),
               kRenameExchange) != 0) {
    // The new file stays in place; what it displaced keeps the hidden name,
    // a leftover for a later run to judge.
    const int error = errno;
    MarkInPlace();
    return WriteError(error);
  }
  MarkSwappedBack();
  if (!NamesFile(folder, PendingName(), own_fd_)) {
    // Someone else's entry took the hidden name meanwhile: not ours to go.
    MarkGone();
  }
  return status;
}

// Held (HoldStanding), the displaced file stays under the hidden name for
// this run alone.
Status Placement::RemoveDisplaced() {
  FileCalls& calls = ActiveFileCalls();
  const int folder = target_.folder_fd;
  const int held = std::exchange(held_fd_, -1);
  struct stat now;
  int error = 0;
  if (calls.fstatat(folder, PendingName(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    error = errno;
  } else if (!SameFile(InfoOf(now), displaced_info_)) {
    error = ENOENT;
  }
  if (error == ENOENT) {
    // Gone, or another file: not this run's to remove.
    CloseQuietly(held);
    MarkInPlace();
    return process::kOk;
  }
  // Held open, a large file loses only its name here; the rest goes with
  // its last close, aside (TakeOldFile).
  int old_fd = -1;
  if (error == 0) {
    old_fd = !displaced_large_ ? -1
             : held >= 0
                 ? held
                 : OpenRetrying(folder, PendingName(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (calls.unlinkat(folder, PendingName(), 0) == 0 || errno == ENOENT) {
      MarkInPlace();
      old_fd_ = old_fd;
      if (held != old_fd) CloseQuietly(held);
      return process::kOk;
    }
    error = errno;
  }
  const Status failed = WriteError(error);
  CloseQuietly(old_fd);
  if (held != old_fd) CloseQuietly(held);
  return SwapBack(failed);
}

// Without renameat2's flags (FAT and exFAT through FUSE, NFS, or a policy
// that refuses them): the entry at the name is judged just before a plain
// rename.
Status Placement::RenameChecked() {
  FileCalls& calls = ActiveFileCalls();
  const int folder = target_.folder_fd;
  const char* leaf = target_.leaf.c_str();
  struct stat st;
  if (calls.fstatat(folder, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!MayReplace(st, target_)) return ErrorNumber::kAccessDenied;
  } else if (errno != ENOENT) {
    return WriteError(errno);
  }
  if (RenameAt(folder, PendingName(), folder, leaf, 0) != 0) {
    return WriteError(errno);
  }
  MarkInPlace();
  return process::kOk;
}

}  // namespace files
