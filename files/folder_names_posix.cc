// SPDX-License-Identifier: MIT
#include "files/folder_names_posix.h"

#include <cerrno>
#include <cstring>

#include "files/file_calls_posix.h"

namespace files {

int ForEachNameIn(int fd, NameVisitor visit, void* context) {
  if (fd < 0) return errno;
  const FileCalls& calls = ActiveFileCalls();
  void* dir = calls.fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    CloseQuietly(fd);
    return error;
  }
  int error = 0;
  for (;;) {
    // readdir says nothing of its own at the end: errno tells a failure.
    errno = 0;
    const char* name = calls.readdir(dir);
    if (name == nullptr) {
      error = errno;
      break;
    }
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (!visit(context, name)) break;
  }
  calls.closedir(dir);
  return error;
}

}  // namespace files
