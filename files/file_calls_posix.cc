// SPDX-License-Identifier: MIT
#include "files/file_calls_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

namespace files {
namespace {

// The table spells ssize_t as long and off_t as a 64-bit offset: so it is
// on a 64-bit system, where long is 64 bits wide (LP64). A 32-bit build
// stops here, where ssize_t is int and off_t 32 bits unless asked for more.
static_assert(std::is_same_v<ssize_t, long>,
              "ssize_t is long only where long is 64 bits wide");
static_assert(sizeof(off_t) == 8, "off_t is 64 bits");
static_assert(sizeof(uid_t) == sizeof(unsigned) &&
              sizeof(gid_t) == sizeof(unsigned));

// ::openat and ::fcntl take variable arguments, so neither can stand in a slot of fixed
// parameters; these wrappers give them one.
int SystemOpenAt(int dir_fd, const char* path, int flags, unsigned mode) {
  return ::openat(dir_fd, path, flags, static_cast<mode_t>(mode));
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
// On success the stream owns `fd`, and SystemCloseDir() closes both.
void* SystemFdOpenDir(int fd) { return ::fdopendir(fd); }
// The name lies in the stream's own storage: copy it before the next readdir or closedir. Null
// means the end or a failure, which only an errno cleared beforehand tells apart.
const char* SystemReadDir(void* dir) {
  const dirent* entry = ::readdir(static_cast<DIR*>(dir));
  return entry != nullptr ? entry->d_name : nullptr;
}
int SystemCloseDir(void* dir) { return ::closedir(static_cast<DIR*>(dir)); }
int SystemPoll(struct pollfd* fds, unsigned count, int timeout) {
  return ::poll(fds, static_cast<nfds_t>(count), timeout);
}
long SystemPread(int fd, void* buffer, size_t size, long long offset) {
  return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}
int SystemFtruncate(int fd, long long size) {
  return ::ftruncate(fd, static_cast<off_t>(size));
}

FileCalls SystemCalls() {
  // Zeroed first, so that a slot not filled in below reads as null or 0, which callers test for.
  FileCalls calls = {};
  calls.openat = SystemOpenAt;
  calls.read = ::read;
  calls.write = ::write;
  calls.fsync = ::fsync;
  calls.fdatasync = ::fdatasync;
  calls.close = ::close;
  calls.dup = ::dup;
  calls.fcntl = SystemFcntl;
  calls.fstat = ::fstat;
  calls.fstatat = ::fstatat;
  calls.readlinkat = ::readlinkat;
  calls.fchown = SystemFchown;
  calls.fchmod = SystemFchmod;
  calls.linkat = ::linkat;
  calls.renameat = ::renameat;
  calls.unlinkat = ::unlinkat;
  calls.fdopendir = SystemFdOpenDir;
  calls.readdir = SystemReadDir;
  calls.closedir = SystemCloseDir;
  calls.flock = ::flock;
  calls.poll = SystemPoll;
  calls.pread = SystemPread;
  calls.list_leftovers_one_in = 16;
  calls.ftruncate = SystemFtruncate;
#if BAC2STK_LINUX_CALLS
  AddLinuxFileCalls(&calls);
#endif
  return calls;
}

}  // namespace

FileCalls& ActiveFileCalls() {
  // Built on the first call and returned by reference: a slot replaced through it changes the call
  // for every later user in the process.
  static FileCalls calls = SystemCalls();
  return calls;
}

int RenameAt(int from_dir, const char* from, int to_dir, const char* to,
             unsigned flags) {
  const FileCalls& calls = ActiveFileCalls();
  if (calls.renameat2 != nullptr) {
    return calls.renameat2(from_dir, from, to_dir, to, flags);
  }
  // Falling back to a plain rename would break what the flag asks for: with kRenameNoReplace it
  // would replace an existing target.
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return calls.renameat(from_dir, from, to_dir, to);
}

int OpenRetrying(int dir_fd, const char* path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ActiveFileCalls().openat(dir_fd, path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int CloseChecked(int fd) {
  // Closing again after EINTR could hit a descriptor that another thread has just been given under
  // the same number.
  return ActiveFileCalls().close(fd) == 0 || errno == EINTR ? 0 : -1;
}

void CloseQuietly(int fd) {
  // A negative number stands for no descriptor, which lets an empty Descriptor be reset or
  // destroyed. The close may change errno, so save it first where it is still needed.
  if (fd >= 0) ActiveFileCalls().close(fd);
}

int ReadLinkText(int dir_fd, const char* path, std::string* text) {
  // A text of 300 bytes first returns 256, the full buffer, and is read again into 512, where 300
  // leaves room and so is whole. One of exactly 256 bytes takes the second round too.
  std::string buffer(256, '\0');
  for (;;) {
    const long n = ActiveFileCalls().readlinkat(dir_fd, path, buffer.data(),
                                                buffer.size());
    // `*text` is left as it was on failure.
    if (n < 0) return -1;
    // A text that fills the buffer may have been cut.
    if (static_cast<size_t>(n) < buffer.size()) {
      // readlinkat adds no NUL, so the count it returns is what sets the length.
      buffer.resize(static_cast<size_t>(n));
      *text = std::move(buffer);
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace files
