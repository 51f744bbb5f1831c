// SPDX-License-Identifier: MIT
// Every system call of the file layer (those on files and folders, and
// the randomness and the processors allowed that it asks the system for),
// reachable through one table so that a test harness can make a chosen call
// fail; a thread's start has its own (process/worker_thread_posix.h).
// Shared by the *_posix.cc files of this folder and the harness; the types
// are spelled without the system's headers, and the *_posix.cc sources
// check that they match.
//
// The table holds what POSIX.1-2008 has, with flock, which every BSD and
// macOS has too. What only Linux has are slots of their own, null (or 0)
// where the system lacks them, filled in by file_calls_linux.cc: whoever
// uses one asks first, and goes the POSIX way without it.
#ifndef BAC2STK_FILES_FILE_CALLS_POSIX_H_
#define BAC2STK_FILES_FILE_CALLS_POSIX_H_

#include <cstddef>
#include <string>
#include <utility>

struct stat;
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
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*unlinkat)(int dir_fd, const char* path, int flags);
  void* (*fdopendir)(int fd);
  const char* (*readdir)(void* dir);
  int (*closedir)(void* dir);
  int (*flock)(int fd, int operation);
  int (*poll)(struct pollfd* fds, unsigned count, int timeout);
  long (*pread)(int fd, void* buffer, size_t size, long long offset);
  int (*ftruncate)(int fd, long long size);

  // Linux only; null or 0 elsewhere.
  // sync_file_range with SYNC_FILE_RANGE_WRITE: starts writing out a range.
  int (*sync_file_range)(int fd, long long offset, long long size);
  // Syncs the file system that holds `fd`.
  int (*syncfs)(int fd);
  // renameat2; `flags` of kRenameNoReplace and kRenameExchange.
  int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to,
                   unsigned flags);
  // From `*from_offset`, which it moves on, to where `to_fd` stands.
  long (*copy_file_range)(int from_fd, long long* from_offset, int to_fd,
                          size_t size);
  // 1 where `fd` is on /proc, 0 where not, -1 on failure.
  int (*on_proc)(int fd);
  // Fills `buffer` with random bytes without waiting: the bytes given.
  long (*random)(void* buffer, size_t size);
  // Gives back the clean cached pages of the whole file (posix_fadvise
  // with POSIX_FADV_DONTNEED); a hint, whose data stays as it is.
  int (*drop_cached_pages)(int fd);
  // How many processors this process may run on (sched_getaffinity), or
  // its control group's CPU quota amounts to where that is fewer; 0 where
  // it cannot tell.
  int (*processors_allowed)();
  // fallocate with no flags: the blocks of [0, size) given to the file,
  // which grows to `size`; never writes zeros, fails where the file system
  // cannot (EOPNOTSUPP).
  int (*allocate)(int fd, long long size);
  // A new watch (inotify, close-on-exec, not waiting) on the folder `path`
  // reaches, for the names made or moved into it: its descriptor, or -1.
  int (*watch_folder)(const char* path);
  // What a watch saw since it was last read: each name followed by a NUL,
  // appended to `names`. 0, 1 where it lost track (an overflow, or the
  // folder itself went), -1 on failure.
  int (*watched_names)(int watch_fd, std::string* names);
  // Open flags: an unnamed file in a folder (O_TMPFILE), a descriptor that
  // only names an entry (O_PATH); and the flag that makes an empty path name
  // the descriptor itself (AT_EMPTY_PATH).
  int unnamed_file_flag;
  int path_flag;
  int empty_path_flag;
  // One run in this many lists its folder for leftovers even where nothing
  // hints at one; 0 never (a harness that counts the calls of a run).
  unsigned list_leftovers_one_in;
};

// renameat2's flags, as the table takes them.
inline constexpr unsigned kRenameNoReplace = 1;
inline constexpr unsigned kRenameExchange = 2;

// Fills in the Linux slots (file_calls_linux.cc).
void AddLinuxFileCalls(FileCalls* calls);

// Returns the table in use, which starts with the real system calls.
FileCalls& ActiveFileCalls();

// openat, tried again when a signal interrupts it.
int OpenRetrying(int dir_fd, const char* path, int flags, unsigned mode = 0);

// rename, with renameat2's flags where the system has them; asked for a
// flag it lacks, it fails with EINVAL, as a file system without it would.
int RenameAt(int from_dir, const char* from, int to_dir, const char* to,
             unsigned flags);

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

// readlinkat, for the whole text however long it is: returns 0, or -1 with
// errno set.
int ReadLinkText(int dir_fd, const char* path, std::string* text);

}  // namespace files

#endif  // BAC2STK_FILES_FILE_CALLS_POSIX_H_
