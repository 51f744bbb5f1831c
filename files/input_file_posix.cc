#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "files/file_calls_posix.h"
#include "files/file_names.h"
#include "process/error_table.h"

namespace files {
namespace {

using process::ErrorNumberFor;
using process::IoSide;
using util::ErrorNumber;

}  // namespace

util::Status InputFile::Open(std::string_view name) {
  std::string path;
  util::Status search_error;
  switch (ResolveName(name, &path, &search_error)) {
    case NameState::kPathMissing:
      return ErrorNumber::kPathNotFound;
    case NameState::kLeafMissing:
      return ErrorNumber::kFileNotFound;
    case NameState::kSearchFailed:
      return search_error;
    case NameState::kFound:
    case NameState::kUnknown:
      break;
  }
  const int fd = OpenRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorNumberFor(errno, IoSide::kRead);
  struct stat st;
  if (ActiveFileCalls().fstat(fd, &st) != 0) {
    const int error = errno;
    CloseQuietly(fd);
    return ErrorNumberFor(error, IoSide::kRead);
  }
  if (S_ISDIR(st.st_mode)) {
    CloseQuietly(fd);
    return ErrorNumber::kAccessDenied;
  }
  handle_ = fd;
  return util::kOk;
}

util::Status InputFile::Read(char* buffer, size_t size, size_t* got) {
  const int fd = static_cast<int>(handle_);
  long n;
  do {
    n = ActiveFileCalls().read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return ErrorNumberFor(errno, IoSide::kRead);
  *got = static_cast<size_t>(n);
  return util::kOk;
}

util::Status InputFile::Close() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  // After EINTR the descriptor is gone all the same.
  if (ActiveFileCalls().close(fd) != 0 && errno != EINTR) {
    return ErrorNumberFor(errno, IoSide::kRead);
  }
  return util::kOk;
}

}  // namespace files
