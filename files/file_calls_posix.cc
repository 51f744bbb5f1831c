// SPDX-License-Identifier: MIT
#include "files/file_calls_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

namespace files {
namespace {

static_assert(std::is_same_v<ssize_t, long> && sizeof(off_t) == 8 &&
              sizeof(mode_t) == sizeof(unsigned) &&
              sizeof(uid_t) == sizeof(unsigned) &&
              sizeof(gid_t) == sizeof(unsigned) &&
              std::is_same_v<pthread_t, unsigned long> &&
              std::is_same_v<nfds_t, unsigned long>);

int SystemOpenAt(int dir_fd, const char* path, int flags, unsigned mode) {
  return ::openat(dir_fd, path, flags, static_cast<mode_t>(mode));
}
int SystemSyncFileRange(int fd, long long offset, long long size,
                        unsigned flags) {
  return ::sync_file_range(fd, offset, size, flags);
}
int SystemFcntl(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
}
int SystemFchown(int fd, unsigned owner, unsigned group) {
  return ::fchown(fd, owner, group);
}
int SystemFchmod(int fd, unsigned mode) {
  return ::fchmod(fd, static_cast<mode_t>(mode));
}
void* SystemFdOpenDir(int fd) { return ::fdopendir(fd); }
const char* SystemReadDir(void* dir) {
  const dirent* entry = ::readdir(static_cast<DIR*>(dir));
  return entry != nullptr ? entry->d_name : nullptr;
}
int SystemCloseDir(void* dir) { return ::closedir(static_cast<DIR*>(dir)); }
int SystemRenameAt2(int from_dir, const char* from, int to_dir, const char* to,
                    unsigned flags) {
  return ::renameat2(from_dir, from, to_dir, to, flags);
}
long SystemCopyFileRange(int from_fd, long long* from_offset, int to_fd,
                         size_t size) {
  off_t offset = *from_offset;
  const ssize_t n =
      ::copy_file_range(from_fd, &offset, to_fd, nullptr, size, 0);
  *from_offset = offset;
  return n;
}
int SystemStartThread(unsigned long* thread, void* (*run)(void*), void* arg) {
  return ::pthread_create(thread, nullptr, run, arg);
}
long SystemPread(int fd, void* buffer, size_t size, long long offset) {
  return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

}  // namespace

FileCalls& ActiveFileCalls() {
  static FileCalls calls = {SystemOpenAt,    ::read,
                            ::write,         ::fsync,
                            ::fdatasync,     SystemSyncFileRange,
                            ::syncfs,        ::close,
                            ::dup,           SystemFcntl,
                            ::fstat,         ::fstatat,
                            ::readlinkat,    SystemFchown,
                            SystemFchmod,    ::linkat,
                            SystemRenameAt2, ::unlinkat,
                            SystemFdOpenDir, SystemReadDir,
                            SystemCloseDir,  ::flock,
                            ::fstatfs,       SystemCopyFileRange,
                            ::poll,          SystemStartThread,
                            SystemPread};
  return calls;
}

int OpenRetrying(int dir_fd, const char* path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ActiveFileCalls().openat(dir_fd, path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int CloseChecked(int fd) {
  return ActiveFileCalls().close(fd) == 0 || errno == EINTR ? 0 : -1;
}

void CloseQuietly(int fd) {
  if (fd >= 0) ActiveFileCalls().close(fd);
}

int ReadLinkText(int dir_fd, const char* path, std::string* text) {
  std::string buffer(256, '\0');
  for (;;) {
    const long n =
        ActiveFileCalls().readlinkat(dir_fd, path, buffer.data(), buffer.size());
    if (n < 0) return -1;
    // A text that fills the buffer may have been cut.
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      *text = std::move(buffer);
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace files
