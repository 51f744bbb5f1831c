// The system calls behind the text files and the name search, reachable
// through one table so that a test harness can make a chosen call fail.
#ifndef BAC2STK_PLATFORM_FILE_CALLS_H_
#define BAC2STK_PLATFORM_FILE_CALLS_H_

#include <dirent.h>
#include <sys/types.h>

namespace platform {

// Each call returns what the system call returns and sets errno likewise.
struct FileCalls {
  int (*openat)(int dir_fd, const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* buffer, size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to,
                int flags);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  DIR* (*fdopendir)(int fd);
  dirent* (*readdir)(DIR* dir);
};

// The table in use; starts with the real system calls.
FileCalls& ActiveFileCalls();

// openat, tried again when a signal interrupts it.
int OpenRetrying(int dir_fd, const char* path, int flags, mode_t mode = 0);

}  // namespace platform

#endif  // BAC2STK_PLATFORM_FILE_CALLS_H_
