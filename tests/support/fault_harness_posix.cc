// SPDX-License-Identifier: MIT
// bac2stk with failing system calls, for tests of what the kernel will not
// fail on demand. BAC2STK_FAULT holds rules separated by commas: "N ERRNO"
// makes the N-th call of the text files and the name search (counted
// together) fail with the errno value ERRNO, and "NAME K ERRNO" the K-th
// call of that name ("write 2"). The harness says on standard error which
// call it failed, as "fault: read 2". BAC2STK_CALL_LOG=PATH appends every
// call, in order, to the file PATH: its name and number, then what it acts
// on, for a test to find a call by its role ("open 4 IBM.BAC", "fsync 1
// (unnamed)", "rename 1 .bac2stk-00000003-IBM.STK IBM.STK"). A descriptor
// is shown by the last part of the path it was opened with, "(unnamed)"
// for an unnamed file, and "?" where the harness did not see it opened;
// a path by its last part. The opens and closes of the
// walk along a path (O_PATH descriptors) are named "walk": their number
// depends on the folders' depth. BAC2STK_STOP_AFTER="NAME K" stops the
// process (SIGSTOP) just after the K-th call of that name, for a test to
// hold a run at that point; "NAME K,NAME K" gives up to four such points. A run
// here never lists its folder by chance.
//
// A new system call of the file layer gets a slot in FileCalls
// (files/file_calls_posix.h), its real function in file_calls_posix.cc (or,
// for a call only Linux has, in file_calls_linux.cc, the slot null
// elsewhere), a name here, and a test in tests/program/faults_steps_test.cc
// that fails it and checks the status, the location and that the old .STK
// is kept.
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
// Up to four points to stop at, each a name and a number.
struct StopPoint {
  char name[40];
  int at;
};
StopPoint g_stops[4];
int g_stop_count = 0;
thread_local int g_last_number = 0;

// The descriptors that the walk opened, and what each was opened as.
constexpr int kMaxTracked = 4096;
bool g_walk_fd[kMaxTracked];
char g_label[kMaxTracked][48];

bool Tracked(int fd) { return fd >= 0 && fd < kMaxTracked; }
bool IsWalkFd(int fd) { return Tracked(fd) && g_walk_fd[fd]; }

const char* Label(int fd) {
  return Tracked(fd) && g_label[fd][0] != '\0' ? g_label[fd] : "?";
}

// The last part of `path`; the folder's own descriptor's label for "" or
// ".".
const char* Leaf(int dir, const char* path) {
  if (path[0] == '\0' || std::strcmp(path, ".") == 0) return Label(dir);
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr && slash[1] != '\0' ? slash + 1 : path;
}

void SetLabel(int fd, const char* label) {
  if (Tracked(fd)) std::snprintf(g_label[fd], sizeof g_label[fd], "%s", label);
}

// Counts the call under its name, logging it with what it acts on; true
// when this is the one to fail.
bool Fail(const char* name, const char* what = "", const char* what2 = "") {
  int n = 0;
  unsigned long code = 0;
  const bool hit = fault_rules::Count(name, &n, &code);
  g_last_number = n;
  char note[160];
  if (g_log_fd >= 0) {
    const int length =
        std::snprintf(note, sizeof note, "%s %d%s%s%s%s\n", name, n,
                      what[0] ? " " : "", what, what2[0] ? " " : "", what2);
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
  for (int i = 0; i < g_stop_count; ++i) {
    if (g_stops[i].at == g_last_number &&
        std::strcmp(g_stops[i].name, name) == 0) {
      const int error = errno;
      raise(SIGSTOP);
      errno = error;
    }
  }
}

// Each call of the table under its name; a failed close still closes, as
// after a real failure the descriptor is gone.
// `What` names what the call acts on, from the call's arguments.
#define FAILING_ON(name, What, failed, slot, Signature, ...) \
  [] Signature {                                             \
    if (Fail(name, What)) return failed;                     \
    const auto result = g_real.slot(__VA_ARGS__);            \
    StopIfAsked(name);                                       \
    return result;                                           \
  }
#define FAILING_ON2(name, What, What2, failed, slot, Signature, ...) \
  [] Signature {                                                     \
    if (Fail(name, What, What2)) return failed;                      \
    const auto result = g_real.slot(__VA_ARGS__);                    \
    StopIfAsked(name);                                               \
    return result;                                                   \
  }
#define FAILING(name, failed, slot, Signature, ...) \
  FAILING_ON(name, "", failed, slot, Signature, __VA_ARGS__)

int OpenAt(int dir, const char* path, int flags, unsigned mode) {
  const bool walk = (flags & O_PATH) != 0;
#if defined(O_TMPFILE)
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
#else
  const bool unnamed = false;
#endif
  char label[48];
  std::snprintf(label, sizeof label, "%s",
                unnamed ? "(unnamed)" : Leaf(dir, path));
  if (Fail(walk ? "walk" : "open", label)) return -1;
  const int fd = g_real.openat(dir, path, flags, mode);
  if (Tracked(fd)) {
    g_walk_fd[fd] = walk;
    SetLabel(fd, label);
  }
  return fd;
}

// A copy of a descriptor is shown as the descriptor is.
int Dup(int fd) {
  if (Fail("dup", Label(fd))) return -1;
  const int copy = g_real.dup(fd);
  SetLabel(copy, Label(fd));
  return copy;
}

int Fcntl(int fd, int command, int arg) {
  if (Fail("fcntl", Label(fd))) return -1;
  const int result = g_real.fcntl(fd, command, arg);
  if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) {
    SetLabel(result, Label(fd));
  }
  return result;
}

int Close(int fd) {
  const char* name = IsWalkFd(fd) ? "walk" : "close";
  char label[48];
  std::snprintf(label, sizeof label, "%s", Label(fd));
  if (Tracked(fd)) {
    g_walk_fd[fd] = false;
    g_label[fd][0] = '\0';
  }
  if (Fail(name, label)) {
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
    for (int used = 0;
         g_stop_count < 4 &&
         std::sscanf(stop, " %39s %d%n", g_stops[g_stop_count].name,
                     &g_stops[g_stop_count].at, &used) == 2;
         stop += used) {
      ++g_stop_count;
      if (*(stop + used) == ',') ++stop;
    }
  }
  if (const char* log = std::getenv("BAC2STK_CALL_LOG")) {
    g_log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  files::FileCalls& calls = files::ActiveFileCalls();
  g_real = calls;
  calls.list_leftovers_one_in = 0;
  calls.openat = OpenAt;
  calls.read = FAILING_ON("read", Label(fd), -1L, read,
                          (int fd, void* b, size_t n), fd, b, n);
  calls.write = FAILING_ON("write", Label(fd), -1L, write,
                           (int fd, const void* b, size_t n), fd, b, n);
  calls.fsync = FAILING_ON("fsync", Label(fd), -1, fsync, (int fd), fd);
  calls.fdatasync =
      FAILING_ON("fdatasync", Label(fd), -1, fdatasync, (int fd), fd);
  calls.close = Close;
  calls.dup = Dup;
  calls.fcntl = Fcntl;
  calls.fstat = FAILING_ON("fstat", Label(fd), -1, fstat,
                           (int fd, struct stat* st), fd, st);
  calls.fstatat =
      FAILING_ON("stat", Leaf(d, p), -1, fstatat,
                 (int d, const char* p, struct stat* st, int f), d, p, st, f);
  calls.readlinkat =
      FAILING_ON("readlink", Leaf(d, p), -1L, readlinkat,
                 (int d, const char* p, char* b, size_t n), d, p, b, n);
  calls.fchown = FAILING_ON("fchown", Label(fd), -1, fchown,
                            (int fd, unsigned o, unsigned g), fd, o, g);
  calls.fchmod =
      FAILING_ON("fchmod", Label(fd), -1, fchmod, (int fd, unsigned m), fd, m);
  calls.linkat = FAILING_ON2(
      "link", Leaf(fd, f), Leaf(td, t), -1, linkat,
      (int fd, const char* f, int td, const char* t, int fl), fd, f, td, t, fl);
  calls.renameat =
      FAILING_ON2("rename", Leaf(fd, f), Leaf(td, t), -1, renameat,
                  (int fd, const char* f, int td, const char* t), fd, f, td, t);
  calls.unlinkat = FAILING_ON("unlink", Leaf(d, p), -1, unlinkat,
                              (int d, const char* p, int f), d, p, f);
  calls.fdopendir =
      FAILING_ON("opendir", Label(fd), static_cast<void*>(nullptr), fdopendir,
                 (int fd), fd);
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
  calls.flock =
      FAILING_ON("flock", Label(fd), -1, flock, (int fd, int op), fd, op);
  calls.poll = FAILING("poll", -1, poll, (struct pollfd * f, unsigned n, int t),
                       f, n, t);
  calls.pread =
      FAILING_ON("pread", Label(fd), -1L, pread,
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
        FAILING_ON("sync_file_range", Label(fd), -1, sync_file_range,
                   (int fd, long long o, long long n), fd, o, n);
  }
  if (g_real.syncfs != nullptr) {
    calls.syncfs = FAILING_ON("syncfs", Label(fd), -1, syncfs, (int fd), fd);
  }
  if (g_real.renameat2 != nullptr) {
    calls.renameat2 =
        FAILING_ON2("rename", Leaf(fd, f), Leaf(td, t), -1, renameat2,
                    (int fd, const char* f, int td, const char* t, unsigned fl),
                    fd, f, td, t, fl);
  }
  if (g_real.on_proc != nullptr) {
    calls.on_proc = FAILING_ON("statfs", Label(fd), -1, on_proc, (int fd), fd);
  }
  if (g_real.drop_cached_pages != nullptr) {
    calls.drop_cached_pages =
        FAILING_ON("fadvise", Label(fd), -1, drop_cached_pages, (int fd), fd);
  }
  calls.ftruncate = FAILING_ON("ftruncate", Label(fd), -1, ftruncate,
                               (int fd, long long n), fd, n);
  if (g_real.allocate != nullptr) {
    calls.allocate = FAILING_ON("fallocate", Label(fd), -1, allocate,
                                (int fd, long long n), fd, n);
  }
  if (g_real.watched_names != nullptr) {
    calls.watched_names = FAILING("watch", -1, watched_names,
                                  (int fd, std::string* names), fd, names);
  }
  if (g_real.copy_file_range != nullptr) {
    calls.copy_file_range =
        FAILING_ON("copy", Label(f), -1L, copy_file_range,
                   (int f, long long* o, int t, size_t n), f, o, t, n);
  }
  app::RunProgram(argc, argv);
}
