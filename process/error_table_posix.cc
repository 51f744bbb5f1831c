// SPDX-License-Identifier: MIT
#include "process/error_table.h"

#include <cerrno>
#include <cstring>

namespace process {
namespace {

using E = ErrorNumber;

struct Row {
  int errno_value;
  E on_read;
  E on_write;
};

// The one place where errno values become error numbers.
constexpr Row kErrorTable[] = {
    {ENOENT, E::kFileNotFound, E::kFileNotFound},
    // A folder on the way is missing or is a file.
    {ENOTDIR, E::kPathNotFound, E::kPathNotFound},
    {ENAMETOOLONG, E::kPathNotFound, E::kPathNotFound},
    {ELOOP, E::kPathNotFound, E::kPathNotFound},
    {EMFILE, E::kTooManyOpenFiles, E::kTooManyOpenFiles},
    {ENFILE, E::kTooManyOpenFiles, E::kTooManyOpenFiles},
    {EACCES, E::kAccessDenied, E::kAccessDenied},
    {EPERM, E::kAccessDenied, E::kAccessDenied},
    // A folder where a file was expected; a running program.
    {EISDIR, E::kAccessDenied, E::kAccessDenied},
    {ETXTBSY, E::kAccessDenied, E::kAccessDenied},
    {EBADF, E::kInvalidHandle, E::kInvalidHandle},
    // A file-size limit shows as a short write, like a full disk.
    {ENOSPC, E::kDiskFull, E::kDiskFull},
    {EDQUOT, E::kDiskFull, E::kDiskFull},
    {EFBIG, E::kDiskFull, E::kDiskFull},
    {EROFS, E::kWriteProtected, E::kWriteProtected},
    // Not ready: a FIFO without a reader, a device that is not there.
    {ENXIO, E::kDriveNotReady, E::kDriveNotReady},
    // A pipe whose reader is gone.
    {EPIPE, E::kWriteFault, E::kWriteFault},
    {EIO, E::kReadFault, E::kWriteFault},
};

}  // namespace

ErrorNumber ErrorNumberFor(int system_code, IoSide side) {
  for (const Row& row : kErrorTable) {
    if (row.errno_value == system_code) {
      return side == IoSide::kRead ? row.on_read : row.on_write;
    }
  }
  return E::kGeneralFailure;
}

std::string SystemErrorText(int system_code) {
  return std::strerror(system_code);
}

}  // namespace process
