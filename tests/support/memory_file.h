// SPDX-License-Identifier: MIT
// Files in memory for the tests and the fuzz target that run the line loop
// without a file system; on Windows, temporary files that go when closed.
#ifndef BAC2STK_TESTS_SUPPORT_MEMORY_FILE_H_
#define BAC2STK_TESTS_SUPPORT_MEMORY_FILE_H_

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <string>
#include <string_view>

namespace testing_support {

#if defined(_WIN32)
inline int NewMemoryFile() {
  char folder[MAX_PATH];
  char path[MAX_PATH];
  if (GetTempPathA(MAX_PATH, folder) == 0 ||
      GetTempFileNameA(folder, "bac", 0, path) == 0) {
    abort();
  }
  return _open(path, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY,
               _S_IREAD | _S_IWRITE);
}
inline long WriteTo(int fd, const char* data, size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
inline long ReadFrom(int fd, char* data, size_t size) {
  return _read(fd, data, static_cast<unsigned>(size));
}
inline void Rewind(int fd) { _lseek(fd, 0, SEEK_SET); }
inline void CloseFile(int fd) { _close(fd); }
// A second descriptor, with a handle of its own.
inline int Duplicate(int fd) { return _dup(fd); }
#else
inline int NewMemoryFile() { return memfd_create("bac", MFD_CLOEXEC); }
inline long WriteTo(int fd, const char* data, size_t size) {
  return write(fd, data, size);
}
inline long ReadFrom(int fd, char* data, size_t size) {
  return read(fd, data, size);
}
inline void Rewind(int fd) { lseek(fd, 0, SEEK_SET); }
inline void CloseFile(int fd) { close(fd); }
inline int Duplicate(int fd) { return dup(fd); }
#endif

// A memory file holding `bytes`, read from its start.
inline int MemoryFile(std::string_view bytes) {
  const int fd = NewMemoryFile();
  if (fd < 0) abort();
  if (!bytes.empty() &&
      WriteTo(fd, bytes.data(), bytes.size()) != long(bytes.size())) {
    abort();
  }
  Rewind(fd);
  return fd;
}

// Everything `fd` holds, from its start; closes it.
inline std::string ReadBack(int fd) {
  std::string bytes;
  Rewind(fd);
  char buffer[65536];
  for (long n; (n = ReadFrom(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, size_t(n));
  }
  CloseFile(fd);
  return bytes;
}

}  // namespace testing_support

#endif  // BAC2STK_TESTS_SUPPORT_MEMORY_FILE_H_
