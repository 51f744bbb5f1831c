// SPDX-License-Identifier: MIT
#include "files/input_file.h"

#include <cerrno>

#include "files/file_calls_posix.h"
#include "files/replace_rules_posix.h"
#include "process/error_table.h"

namespace files {
// Open() or Attach() sets the one descriptor that Read() and Close() then use, and a failed Open()
// leaves all the fields as they were.
process::Status InputFile::Open(std::string_view name) {
  int fd = -1;
  EntryInfo info;
  if (process::Status s = OpenSource(name, &fd, &info); !s.ok()) return s;
  handle_ = fd;
  identity_ = {true, info.device, info.inode};
  permission_bits_ = info.mode & 07777;
  return process::kOk;
}

// Identity and permission bits stay as they were, 0666 on a fresh object.
void InputFile::Attach(int fd) { handle_ = fd; }

process::Status InputFile::Read(char* buffer, size_t size, size_t* got) {
  const int fd = static_cast<int>(handle_);
  long n;
  do {
    n = ActiveFileCalls().read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  // On failure `*got` is left unset, so it counts only after kOk.
  if (n < 0) return process::ReadError(errno);
  *got = static_cast<size_t>(n);
  return process::kOk;
}

process::Status InputFile::Close() {
  const int fd = static_cast<int>(handle_);
  // Forgotten even if the close fails, so the number is not used again.
  handle_ = -1;
  return CloseChecked(fd) == 0 ? process::kOk : process::ReadError(errno);
}

}  // namespace files
