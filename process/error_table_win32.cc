// SPDX-License-Identifier: MIT
#include "process/error_table.h"

#include <windows.h>

#include <string>

#include "util/utf16.h"

namespace process {
namespace {

// Missing from mingw-w64's headers.
constexpr DWORD kDiskQuotaExceeded = 1295;

struct Row {
  DWORD first;
  DWORD last;
  ErrorNumber number;  // of `first`; the codes after it count on from there
};

// The one place where Windows error codes become error numbers. Windows
// keeps the DOS codes: 2 to 6 stand as they are, and the device errors 19 to
// 31 are the report's 150 to 162. The side of an I/O error needs no telling:
// a read fault and a write fault have codes of their own.
constexpr Row kErrorTable[] = {
    {ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE, ErrorNumber::kFileNotFound},
    {ERROR_WRITE_PROTECT, ERROR_GEN_FAILURE, ErrorNumber::kWriteProtected},
    // Another program holds the file, or a part of it.
    {ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION,
     ErrorNumber::kAccessDenied},
    {ERROR_LOCK_VIOLATION, ERROR_LOCK_VIOLATION, ErrorNumber::kAccessDenied},
    {ERROR_HANDLE_DISK_FULL, ERROR_HANDLE_DISK_FULL, ErrorNumber::kDiskFull},
    {ERROR_DISK_FULL, ERROR_DISK_FULL, ErrorNumber::kDiskFull},
    {kDiskQuotaExceeded, kDiskQuotaExceeded, ErrorNumber::kDiskFull},
    {ERROR_FILE_TOO_LARGE, ERROR_FILE_TOO_LARGE, ErrorNumber::kDiskFull},
    // A pipe whose reader has gone.
    {ERROR_BROKEN_PIPE, ERROR_BROKEN_PIPE, ErrorNumber::kWriteFault},
    {ERROR_NO_DATA, ERROR_NO_DATA, ErrorNumber::kWriteFault},
};

}  // namespace

ErrorNumber ErrorNumberFor(int system_code, IoSide) {
  const auto code = static_cast<DWORD>(system_code);
  for (const Row& row : kErrorTable) {
    if (code >= row.first && code <= row.last) {
      return static_cast<ErrorNumber>(static_cast<DWORD>(row.number) + code -
                                      row.first);
    }
  }
  return ErrorNumber::kGeneralFailure;
}

std::string SystemErrorText(int system_code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(system_code), 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "";
  std::u16string message(reinterpret_cast<const char16_t*>(text), length);
  LocalFree(text);
  // The system's texts end in a full stop and a line end.
  while (!message.empty() &&
         (message.back() == u'\r' || message.back() == u'\n' ||
          message.back() == u' ' || message.back() == u'.')) {
    message.pop_back();
  }
  return util::Utf16ToUtf8(message);
}

}  // namespace process
