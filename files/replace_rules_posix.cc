#include "files/replace_rules_posix.h"

// The rules that decide which file a run replaces. Each check below cites
// the number of its rule.
//
//  1. The file replaced is the one a plain open() of STKDIR/TICKER.STK
//     reaches, links followed as the kernel follows them; the new file is
//     made in that file's folder, so a link stays a link.
//  2. A dangling link gets the file it names, as `> link` in a shell would;
//     when that file's folder is missing, the run fails with 3.
//  3. A link followed more than 40 times is a loop (3), as for the kernel.
//  4. After the walk, a plain open of the typed name must reach the file the
//     walk found; it also asks the kernel whether it may be written, so a
//     read-only .STK gives 5 and is left as it is.
//  5. Shared folders: in a sticky folder that everyone may write to, a link,
//     FIFO, device or file that belongs to neither the runner nor the
//     folder's owner is never followed, written or replaced (5).
//  6. A folder where the file should be is refused (5).
//  7. A FIFO or a device that passes the rules is written in place, never
//     replaced; the open never waits for a reader (152 without one).
//  8. Letter case: where the exact name is missing, an entry that differs
//     only in ASCII case is the one replaced (the first in byte order); where
//     the folder cannot be listed the run fails with the listing's error
//     rather than make a second file beside one it could not see.
//  9. The new file keeps the replaced file's owner and group where the
//     runner may give them, and its permission bits without set-user-ID,
//     set-group-ID and sticky (new_file_posix.cc).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "files/file_calls_posix.h"
#include "files/file_names.h"
#include "files/folder_search_posix.h"
#include "process/error_table.h"

namespace files {
namespace {

using util::ErrorNumber;
using util::Status;

constexpr int kMaxLinks = 40;

Status WriteError(int error) {
  return process::ErrorNumberFor(error, process::IoSide::kWrite);
}

EntryInfo InfoOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          st.st_mode, st.st_uid, st.st_gid};
}

bool SameFile(const EntryInfo& a, const EntryInfo& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Rule 5: an entry of a shared folder that someone else put there.
bool IsForeign(const EntryInfo& entry, const EntryInfo& folder) {
  const bool shared =
      (folder.mode & S_ISVTX) != 0 && (folder.mode & S_IWOTH) != 0;
  return shared && entry.owner != geteuid() && entry.owner != folder.owner;
}

Status StatEntry(int folder_fd, const std::string& name, EntryInfo* info,
                 bool* missing = nullptr) {
  struct stat st;
  if (ActiveFileCalls().fstatat(folder_fd, name.c_str(), &st,
                                AT_SYMLINK_NOFOLLOW) != 0) {
    if (missing != nullptr && errno == ENOENT) {
      *missing = true;
      return util::kOk;
    }
    return WriteError(errno);
  }
  if (missing != nullptr) *missing = false;
  *info = InfoOf(st);
  return util::kOk;
}

Status ReadLink(int folder_fd, const std::string& name, std::string* target) {
  std::vector<char> buffer(256);
  for (;;) {
    const long n = ActiveFileCalls().readlinkat(folder_fd, name.c_str(),
                                                buffer.data(), buffer.size());
    if (n < 0) return WriteError(errno);
    if (static_cast<size_t>(n) < buffer.size()) {
      target->assign(buffer.data(), static_cast<size_t>(n));
      return util::kOk;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Makes `path`, relative to `base_fd`, the target's folder. A folder that may
// be written but not read still takes the file.
Status OpenFolder(int base_fd, const char* path, Target* target) {
  int fd = OpenRetrying(base_fd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool readable = fd >= 0;
  if (fd < 0 && errno == EACCES) {
    fd = OpenRetrying(base_fd, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    return errno == ENOENT ? ErrorNumber::kPathNotFound : WriteError(errno);
  }
  CloseQuietly(target->folder_fd);
  target->folder_fd = fd;
  target->folder_readable = readable;
  struct stat st;
  if (ActiveFileCalls().fstat(fd, &st) != 0) return WriteError(errno);
  target->folder = InfoOf(st);
  return util::kOk;
}

// Rules 4 and 7: opens the name as a plain open() would and checks that it
// reaches the file found. A FIFO or a device is then kept open to be written;
// a file is replaced later.
Status OpenInPlace(int entry_folder_fd, const std::string& entry_name,
                   Target* target) {
  EntryInfo found;
  if (Status s = StatEntry(target->folder_fd, target->leaf, &found); !s.ok()) {
    return s;
  }
  const int fd = OpenRetrying(entry_folder_fd, entry_name.c_str(),
                              O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return WriteError(errno);
  struct stat st;
  if (ActiveFileCalls().fstat(fd, &st) != 0) {
    const int error = errno;
    CloseQuietly(fd);
    return WriteError(error);
  }
  const EntryInfo opened = InfoOf(st);
  if (!SameFile(opened, found)) {
    CloseQuietly(fd);
    return ErrorNumber::kAccessDenied;  // the name changed under us
  }
  target->exists = true;
  target->file = opened;
  if (S_ISREG(opened.mode)) {
    CloseQuietly(fd);
    return util::kOk;
  }
  const int flags = ActiveFileCalls().fcntl(fd, F_GETFL, 0);
  if (flags < 0 ||
      ActiveFileCalls().fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    CloseQuietly(fd);
    return WriteError(error);
  }
  target->in_place_fd = fd;
  return util::kOk;
}

// Follows the links from the target's leaf, one hop at a time (rules 1 to
// 3 and 5), then checks what they lead to (rules 4 to 7).
Status Walk(EntryInfo entry, int entry_folder_fd, const std::string& entry_name,
            Target* target) {
  for (int links = 0; S_ISLNK(entry.mode); ++links) {
    if (IsForeign(entry, target->folder)) {
      return ErrorNumber::kAccessDenied;  // rule 5
    }
    if (links == kMaxLinks) return WriteError(ELOOP);  // rule 3
    std::string link;
    if (Status s = ReadLink(target->folder_fd, target->leaf, &link); !s.ok()) {
      return s;
    }
    const size_t cut = link.find_last_of('/');
    const std::string link_leaf =
        cut == std::string::npos ? link : link.substr(cut + 1);
    if (link_leaf.empty() || link_leaf == "." || link_leaf == "..") {
      return ErrorNumber::kAccessDenied;  // rule 6
    }
    if (cut != std::string::npos) {
      const std::string link_folder = cut == 0 ? "/" : link.substr(0, cut);
      // The link's folder is relative to the folder the link is in.
      const int link_folder_fd = target->folder_fd;
      if (target->folder_fd == entry_folder_fd) target->folder_fd = -1;
      // OpenFolder closes the folder it replaces, unless it is the entry's.
      if (Status s = OpenFolder(link_folder_fd, link_folder.c_str(), target);
          !s.ok()) {
        return s;
      }
    }
    target->leaf = link_leaf;
    bool missing = false;
    if (Status s = StatEntry(target->folder_fd, target->leaf, &entry, &missing);
        !s.ok()) {
      return s;
    }
    if (missing) return util::kOk;  // rule 2
  }
  if (S_ISDIR(entry.mode)) return ErrorNumber::kAccessDenied;  // rule 6
  if (IsForeign(entry, target->folder)) {
    return ErrorNumber::kAccessDenied;  // rule 5
  }
  return OpenInPlace(entry_folder_fd, entry_name, target);
}

}  // namespace

Target::~Target() {
  CloseQuietly(in_place_fd);
  CloseQuietly(folder_fd);
}

Status FindTarget(std::string_view name, Target* target) {
  const size_t slash = name.find_last_of('/');
  const std::string folder = slash == std::string_view::npos ? "."
                             : slash == 0                    ? "/"
                                          : std::string(name.substr(0, slash));
  target->leaf = std::string(
      slash == std::string_view::npos ? name : name.substr(slash + 1));
  std::string resolved;
  Status search_error;
  switch (ResolveName(folder, &resolved, &search_error)) {
    case NameState::kPathMissing:
    case NameState::kLeafMissing:
      return ErrorNumber::kPathNotFound;
    case NameState::kSearchFailed:
      return search_error;  // rule 8
    case NameState::kFound:
    case NameState::kUnknown:
      break;
  }
  if (Status s = OpenFolder(AT_FDCWD, resolved.c_str(), target); !s.ok()) {
    return s;
  }
  EntryInfo entry;
  bool missing = false;
  if (Status s = StatEntry(target->folder_fd, target->leaf, &entry, &missing);
      !s.ok()) {
    return s;
  }
  if (missing) {
    // Rule 8.
    std::string match;
    if (Status s =
            FindIgnoringCase(target->folder_fd, ".", target->leaf, &match);
        !s.ok()) {
      return s;
    }
    if (match.empty()) return util::kOk;  // a new file
    target->leaf = match;
    if (Status s = StatEntry(target->folder_fd, target->leaf, &entry);
        !s.ok()) {
      return s;
    }
  }
  // Where the name itself lives, for the plain open that checks the end of
  // the walk; kept apart once a link leads elsewhere.
  const int entry_folder_fd = target->folder_fd;
  const std::string entry_name = target->leaf;
  const Status status = Walk(entry, entry_folder_fd, entry_name, target);
  if (entry_folder_fd != target->folder_fd) CloseQuietly(entry_folder_fd);
  return status;
}

}  // namespace files
