// bac2stk with one failing system call, for tests of what the kernel will not
// fail on demand. BAC2STK_FAULT="N ERRNO" makes the N-th call of the text
// files (open, read, write, fsync, close, rename, counted together) fail with
// the errno value ERRNO; the harness says on standard error which call it
// failed.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/main_program.h"
#include "platform/file_calls.h"

namespace {

platform::FileCalls g_real;
long g_fail_at = 0;
int g_errno = 0;
long g_count = 0;
int g_read_count = 0, g_write_count = 0, g_open_count = 0, g_close_count = 0;

bool Fail(const char* name, int n) {
  if (++g_count != g_fail_at) return false;
  char note[64];
  const int length =
      std::snprintf(note, sizeof note, "fault: %s %d\n", name, n);
  if (write(STDERR_FILENO, note, size_t(length)) < 0) return true;
  errno = g_errno;
  return true;
}

int Open(const char* path, int flags, mode_t mode) {
  return Fail("open", ++g_open_count) ? -1 : g_real.open(path, flags, mode);
}
ssize_t Read(int fd, void* buffer, size_t size) {
  return Fail("read", ++g_read_count) ? -1 : g_real.read(fd, buffer, size);
}
ssize_t Write(int fd, const void* buffer, size_t size) {
  return Fail("write", ++g_write_count) ? -1 : g_real.write(fd, buffer, size);
}
int Fsync(int fd) { return Fail("fsync", 1) ? -1 : g_real.fsync(fd); }
int Close(int fd) {
  if (Fail("close", ++g_close_count)) {
    g_real.close(fd);
    errno = g_errno;
    return -1;
  }
  return g_real.close(fd);
}
int Rename(const char* from, const char* to) {
  return Fail("rename", 1) ? -1 : g_real.rename(from, to);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* fault = std::getenv("BAC2STK_FAULT")) {
    std::sscanf(fault, "%ld %d", &g_fail_at, &g_errno);
  }
  platform::FileCalls& calls = platform::ActiveFileCalls();
  g_real = calls;
  calls = {Open, Read, Write, Fsync, Close, Rename};
  app::RunProgram(argc, argv);
}
