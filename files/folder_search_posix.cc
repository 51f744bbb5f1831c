// SPDX-License-Identifier: MIT
#include "files/folder_search_posix.h"

#include <fcntl.h>

#include <cerrno>

#include "files/file_calls_posix.h"
#include "process/error_table.h"

namespace files {
namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

util::Status Failed(int error) {
  return process::StatusFor(error, process::IoSide::kRead);
}

}  // namespace

util::Status FindIgnoringCase(int dir_fd, const char* folder,
                              std::string_view name, std::string* match) {
  match->clear();
  const FileCalls& calls = ActiveFileCalls();
  const int fd =
      OpenRetrying(dir_fd, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failed(errno);
  void* dir = calls.fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    CloseQuietly(fd);
    return Failed(error);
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
    if (EqualIgnoringAsciiCase(entry_name, name) &&
        (match->empty() || entry_name < *match)) {
      *match = entry_name;
    }
  }
  calls.closedir(dir);
  if (error == 0) return util::kOk;
  match->clear();
  return Failed(error);
}

}  // namespace files
