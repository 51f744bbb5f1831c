// SPDX-License-Identifier: MIT
#include "files/folder_listing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "files/file_calls_posix.h"
#include "files/folder_names_posix.h"
#include "files/shared_folder_posix.h"
#include "process/error_table.h"

namespace files {
namespace {

// Lists a folder in two passes: the names that fit the suffix are collected first, then each is
// looked up for its kind and time through a second descriptor that outlives the directory stream.
// A look-up that fails is noted in its own entry and the listing still succeeds. A folder that
// cannot be opened or read to its end gives an error and an empty list.
EntryKind KindOf(unsigned mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISFIFO(mode)) return EntryKind::kFifo;
  if (S_ISSOCK(mode)) return EntryKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryKind::kDevice;
  return EntryKind::kUnknown;
}

// What the entry is and what it leads to, links followed (a look of its
// own only for a link); in a shared folder (`shared_folder` not null) also
// whose the entry itself is.
void LookAtEntry(const FileCalls& calls, int fd, const EntryInfo* shared_folder,
                 FolderEntry* entry) {
  struct stat status;
  if (calls.fstatat(fd, entry->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) !=
      0) {
    entry->kind = EntryKind::kUnknown;
    entry->error = process::ReadError(errno);
    return;
  }
  entry->link = S_ISLNK(status.st_mode);
  if (shared_folder != nullptr) {
    entry->shared = true;
    entry->foreign = IsForeign(InfoOf(status), *shared_folder);
    if (entry->link && entry->foreign) {
      // Never followed, as bac2stk never follows it.
      entry->kind = EntryKind::kUnknown;
      entry->error = process::ErrorNumber::kAccessDenied;
      return;
    }
  }
  if (entry->link && calls.fstatat(fd, entry->name.c_str(), &status, 0) != 0) {
    const int error = errno;
    entry->kind = error == ENOENT || error == ELOOP ? EntryKind::kDanglingLink
                                                    : EntryKind::kUnknown;
    if (entry->kind == EntryKind::kUnknown) {
      entry->error = process::ReadError(error);
    }
    return;
  }
  entry->kind = KindOf(status.st_mode);
  entry->modified =
      static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
      status.st_mtim.tv_nsec;
}

}  // namespace

process::Status ListFolder(std::string_view folder, std::string_view suffix,
                           std::vector<FolderEntry>* entries) {
  entries->clear();
  const FileCalls& calls = ActiveFileCalls();
  const int fd = OpenRetrying(AT_FDCWD, std::string(folder).c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return process::ReadError(errno);
  // The listing keeps its own descriptor; this one looks at each entry.
  const int look_fd = calls.dup(fd);
  if (look_fd < 0) {
    const int error = errno;
    CloseQuietly(fd);
    return process::ReadError(error);
  }
  const int error = ForEachName(fd, [&](const char* name) {
    if (NameEndsIn(name, suffix)) {
      FolderEntry entry;
      entry.name = name;
      entries->push_back(std::move(entry));
    }
    return true;
  });
  if (error == 0) {
    // P5: only a shared folder's entries are judged by their owner.
    struct stat folder_status;
    const bool looked = calls.fstat(look_fd, &folder_status) == 0;
    const EntryInfo folder_info = looked ? InfoOf(folder_status) : EntryInfo();
    const bool shared = looked && IsShared(folder_info);
    for (FolderEntry& entry : *entries) {
      LookAtEntry(calls, look_fd, shared ? &folder_info : nullptr, &entry);
    }
  }
  CloseQuietly(look_fd);
  if (error == 0) return process::kOk;
  entries->clear();
  return process::ReadError(error);
}

}  // namespace files
