// SPDX-License-Identifier: MIT
#include "files/input_file.h"

#include <windows.h>

#include <algorithm>

#include "files/file_calls_win32.h"
#include "files/replace_rules_win32.h"
#include "files/system_path_win32.h"
#include "process/error_table.h"

namespace files {
namespace {

using process::ErrorNumber;
using process::ReadError;

HANDLE HandleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

process::Status InputFile::Open(std::string_view name) {
  std::wstring path;
  // A device is never opened.
  if (!SystemPath(name, &path)) return ErrorNumber::kFileNotFound;
  // Others may go on writing the file, or rename it, while it is read.
  const HANDLE file = ActiveFileCalls().create_file(
      path.c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
      FILE_FLAG_SEQUENTIAL_SCAN);
  // A folder gives ERROR_ACCESS_DENIED, as a folder where a file is expected
  // gives 5 on POSIX.
  if (file == INVALID_HANDLE_VALUE) return ReadError(GetLastError());
  handle_ = reinterpret_cast<intptr_t>(file);
  identity_ = IdentityOfFile(file);
  return process::kOk;
}

void InputFile::Attach(int fd) {
  handle_ = reinterpret_cast<intptr_t>(TakeHandle(fd));
}

process::Status InputFile::Read(char* buffer, size_t size, size_t* got) {
  DWORD n = 0;
  const auto asked = static_cast<DWORD>(std::min<size_t>(size, 1 << 30));
  if (!ActiveFileCalls().read_file(HandleOf(handle_), buffer, asked, &n)) {
    const DWORD error = GetLastError();
    // The writer of a pipe has gone: the end of the data.
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
      return ReadError(error);
    }
    n = 0;
  }
  *got = n;
  return process::kOk;
}

process::Status InputFile::Close() {
  const HANDLE file = HandleOf(handle_);
  handle_ = -1;
  if (!ActiveFileCalls().close_handle(file)) return ReadError(GetLastError());
  return process::kOk;
}

}  // namespace files
