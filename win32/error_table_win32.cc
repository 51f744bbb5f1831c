#include <windows.h>

#include "win32/error_table.h"

namespace process {
namespace {

// Missing from mingw-w64's headers.
constexpr DWORD kDiskQuotaExceeded = 1295;

struct Row {
  DWORD first;
  DWORD last;
  int number;  // of `first`; the codes after it count on from there
};

// The one place where Windows error codes become error numbers. Windows
// keeps the DOS codes: the first ones and the device errors stand as they
// are, only the device errors moved down from 150.
constexpr Row kErrorTable[] = {
    {ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE, 2},  // 2 to 6 themselves
    {ERROR_WRITE_PROTECT, ERROR_GEN_FAILURE, 150},    // 19 to 31: devices
    {ERROR_SHARING_VIOLATION, ERROR_SHARING_VIOLATION, 5},
    {ERROR_LOCK_VIOLATION, ERROR_LOCK_VIOLATION, 5},
    {ERROR_HANDLE_DISK_FULL, ERROR_HANDLE_DISK_FULL, 101},
    {ERROR_DISK_FULL, ERROR_DISK_FULL, 101},
    {kDiskQuotaExceeded, kDiskQuotaExceeded, 101},
    {ERROR_FILE_TOO_LARGE, ERROR_FILE_TOO_LARGE, 101},
    {ERROR_BROKEN_PIPE, ERROR_BROKEN_PIPE, 160},  // a reader that has gone
    {ERROR_NO_DATA, ERROR_NO_DATA, 160},          //
};
constexpr int kGeneralFailure = 162;

}  // namespace

int ErrorNumberForWindows(unsigned long code) {
  for (const Row& row : kErrorTable) {
    if (code >= row.first && code <= row.last) {
      return row.number + static_cast<int>(code - row.first);
    }
  }
  return kGeneralFailure;
}

}  // namespace process
