#include "platform/error_numbers.h"

#include <cerrno>

namespace platform {
namespace {

struct Row {
  int errno_value;
  int on_read;
  int on_write;
};

// The one place where system error codes become error numbers.
constexpr Row kErrorTable[] = {
    {ENOENT, 2, 2},        // file not found
    {ENOTDIR, 3, 3},       // a directory on the way is missing or a file
    {ENAMETOOLONG, 3, 3},  //
    {ELOOP, 3, 3},         //
    {EMFILE, 4, 4},        // too many open files
    {ENFILE, 4, 4},        //
    {EACCES, 5, 5},        // access denied
    {EPERM, 5, 5},         //
    {EISDIR, 5, 5},        // a directory where a file was expected
    {ETXTBSY, 5, 5},       // a running program
    {EBADF, 6, 6},         // invalid handle
    {ENOSPC, 101, 101},    // disk full
    {EDQUOT, 101, 101},    //
    {EFBIG, 101, 101},     // file-size limit: a short write
    {EROFS, 150, 150},     // write-protected
    {ENXIO, 152, 152},     // not ready: a FIFO without a reader, no device
    {EPIPE, 160, 160},     // a pipe whose reader is gone
    {EIO, 161, 160},       // read fault, write fault
};
constexpr int kGeneralFailure = 162;

}  // namespace

int ErrorNumberFor(int errno_value, IoSide side) {
  for (const Row& row : kErrorTable) {
    if (row.errno_value == errno_value) {
      return side == IoSide::kRead ? row.on_read : row.on_write;
    }
  }
  return kGeneralFailure;
}

}  // namespace platform
