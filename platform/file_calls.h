// The system calls behind the text files, reachable through one table so
// that a test harness can make a chosen call fail.
#ifndef BAC2STK_PLATFORM_FILE_CALLS_H_
#define BAC2STK_PLATFORM_FILE_CALLS_H_

#include <sys/types.h>

namespace platform {

// Each call returns what the system call returns and sets errno likewise.
struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* buffer, size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The table in use; starts with the real system calls.
FileCalls& ActiveFileCalls();

}  // namespace platform

#endif  // BAC2STK_PLATFORM_FILE_CALLS_H_
