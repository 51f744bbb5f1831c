// SPDX-License-Identifier: MIT
// Files in memory for the tests and the fuzz target that run the line loop
// without a file system.
#ifndef BAC2STK_TESTS_SUPPORT_MEMORY_FILE_H_
#define BAC2STK_TESTS_SUPPORT_MEMORY_FILE_H_

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace testing_support {

// A memory file holding `bytes`, read from its start.
inline int MemoryFile(std::string_view bytes) {
  const int fd = memfd_create("bac", MFD_CLOEXEC);
  if (fd < 0) abort();
  if (!bytes.empty() &&
      write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
    abort();
  }
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Everything `fd` holds, from its start; closes it.
inline std::string ReadBack(int fd) {
  std::string bytes;
  lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, size_t(n));
  }
  close(fd);
  return bytes;
}

}  // namespace testing_support

#endif  // BAC2STK_TESTS_SUPPORT_MEMORY_FILE_H_
