// SPDX-License-Identifier: MIT
#include "files/run_locks_posix.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#if __has_include(<sys/sysmacros.h>)
#include <sys/sysmacros.h>
#endif
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "files/file_calls_posix.h"
#include "files/shared_folder_posix.h"

namespace files {
namespace {

// Calls `line` on each line of the file `path` until it returns false, for
// `max_reads` reads at most: whether the file was read that far, or to its
// end. A line longer than the buffer is skipped.
template <typename Line>
bool EachLine(const char* path, int max_reads, Line line) {
  const int fd = OpenRetrying(AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  size_t kept = 0;
  bool skipping = false;
  bool more = true;
  long n = 0;
  while (more) {
    if (max_reads-- == 0) {
      n = -1;
      break;
    }
    n = ActiveFileCalls().read(fd, buffer + kept, sizeof buffer - kept);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    kept += static_cast<size_t>(n);
    size_t start = 0;
    for (size_t i = 0; i < kept && more; ++i) {
      if (buffer[i] != '\n') continue;
      buffer[i] = '\0';
      if (!skipping) more = line(buffer + start);
      skipping = false;
      start = i + 1;
    }
    if (start == 0 && kept == sizeof buffer) {
      skipping = true;
      kept = 0;
    }
    memmove(buffer, buffer + start, kept - start);
    kept -= start;
  }
  CloseQuietly(fd);
  return n >= 0;
}

unsigned DeviceMajor(uint64_t device) {
  return static_cast<unsigned>(major(static_cast<dev_t>(device)));
}
unsigned DeviceMinor(uint64_t device) {
  return static_cast<unsigned>(minor(static_cast<dev_t>(device)));
}

// Whether `uid` is a friend's: root's, the runner's or the folder owner's.
bool IsFriend(unsigned uid, const EntryInfo& folder) {
  return uid == 0 || IsOwnerOrRunner(uid, folder);
}

// Whether process `pid` runs as friends alone (real, effective, saved and
// file system uid); one that cannot be looked at is no friend.
bool RunsAsFriend(int pid, const EntryInfo& folder) {
  if (pid <= 0) return false;
  char path[40];
  snprintf(path, sizeof path, "/proc/%d/status", pid);
  bool friendly = false;
  EachLine(path, 4, [&](const char* text) {
    unsigned uid[4];
    if (sscanf(text, "Uid: %u %u %u %u", &uid[0], &uid[1], &uid[2], &uid[3]) !=
        4) {
      return true;
    }
    friendly = std::all_of(std::begin(uid), std::end(uid),
                           [&](unsigned u) { return IsFriend(u, folder); });
    return false;
  });
  return friendly;
}

// Who holds the folder's lock, as the system's list of locks names its
// process: none listed (given up since, or a process of another PID
// namespace, which the list leaves out), a friend, or another. Runs take
// it alone, so the first holder listed tells. Without the list, nobody is
// known to be a friend. The system gives its list a page a read and walks
// it from the start for each, so anyone holding many locks would make a
// whole read slow: sixteen pages are read, and a holder not among them is
// nobody known. Runs that meet hold a few locks each: a hundred of them at
// once list some 20 KiB.
enum class Holders { kNone, kFriends, kOthers };
Holders LockHolders(const EntryInfo& folder) {
  constexpr int kMaxReads = 16;
  bool held = false;
  bool friendly = false;
  char inode_text[24];
  snprintf(inode_text, sizeof inode_text, ":%llu ",
           static_cast<unsigned long long>(folder.inode));
  if (!EachLine("/proc/locks", kMaxReads, [&](const char* text) {
        if (strstr(text, inode_text) == nullptr) return true;
        char kind[16];
        int pid = 0;
        unsigned major_number = 0, minor_number = 0;
        unsigned long long inode = 0;
        // "1: FLOCK  ADVISORY  WRITE 123 fe:00:4567 0 EOF"; those waiting show
        // "->" for the kind.
        if (sscanf(text, "%*d: %15s %*s %*s %d %x:%x:%llu", kind, &pid,
                   &major_number, &minor_number, &inode) != 5 ||
            strcmp(kind, "->") == 0 || inode != folder.inode ||
            major_number != DeviceMajor(folder.device) ||
            minor_number != DeviceMinor(folder.device)) {
          return true;
        }
        held = true;
        friendly = RunsAsFriend(pid, folder);
        return false;
      })) {
    return Holders::kOthers;
  }
  return !held      ? Holders::kNone
         : friendly ? Holders::kFriends
                    : Holders::kOthers;
}

// How long the place lock is waited for, and when its holder is asked for.
static constexpr long long kMaxWaitNs = 1'000'000'000;
static constexpr int kMaxUnseen = 16;
static constexpr long long kFirstAskNs = 300'000;
static constexpr long long kAskAgainNs = 10'000'000;

}  // namespace

long long MonotonicNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

bool LockShared(int fd) {
  return ActiveFileCalls().flock(fd, LOCK_SH | LOCK_NB) == 0 ||
         errno != EWOULDBLOCK;
}

bool LockAlone(int fd, long long wait_ns) {
  FileCalls& calls = ActiveFileCalls();
  const long long start_ns = MonotonicNs();
  long pause_ns = 100'000;
  for (;;) {
    if (calls.flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK || MonotonicNs() - start_ns >= wait_ns)
      return false;
    const struct timespec pause = {0, pause_ns};
    nanosleep(&pause, nullptr);
    pause_ns = std::min(pause_ns * 2, 10'000'000L);
  }
}

PlaceLock::PlaceLock(const Target& target) {
  if (!target.folder_readable) return;
  FileCalls& calls = ActiveFileCalls();
  // Friends hold it for microseconds: short pauses at first, and the
  // holder asked for once it has held it a while, and again now and then
  // while it is waited for: runs into other .STK files of the folder meet
  // here too, and the list costs more than a pause.
  long pause_ns = 10'000;
  int unseen = 0;
  const long long start_ns = MonotonicNs();
  long long ask_at_ns = kFirstAskNs;
  for (;;) {
    if (calls.flock(target.folder_fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = target.folder_fd;
      return;
    }
    if (errno != EWOULDBLOCK) return;
    const long long waited_ns = MonotonicNs() - start_ns;
    if (waited_ns >= kMaxWaitNs) return;
    // A holder that the list does not show has most likely just given
    // the lock up, and is tried again at once; one that stays unseen may
    // hide in a namespace, and is waited for a few times only.
    Holders holders = Holders::kFriends;
    if (waited_ns >= ask_at_ns || unseen > 0) {
      holders = LockHolders(target.folder);
      ask_at_ns = waited_ns + kAskAgainNs;
    }
    if (holders == Holders::kOthers) return;
    unseen = holders == Holders::kNone ? unseen + 1 : 0;
    if (unseen > kMaxUnseen) return;
    const struct timespec pause = {0, unseen > 0 ? 10'000 : pause_ns};
    nanosleep(&pause, nullptr);
    if (unseen == 0) pause_ns = std::min(pause_ns * 2, 1'000'000L);
  }
}

PlaceLock::~PlaceLock() {
  if (fd_ >= 0) (void)ActiveFileCalls().flock(fd_, LOCK_UN);
}

}  // namespace files
