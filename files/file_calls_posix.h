// SPDX-License-Identifier: MIT
// Every system call of the file layer that touches a file or a folder,
// reachable through one table so that a test harness can make a chosen call
// fail. Shared by the *_posix.cc files of this folder and the harness; the
// types are spelled without the system's headers, and the *_posix.cc
// sources check that they match.
#ifndef BAC2STK_FILES_FILE_CALLS_POSIX_H_
#define BAC2STK_FILES_FILE_CALLS_POSIX_H_

#include <cstddef>
#include <string>
#include <utility>

struct stat;
struct statfs;
struct pollfd;

namespace files {

// Each call returns what the system call returns and sets errno likewise.
// The folder listing is fdopendir, then readdir (the entry's name, null at
// the end or on failure), then closedir.
struct FileCalls {
  int (*openat)(int dir_fd, const char* path, int flags, unsigned mode);
  long (*read)(int fd, void* buffer, size_t size);
  long (*write)(int fd, const void* buffer, size_t size);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  int (*sync_file_range)(int fd, long long offset, long long size,
                         unsigned flags);
  int (*syncfs)(int fd);
  int (*close)(int fd);
  int (*dup)(int fd);
  int (*fcntl)(int fd, int command, int argument);
  int (*fstat)(int fd, struct stat* st);
  int (*fstatat)(int dir_fd, const char* path, struct stat* st, int flags);
  long (*readlinkat)(int dir_fd, const char* path, char* buffer, size_t size);
  int (*fchown)(int fd, unsigned owner, unsigned group);
  int (*fchmod)(int fd, unsigned mode);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to,
                int flags);
  int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to,
                   unsigned flags);
  int (*unlinkat)(int dir_fd, const char* path, int flags);
  void* (*fdopendir)(int fd);
  const char* (*readdir)(void* dir);
  int (*closedir)(void* dir);
  int (*flock)(int fd, int operation);
  int (*fstatfs)(int fd, struct statfs* st);
  // From `*from_offset`, which it moves on, to where `to_fd` stands.
  long (*copy_file_range)(int from_fd, long long* from_offset, int to_fd,
                          size_t size);
  int (*poll)(struct pollfd* fds, unsigned long count, int timeout);
  // pthread_create with default attributes: 0 or the error number.
  int (*start_thread)(unsigned long* thread, void* (*run)(void*), void* arg);
  long (*pread)(int fd, void* buffer, size_t size, long long offset);
};

// The table in use; starts with the real system calls.
FileCalls& ActiveFileCalls();

// openat, tried again when a signal interrupts it.
int OpenRetrying(int dir_fd, const char* path, int flags, unsigned mode = 0);

// close, where EINTR counts as closed: after it the descriptor is gone all
// the same. 0, or -1 with errno set.
int CloseChecked(int fd);

// close, for a descriptor whose close cannot fail in a way that matters (a
// folder, a file opened only to be looked at).
void CloseQuietly(int fd);

// A descriptor, closed quietly when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  ~Descriptor() { CloseQuietly(fd_); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  int get() const { return fd_; }
  void Reset(int fd) {
    CloseQuietly(fd_);
    fd_ = fd;
  }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// readlinkat, the whole text however long it is: 0, or -1 with errno set.
int ReadLinkText(int dir_fd, const char* path, std::string* text);

}  // namespace files

#endif  // BAC2STK_FILES_FILE_CALLS_POSIX_H_
