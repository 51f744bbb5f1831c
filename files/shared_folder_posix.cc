// SPDX-License-Identifier: MIT
#include "files/shared_folder_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_calls_posix.h"

namespace files {
namespace {

// The uid that stands for every owner a user namespace does not map; read
// once, and only where an owner is judged.
unsigned OverflowUid() {
  static const unsigned uid = [] {
    unsigned value = 65534;  // the kernel's default
    const int fd = OpenRetrying(AT_FDCWD, "/proc/sys/kernel/overflowuid",
                                O_RDONLY | O_CLOEXEC);
    if (fd < 0) return value;
    char text[16] = {};
    const long n = ActiveFileCalls().read(fd, text, sizeof text - 1);
    CloseQuietly(fd);
    if (n > 0) {
      unsigned parsed = 0;
      int digits = 0;
      for (long i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        parsed = parsed * 10 + static_cast<unsigned>(text[i] - '0');
        ++digits;
      }
      if (digits > 0) value = parsed;
    }
    return value;
  }();
  return uid;
}

}  // namespace

bool IsShared(const EntryInfo& folder) {
  return (folder.mode & S_ISVTX) != 0 && (folder.mode & S_IWOTH) != 0;
}

bool IsOwnerOrRunner(unsigned owner, const EntryInfo& folder) {
  if (owner == geteuid()) return true;
  return owner == folder.owner && owner != OverflowUid();
}

bool IsForeign(const EntryInfo& entry, const EntryInfo& folder) {
  return IsShared(folder) && !IsOwnerOrRunner(entry.owner, folder);
}

}  // namespace files
