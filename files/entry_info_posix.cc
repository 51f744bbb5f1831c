// SPDX-License-Identifier: MIT
#include "files/entry_info_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "files/file_calls_posix.h"

namespace files {

// Reduces a stat result to the fields the file layer compares, with the size kept at 0 for
// anything but a regular file. Identity rests on device and inode together, as an inode number is
// unique only within its device.
EntryInfo InfoOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev),
          static_cast<uint64_t>(st.st_ino),
          st.st_mode,
          st.st_uid,
          st.st_gid,
          static_cast<uint64_t>(st.st_nlink),
          S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0};
}

bool SameFile(const EntryInfo& a, const EntryInfo& b) {
  return a.device == b.device && a.inode == b.inode;
}

// A failure of either stat call, as when the name is gone, gives false. A symbolic link is
// compared as itself, so one that points to the open file does not match.
bool NamesFile(int folder_fd, const char* name, int fd) {
  struct stat named, open;
  return ActiveFileCalls().fstatat(folder_fd, name, &named,
                                   AT_SYMLINK_NOFOLLOW) == 0 &&
         ActiveFileCalls().fstat(fd, &open) == 0 &&
         SameFile(InfoOf(named), InfoOf(open));
}

}  // namespace files
