// SPDX-License-Identifier: MIT
// The rules that decide which file a run replaces and which file it reads,
// for every part of both paths, on POSIX systems. Each check cites its rule's
// id; those kept elsewhere name their file. The Windows rules are W1 to W8
// (replace_rules_win32.cc).
//
// P1. The file replaced is the one a plain open() of STKDIR/TICKER.STK
//     reaches, links followed as the kernel follows them, and the file read
//     the one BACDIR/TICKER.BAC reaches; the new file is made in the replaced
//     file's folder, so a link stays a link. Both paths are walked a part at
//     a time from a folder descriptor, the kernel never following a link on
//     its own, so that every rule holds for every part (path_walk_posix.cc).
// P2. A dangling .STK link gets the file it names, as `> link` in a shell
//     would; when that file's folder is missing, the run fails with 3
//     (path_walk_posix.cc).
// P3. A link followed more than 40 times is a loop (3), as for the kernel
//     (path_walk_posix.cc).
// P4. The last part is opened without following links, and must be the file
//     the walk found; that open also asks the kernel whether the file may be
//     written (or read), so a read-only .STK gives 5 and is left as it is.
// P5. Shared folders: in a sticky folder that everyone may write to, a link
//     that belongs to neither the runner nor the folder's owner is never
//     followed, on any part of either path (5 at the check of that file).
//     On the .STK's side a FIFO, device or file of such an owner is never
//     written or replaced either; on the .BAC's side such a FIFO or device
//     is never opened, which is known before any open that could wait or
//     act. Another user's regular file holds only their data and is read,
//     unless it has a second name there: nobody can tell who made that, so
//     a .BAC with more than one link is refused (5) in such a folder. An
//     owner that a user namespace cannot map (the overflow uid) is nobody's
//     friend: only the runner's own entries pass then.
// P6. A folder where the file should be is refused (5).
// P7. A FIFO or a device that passes the rules is written in place, never
//     replaced; the open never waits for a reader (152 without one). A .BAC
//     that is a FIFO is opened without waiting, then waited on as a plain
//     open would wait for a writer.
// P8. Letter case: where the exact name of a typed part is missing, an entry
//     that differs only in ASCII case is used (the first in byte order that
//     is still there; in a shared folder, the first that is not foreign);
//     where the folder cannot be listed the run fails with the listing's
//     error rather than make a second file beside one it could not see. The
//     parts of a link are taken as the kernel takes them (path_walk_posix.cc,
//     folder_search_posix.cc).
// P9. The new file keeps the replaced file's owner and group where the
//     runner may give them, and its permission bits without set-user-ID,
//     set-group-ID and sticky. Where the system refuses an owner (EPERM, or
//     EINVAL for one a user namespace does not map) the runner is the owner;
//     a change that would change nothing is not asked for, and a file system
//     without owners or modes (ENOSYS, EOPNOTSUPP) is no failure
//     (new_file_posix.cc).
// P10. A new .STK is never more open than its .BAC: its permission bits are
//     the .BAC's read and write bits less the umask, as cp gives them
//     (new_file_posix.cc).
// P11. Never the source: a .STK that is the .BAC itself (device and inode)
//     ends the run with 5 at the .BAC's open, before anything is written
//     (file_identity.h).
// P12. Nothing planted during the run is replaced, and the last friend to
//     finish wins: the entry that stands at the name when the new file is
//     put in place is replaced if it is the file checked, or a regular file
//     that is not foreign (P5) - another run's of the runner or of the
//     folder's owner, or anyone's in a folder that is not shared. Anything
//     else (a foreign entry, a link, FIFO or folder that appeared) stays,
//     and the run ends with 5. Putting a file in place (the rename, its
//     check and the swap back) is one step per folder: runs take a lock on
//     the folder for it, and wait for that lock a moment at most, and only
//     while friends alone hold it, so a stranger holding it stalls no run.
//     What the exchange displaced is removed only while the hidden name
//     still names it, held by the run from before the exchange
//     (put_in_place_posix.cc; the lock in run_locks_posix.cc).
// P13. The unnamed file is given a name only where that name is truly its own
//     (device and inode); else the name goes and the file is copied under a
//     hidden name of its own (new_file_posix.cc).
// P14. Links of /proc (/dev/stdout, /proc/self/fd/N) are opened as the kernel
//     opens them: a pipe, terminal or device is written in place (read, for
//     the .BAC); a regular file reached that way is replaced as usual if its
//     path, walked under these rules, reaches that file; else 5.
// P15. 2 means the .BAC went missing: a last part that is missing, or that
//     goes between the checks and the open, gives 2; a folder on the way 3.
// P16. Leftovers: a hidden name tells the .STK it was made for, and its run
//     holds a shared lock on it while it lives, and on what it displaces;
//     each run removes the hidden files of its .STK that it can lock alone,
//     whose runs are dead. Only a regular file of the runner's or of the
//     folder owner's is opened at all, and none is followed. A run whose
//     file was unnamed looks at the few names such a run links its file
//     under, and lists the folder where one of them may be a leftover, or
//     one time in 16; one whose file was named lists the folder. A listing
//     passes others' names over before it draws the few it opens. Where
//     locks are not supported, or the folder cannot be read, leftovers stay
//     (leftovers_posix.cc; the locks in run_locks_posix.cc).
#include "files/replace_rules_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/file_calls_posix.h"
#include "files/path_walk_posix.h"
#include "files/shared_folder_posix.h"
#include "process/error_table.h"

namespace files {
namespace {

using process::ErrorNumber;
using process::Status;

// Reopens the folder of the last part for the new file, readable where it
// may be: a folder that may be written but not read still takes the file.
Status OpenTargetFolder(Walker& walker, const Found& found, Target* target) {
  int fd = OpenRetrying(found.folder.fd.get(), ".",
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  target->folder_readable = fd >= 0;
  // Without O_PATH such a folder is refused.
  const int path_flag = ActiveFileCalls().path_flag;
  if (fd < 0 && errno == EACCES && path_flag != 0) {
    fd = OpenRetrying(found.folder.fd.get(), ".",
                      path_flag | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return walker.Fail(errno);
  CloseQuietly(target->folder_fd);
  target->folder_fd = fd;
  target->folder = found.folder.info;
  target->leaf = found.leaf;
  return process::kOk;
}

// Clears O_NONBLOCK once the open that must not wait is done.
Status Block(Walker& walker, int fd) {
  const int flags = ActiveFileCalls().fcntl(fd, F_GETFL, 0);
  if (flags < 0 ||
      ActiveFileCalls().fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return walker.Fail(errno);
  }
  return process::kOk;
}

// P4 and P7: opens the last part without following links and checks
// that it is the file found. A FIFO or a device is then kept open to be
// written; a file is replaced later. `*changed` tells that the name no
// longer holds what the walk found.
Status OpenInPlace(Walker& walker, const Found& found, Target* target,
                   bool* changed) {
  Descriptor fd;
  fd.Reset(
      OpenRetrying(target->folder_fd, target->leaf.c_str(),
                   O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    // P4: a link now, where the walk found none, or nothing.
    *changed = errno == ELOOP || errno == ENOENT;
    return errno == ELOOP ? ErrorNumber::kAccessDenied : walker.Fail(errno);
  }
  struct stat st;
  if (ActiveFileCalls().fstat(fd.get(), &st) != 0) return walker.Fail(errno);
  const EntryInfo opened = InfoOf(st);
  if (!SameFile(opened, found.file)) {
    *changed = true;
    return ErrorNumber::kAccessDenied;  // P4: the name changed under us
  }
  target->exists = true;
  target->file = opened;
  if (S_ISREG(st.st_mode)) {
    if (opened.size >= kLargeFile) {
      CloseQuietly(target->large_file_fd);
      target->large_file_fd = fd.Release();
    }
    return process::kOk;
  }
  if (Status s = Block(walker, fd.get()); !s.ok()) return s;
  target->in_place_fd = fd.Release();
  return process::kOk;
}

// P14 for the .STK: what a link of /proc leads to, opened as the kernel
// opens it. A regular file is replaced only where its path, walked under the
// rules, reaches it; `*found` is then that path's end.
Status OpenProcLink(Walker& walker, Found* found, Target* target) {
  Descriptor fd;
  fd.Reset(OpenRetrying(found->folder.fd.get(), found->leaf.c_str(),
                        O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return walker.Fail(errno);
  struct stat st;
  if (ActiveFileCalls().fstat(fd.get(), &st) != 0) return walker.Fail(errno);
  const EntryInfo opened = InfoOf(st);
  if (!S_ISREG(st.st_mode)) {
    if (Status s = Block(walker, fd.get()); !s.ok()) return s;
    target->exists = true;
    target->file = opened;
    target->in_place_fd = fd.Release();
    return process::kOk;
  }
  std::string text;
  if (ReadLinkText(found->folder.fd.get(), found->leaf.c_str(), &text) != 0) {
    return walker.Fail(errno);
  }
  Found named;
  if (text.empty() || text[0] != '/' ||
      !walker.FindEntry(text, false, &named).ok() || !named.exists ||
      named.proc_link || !SameFile(named.file, opened)) {
    return ErrorNumber::kAccessDenied;
  }
  *found = std::move(named);
  return process::kOk;
}

// Waits, as a plain open of a FIFO would, until a writer has come.
Status WaitForWriter(Walker& walker, int fd) {
  struct pollfd ready = {fd, POLLIN, 0};
  while (ActiveFileCalls().poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return walker.Fail(errno);
  }
  return process::kOk;
}

Status FindTargetOnce(std::string_view name, Target* target, bool* changed) {
  Walker walker(Side::kStk);
  Found found;
  if (Status s = walker.FindEntry(name, true, &found); !s.ok()) return s;
  if (found.proc_link) {
    if (Status s = OpenProcLink(walker, &found, target); !s.ok()) return s;
    if (target->in_place_fd >= 0) return process::kOk;
  }
  if (found.exists) {
    if (S_ISDIR(found.file.mode))
      return {ErrorNumber::kAccessDenied, EISDIR};  // P6
    if (IsForeign(found.file, found.folder.info)) {
      return ErrorNumber::kAccessDenied;  // P5
    }
  }
  if (Status s = OpenTargetFolder(walker, found, target); !s.ok()) return s;
  // No more descriptors held than the run needs.
  found.folder.fd.Reset(-1);
  return found.exists ? OpenInPlace(walker, found, target, changed)
                      : process::kOk;
}

}  // namespace

Target::~Target() {
  CloseQuietly(in_place_fd);
  CloseQuietly(large_file_fd);
  CloseQuietly(folder_fd);
}

Status FindTarget(std::string_view name, Target* target) {
  // Another run may put its file in place between the walk and the open
  // (P12 lets friends do that): the walk is then done again.
  constexpr int kMaxWalks = 8;
  Status status;
  for (int walk = 0; walk < kMaxWalks; ++walk) {
    bool changed = false;
    status = FindTargetOnce(name, target, &changed);
    if (!changed) break;
  }
  return status;
}

Status OpenSource(std::string_view name, int* fd, EntryInfo* info) {
  Walker walker(Side::kBac);
  Found found;
  if (Status s = walker.FindEntry(name, true, &found); !s.ok()) return s;
  if (!found.exists) return {ErrorNumber::kFileNotFound, ENOENT};  // P15
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (!found.proc_link) {
    if (S_ISDIR(found.file.mode))
      return {ErrorNumber::kAccessDenied, EISDIR};  // P6
    if (!S_ISREG(found.file.mode) && IsForeign(found.file, found.folder.info)) {
      return ErrorNumber::kAccessDenied;  // P5
    }
    flags |= O_NOFOLLOW;  // P4
  }
  Descriptor opened;
  opened.Reset(OpenRetrying(found.folder.fd.get(), found.leaf.c_str(), flags));
  if (opened.get() < 0) {
    if (errno == ENOENT) return {ErrorNumber::kFileNotFound, ENOENT};  // P15
    return errno == ELOOP && !found.proc_link ? ErrorNumber::kAccessDenied
                                              : walker.Fail(errno);
  }
  struct stat st;
  if (ActiveFileCalls().fstat(opened.get(), &st) != 0) {
    return walker.Fail(errno);
  }
  *info = InfoOf(st);
  if (!found.proc_link && !SameFile(*info, found.file)) {
    return ErrorNumber::kAccessDenied;  // P4
  }
  if (!found.proc_link && S_ISREG(st.st_mode) && st.st_nlink > 1 &&
      IsShared(found.folder.info)) {
    return ErrorNumber::kAccessDenied;  // P5: a second name planted
  }
  if (S_ISDIR(st.st_mode)) return {ErrorNumber::kAccessDenied, EISDIR};  // P6
  if (!S_ISREG(st.st_mode)) {
    // P7.
    if (Status s = Block(walker, opened.get()); !s.ok()) return s;
    if (S_ISFIFO(st.st_mode)) {
      if (Status s = WaitForWriter(walker, opened.get()); !s.ok()) return s;
    }
  }
  *fd = opened.Release();
  return process::kOk;
}

}  // namespace files
