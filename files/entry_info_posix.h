// SPDX-License-Identifier: MIT
// What the replace rules, the case search and the new file know of an entry:
// which file it is, whose, and what kind; and whether a name still names a
// file held open.
#ifndef BAC2STK_FILES_ENTRY_INFO_POSIX_H_
#define BAC2STK_FILES_ENTRY_INFO_POSIX_H_

#include <cstdint>

struct stat;

namespace files {

struct EntryInfo {
  uint64_t device = 0;
  uint64_t inode = 0;
  unsigned mode = 0;
  unsigned owner = 0;
  unsigned group = 0;
  uint64_t links = 1;
  uint64_t size = 0;  // of a regular file
};

EntryInfo InfoOf(const struct stat& st);
// Returns whether `a` and `b` are one file (device and inode).
bool SameFile(const EntryInfo& a, const EntryInfo& b);

// Returns whether the entry `name` of `folder_fd`, not followed, is the open
// file `fd`.
bool NamesFile(int folder_fd, const char* name, int fd);

}  // namespace files

#endif  // BAC2STK_FILES_ENTRY_INFO_POSIX_H_
