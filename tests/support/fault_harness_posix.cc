// SPDX-License-Identifier: MIT
// bac2stk with failing system calls, for tests of what the kernel will not
// fail on demand. BAC2STK_FAULT holds rules separated by commas: "N ERRNO"
// makes the N-th call of the text files and the name search (counted
// together) fail with the errno value ERRNO, and "NAME K ERRNO" the K-th
// call of that name ("write 2"). The harness says on standard error which
// call it failed, as "fault: read 2". BAC2STK_CALL_LOG=PATH appends the name
// of every call, in order, to the file PATH. The opens and closes of the
// walk along a path (O_PATH descriptors) are named "walk": their number
// depends on the folders' depth. BAC2STK_STOP_AFTER="NAME K" stops the
// process (SIGSTOP) just after the K-th call of that name, for a test to
// hold a run at that point. A run here never lists its folder by chance.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/main_program.h"
#include "files/file_calls_posix.h"
#include "process/worker_thread_posix.h"
#include "tests/support/fault_rules.h"

namespace {

files::FileCalls g_real;
process::StartThreadCall g_real_start_thread;
int g_log_fd = -1;
char g_stop_name[40];
int g_stop_at = 0;
thread_local int g_last_number = 0;

// Counts the call under its name; true when this is the one to fail.
bool Fail(const char* name) {
  int n = 0;
  unsigned long code = 0;
  const bool hit = fault_rules::Count(name, &n, &code);
  g_last_number = n;
  char note[64];
  if (g_log_fd >= 0) {
    const int length = std::snprintf(note, sizeof note, "%s %d\n", name, n);
    if (write(g_log_fd, note, size_t(length)) < 0) return false;
  }
  if (!hit) return false;
  const int length =
      std::snprintf(note, sizeof note, "fault: %s %d\n", name, n);
  if (write(STDERR_FILENO, note, size_t(length)) < 0) return true;
  errno = static_cast<int>(code);
  return true;
}

// Stops here if the call just made, of `name`, is the one to stop after.
void StopIfAsked(const char* name) {
  if (g_stop_at == g_last_number && std::strcmp(g_stop_name, name) == 0) {
    const int error = errno;
    raise(SIGSTOP);
    errno = error;
  }
}

// Each call of the table under its name; a failed close still closes, as
// after a real failure the descriptor is gone.
#define FAILING(name, failed, slot, Signature, ...) \
  [] Signature {                                    \
    if (Fail(name)) return failed;                  \
    const auto result = g_real.slot(__VA_ARGS__);   \
    StopIfAsked(name);                              \
    return result;                                  \
  }

// The descriptors that the walk opened.
constexpr int kMaxTracked = 4096;
bool g_walk_fd[kMaxTracked];

bool IsWalkFd(int fd) { return fd >= 0 && fd < kMaxTracked && g_walk_fd[fd]; }

int OpenAt(int dir, const char* path, int flags, unsigned mode) {
  const bool walk = (flags & O_PATH) != 0;
  if (Fail(walk ? "walk" : "open")) return -1;
  const int fd = g_real.openat(dir, path, flags, mode);
  if (fd >= 0 && fd < kMaxTracked) g_walk_fd[fd] = walk;
  return fd;
}

int Close(int fd) {
  const char* name = IsWalkFd(fd) ? "walk" : "close";
  if (fd >= 0 && fd < kMaxTracked) g_walk_fd[fd] = false;
  if (Fail(name)) {
    const int error = errno;
    g_real.close(fd);
    errno = error;
    return -1;
  }
  return g_real.close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* fault = std::getenv("BAC2STK_FAULT")) {
    fault_rules::Parse(fault);
  }
  if (const char* stop = std::getenv("BAC2STK_STOP_AFTER")) {
    std::sscanf(stop, "%39s %d", g_stop_name, &g_stop_at);
  }
  if (const char* log = std::getenv("BAC2STK_CALL_LOG")) {
    g_log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  files::FileCalls& calls = files::ActiveFileCalls();
  g_real = calls;
  calls.list_leftovers_one_in = 0;
  calls.openat = OpenAt;
  calls.read =
      FAILING("read", -1L, read, (int fd, void* b, size_t n), fd, b, n);
  calls.write =
      FAILING("write", -1L, write, (int fd, const void* b, size_t n), fd, b, n);
  calls.fsync = FAILING("fsync", -1, fsync, (int fd), fd);
  calls.fdatasync = FAILING("fdatasync", -1, fdatasync, (int fd), fd);
  calls.close = Close;
  calls.dup = FAILING("dup", -1, dup, (int fd), fd);
  calls.fcntl = FAILING("fcntl", -1, fcntl, (int fd, int c, int a), fd, c, a);
  calls.fstat = FAILING("fstat", -1, fstat, (int fd, struct stat* st), fd, st);
  calls.fstatat =
      FAILING("stat", -1, fstatat,
              (int d, const char* p, struct stat* st, int f), d, p, st, f);
  calls.readlinkat =
      FAILING("readlink", -1L, readlinkat,
              (int d, const char* p, char* b, size_t n), d, p, b, n);
  calls.fchown =
      FAILING("fchown", -1, fchown, (int fd, unsigned o, unsigned g), fd, o, g);
  calls.fchmod = FAILING("fchmod", -1, fchmod, (int fd, unsigned m), fd, m);
  calls.linkat = FAILING("link", -1, linkat,
                         (int fd, const char* f, int td, const char* t, int fl),
                         fd, f, td, t, fl);
  calls.renameat =
      FAILING("rename", -1, renameat,
              (int fd, const char* f, int td, const char* t), fd, f, td, t);
  calls.unlinkat =
      FAILING("unlink", -1, unlinkat, (int d, const char* p, int f), d, p, f);
  calls.fdopendir =
      FAILING("opendir", static_cast<void*>(nullptr), fdopendir, (int fd), fd);
  calls.readdir = FAILING("readdir", static_cast<const char*>(nullptr), readdir,
                          (void* dir), dir);
  // A failed closedir has freed the listing all the same.
  calls.closedir = [](void* dir) {
    if (Fail("closedir")) {
      const int error = errno;
      g_real.closedir(dir);
      errno = error;
      return -1;
    }
    return g_real.closedir(dir);
  };
  calls.flock = FAILING("flock", -1, flock, (int fd, int op), fd, op);
  calls.poll = FAILING("poll", -1, poll, (struct pollfd * f, unsigned n, int t),
                       f, n, t);
  calls.pread = FAILING("pread", -1L, pread,
                        (int fd, void* b, size_t n, long long o), fd, b, n, o);
  // The thread's start reports its error number as pthread_create does.
  g_real_start_thread = process::ActiveStartThread();
  process::ActiveStartThread() = [](void* t, void* (*run)(void*), void* arg) {
    if (Fail("thread")) return errno;
    return g_real_start_thread(t, run, arg);
  };
  // What only some systems have stays missing where it is.
  if (g_real.sync_file_range != nullptr) {
    calls.sync_file_range =
        FAILING("sync_file_range", -1, sync_file_range,
                (int fd, long long o, long long n), fd, o, n);
  }
  if (g_real.syncfs != nullptr) {
    calls.syncfs = FAILING("syncfs", -1, syncfs, (int fd), fd);
  }
  if (g_real.renameat2 != nullptr) {
    calls.renameat2 =
        FAILING("rename", -1, renameat2,
                (int fd, const char* f, int td, const char* t, unsigned fl), fd,
                f, td, t, fl);
  }
  if (g_real.on_proc != nullptr) {
    calls.on_proc = FAILING("statfs", -1, on_proc, (int fd), fd);
  }
  if (g_real.drop_cached_pages != nullptr) {
    calls.drop_cached_pages =
        FAILING("fadvise", -1, drop_cached_pages, (int fd), fd);
  }
  calls.ftruncate =
      FAILING("ftruncate", -1, ftruncate, (int fd, long long n), fd, n);
  if (g_real.allocate != nullptr) {
    calls.allocate =
        FAILING("fallocate", -1, allocate, (int fd, long long n), fd, n);
  }
  if (g_real.watched_names != nullptr) {
    calls.watched_names = FAILING("watch", -1, watched_names,
                                  (int fd, std::string* names), fd, names);
  }
  if (g_real.copy_file_range != nullptr) {
    calls.copy_file_range =
        FAILING("copy", -1L, copy_file_range,
                (int f, long long* o, int t, size_t n), f, o, t, n);
  }
  app::RunProgram(argc, argv);
}
