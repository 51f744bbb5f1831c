// SPDX-License-Identifier: MIT
#include "files/folder_search_posix.h"

#include <fcntl.h>

#include <cerrno>

#include "files/file_calls_posix.h"
#include "process/error_table.h"
#include "util/ascii.h"

namespace files {

process::Status FindIgnoringCase(int dir_fd, const char* folder,
                                 std::string_view name, std::string* match) {
  match->clear();
  const FileCalls& calls = ActiveFileCalls();
  const int fd =
      OpenRetrying(dir_fd, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return process::ReadError(errno);
  void* dir = calls.fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    CloseQuietly(fd);
    return process::ReadError(error);
  }
  int error = 0;
  for (;;) {
    errno = 0;
    const char* entry = calls.readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view entry_name = entry;
    if (util::EqualsIgnoringAsciiCase(entry_name, name) &&
        (match->empty() || entry_name < *match)) {
      *match = entry_name;
    }
  }
  calls.closedir(dir);
  if (error == 0) return process::kOk;
  match->clear();
  return process::ReadError(error);
}

}  // namespace files
