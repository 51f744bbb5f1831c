// SPDX-License-Identifier: MIT
#include "files/new_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#if __has_include(<sys/sysmacros.h>)
#include <sys/sysmacros.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "files/descriptor_aside_posix.h"
#include "files/file_calls_posix.h"
#include "files/hidden_name.h"
#include "files/replace_rules_posix.h"
#include "process/early_end.h"
#include "process/error_table.h"
#include "process/signals.h"

namespace files {
namespace {

using process::ErrorNumber;
using process::Status;

using process::WriteError;

// The new file while it has a name but is not in place, kept where a signal
// handler can remove it. Written with the end signals blocked, and published
// by `g_pending_exists` last.
int g_pending_folder_fd = -1;
char g_pending_name[kMaxNameUnits + 1];
volatile sig_atomic_t g_pending_exists = 0;

void RemovePendingFile() {
  if (g_pending_exists) {
    // Straight to the system: the harness's table is not for handlers.
    unlinkat(g_pending_folder_fd, g_pending_name, 0);
    g_pending_exists = 0;
  }
}

void PublishPending(int folder_fd, const std::string& name) {
  static bool hook_added = false;
  if (!hook_added) {
    process::AddEarlyEndHook(RemovePendingFile);
    hook_added = true;
  }
  assert(name.size() < sizeof g_pending_name);
  g_pending_folder_fd = folder_fd;
  snprintf(g_pending_name, sizeof g_pending_name, "%s", name.c_str());
  std::atomic_signal_fence(std::memory_order_release);
  g_pending_exists = 1;
}

unsigned Salt(int attempt) {
  unsigned int salt = 0;
  const FileCalls& calls = ActiveFileCalls();
  if (calls.random == nullptr ||
      calls.random(&salt, sizeof salt) != sizeof salt) {
    // The clock makes the name hard to guess where the process is known.
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    salt = static_cast<unsigned int>(getpid()) * 7919u +
           static_cast<unsigned int>(now.tv_nsec) * 2654435761u +
           static_cast<unsigned int>(attempt);
  }
  return salt;
}

// The salts of the names an unnamed file is linked under, tried first: a
// run whose file was unnamed until then leaves a leftover under these
// unless all were taken, so that a later run looks for leftovers at these
// names and seldom needs a listing of the folder, however many files it
// holds (see FindLeftovers).
constexpr unsigned kProbedSalts = 8;

// Gives the new file a hidden name for `leaf` in `folder_fd`: `make(name)`
// creates the entry, or fails with EEXIST when the name is taken and another
// is tried. The name is published for removal in the same breath, with the
// end signals out. With `probe_first`, the salts of kProbedSalts come first.
template <typename Make>
Status MakeHiddenEntry(int folder_fd, std::string_view leaf, Make make,
                       bool probe_first = false) {
  for (int attempt = 0;; ++attempt) {
    const bool fixed =
        probe_first && static_cast<unsigned>(attempt) < kProbedSalts;
    const std::string name =
        HiddenName<char>(fixed ? static_cast<unsigned>(attempt) : Salt(attempt),
                         leaf, NameCase::kExact);
    process::EndSignalsBlocked blocked;
    if (make(name.c_str())) {
      PublishPending(folder_fd, name);
      return process::kOk;
    }
    if (errno != EEXIST || attempt >= 100) return WriteError(errno);
  }
}

bool InGroup(gid_t group) {
  if (getegid() == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) !=
                        groups.begin() + got;
}

// P9: a system that will not give this owner, or has none.
bool OwnerRefused(int error) {
  return error == EPERM || error == EINVAL || error == ENOSYS ||
         error == EOPNOTSUPP;
}
bool NoModes(int error) { return error == ENOSYS || error == EOPNOTSUPP; }
// P12: a file system without the flag asked of renameat2, or a system
// policy (seccomp) that refuses it.
bool NoRenameFlags(int error) {
  return error == EINVAL || error == ENOSYS || error == EPERM;
}
bool NoLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}
// P13: linkat with AT_EMPTY_PATH refused; the path through /proc is
// tried then. Before Linux 6.10 only a privileged runner may link an open
// file by itself (ENOENT for others); a policy may refuse it outright.
bool NoEmptyPathLink(int error) {
  return error == ENOENT || error == EPERM || error == ENOSYS ||
         error == EINVAL;
}
// copy_file_range refused: across file systems, by a file system, or by a
// policy; plain reads and writes copy the file then.
bool NoCopyRange(int error) {
  return error == EINVAL || error == ENOSYS || error == EPERM ||
         error == EXDEV || error == EOPNOTSUPP;
}

// Copies `from` from `*offset` to its end to where `to` stands, by reads
// and writes.
Status CopyPlainly(int from, long long* offset, int to) {
  FileCalls& calls = ActiveFileCalls();
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const long n = calls.pread(from, buffer.data(), buffer.size(), *offset);
    if (n == 0) return process::kOk;
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteError(errno);
    }
    for (long done = 0; done < n;) {
      const long written =
          calls.write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return WriteError(errno);
      if (written == 0) return ErrorNumber::kDiskFull;
      done += written;
    }
    *offset += n;
  }
}

// The unnamed file's path under /proc, through which it gets a name where
// it cannot be linked by itself.
void ProcPath(int fd, char (&path)[40]) {
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
}

// Whether the entry `name` of `folder_fd` is the open file `fd`.
bool NamesFile(int folder_fd, const char* name, int fd) {
  struct stat named, open;
  return ActiveFileCalls().fstatat(folder_fd, name, &named,
                                   AT_SYMLINK_NOFOLLOW) == 0 &&
         ActiveFileCalls().fstat(fd, &open) == 0 &&
         SameFile(InfoOf(named), InfoOf(open));
}

// P16: the lock that tells a live run's file from a dead one's, shared:
// runs hold it on their own files and on what they displace, the cleaner
// takes it alone. False when a cleaner holds it (it is removing the file as
// a leftover); a file system without locks goes on without one.
bool Lock(int fd) {
  return ActiveFileCalls().flock(fd, LOCK_SH | LOCK_NB) == 0 ||
         errno != EWOULDBLOCK;
}

// The leftover cleaner (P16), all of it: which names may be leftovers
// of this .STK, and how each is judged before it goes.

// The most leftovers one run opens: anyone may make names that look like
// them, and a folder full of those must cost no more than any other folder
// of that size. Others' names are passed over on a look that opens
// nothing; where more are left, each run takes a fair draw of them, so
// that the dead runs' files still go in time.
constexpr size_t kMaxJudged = 64;

// The longest a run waits, once its own file is in place, for a friend's
// run to let go of the file this run's exchange displaced from it.
constexpr long long kDisplacedWaitNs = 1'000'000'000;

// Whether the entry `name` of the target's folder is a regular file of the
// runner's or of the folder owner's, looked at without following it: the
// only kind of leftover the cleaner opens.
bool MayBeLeftover(const Target& target, const char* name) {
  struct stat st;
  return ActiveFileCalls().fstatat(target.folder_fd, name, &st,
                                   AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode) && IsOwnerOrRunner(st.st_uid, target.folder);
}

// The hidden names of the target's .STK in its folder that may be
// leftovers, or a draw of kMaxJudged of them.
std::vector<std::string> ListLeftovers(const Target& target) {
  std::vector<std::string> names;
  uint64_t seen = 0;
  uint64_t draw = Salt(0) | 1;
  if (!target.folder_readable) return names;
  FileCalls& calls = ActiveFileCalls();
  // The folder's own descriptor has never been read, so a copy lists it from
  // its start.
  const int fd = calls.dup(target.folder_fd);
  if (fd < 0) return names;
  void* dir = calls.fdopendir(fd);
  if (dir == nullptr) {
    CloseQuietly(fd);
    return names;
  }
  while (const char* entry = calls.readdir(dir)) {
    if (!IsHiddenNameFor<char>(entry, target.leaf, NameCase::kExact) ||
        !MayBeLeftover(target, entry)) {
      continue;
    }
    if (++seen <= kMaxJudged) {
      names.emplace_back(entry);
      continue;
    }
    // Reservoir sampling: each name stays with the same chance.
    draw ^= draw << 13;
    draw ^= draw >> 7;
    draw ^= draw << 17;
    if (const uint64_t slot = draw % seen; slot < kMaxJudged) {
      names[slot] = entry;
    }
  }
  calls.closedir(dir);
  return names;
}

// Removes the leftover `name` if its run is dead. Looked at first without
// following it: only a regular file of the runner's or of the folder
// owner's is opened (without waiting), and it goes only if it can be locked
// and is still the file looked at.
long long NowNs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Takes the lock of the file open as `fd` alone, waiting `wait_ns` at most
// for the runs that hold it shared to let it go.
bool LockAlone(int fd, long long wait_ns) {
  FileCalls& calls = ActiveFileCalls();
  const long long start_ns = NowNs();
  long pause_ns = 100'000;
  for (;;) {
    if (calls.flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK || NowNs() - start_ns >= wait_ns) return false;
    const struct timespec pause = {0, pause_ns};
    nanosleep(&pause, nullptr);
    pause_ns = std::min(pause_ns * 2, 10'000'000L);
  }
}

// `wait_ns`: how long a friend's run that still holds the file is waited
// for.
void RemoveIfDead(const Target& target, const std::string& name,
                  long long wait_ns = 0) {
  FileCalls& calls = ActiveFileCalls();
  struct stat seen;
  if (calls.fstatat(target.folder_fd, name.c_str(), &seen,
                    AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(seen.st_mode) || !IsOwnerOrRunner(seen.st_uid, target.folder)) {
    return;
  }
  const int fd =
      OpenRetrying(target.folder_fd, name.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (calls.fstat(fd, &st) == 0 && SameFile(InfoOf(st), InfoOf(seen)) &&
      LockAlone(fd, wait_ns) && NamesFile(target.folder_fd, name.c_str(), fd)) {
    calls.unlinkat(target.folder_fd, name.c_str(), 0);
  }
  CloseQuietly(fd);
}

// The names of kProbedSalts in the target's folder, other than this run's
// `own`, that may be leftovers.
std::vector<std::string> ProbeLeftovers(const Target& target, const char* own) {
  std::vector<std::string> names;
  if (!target.folder_readable) return names;
  for (unsigned salt = 0; salt < kProbedSalts; ++salt) {
    std::string name = HiddenName<char>(salt, target.leaf, NameCase::kExact);
    if (name != own && MayBeLeftover(target, name.c_str())) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

// Which leftovers a run judges. A run whose file was unnamed looks at the
// probed names; it lists the folder where one of them may be a leftover, a
// sign of runs that met or died, and otherwise one time in
// list_leftovers_one_in, so that a leftover under any name goes within a
// few later runs. Another user's entries at the probed names hint at
// nothing. A run whose file was named from the start lists the folder.
std::vector<std::string> FindLeftovers(const Target& target, bool list,
                                       const char* own) {
  std::vector<std::string> names;
  if (!list) names = ProbeLeftovers(target, own);
  const unsigned one_in = ActiveFileCalls().list_leftovers_one_in;
  if (list || !names.empty() || (one_in > 0 && Salt(0) % one_in == 0)) {
    names = ListLeftovers(target);
  }
  return names;
}

// `own` is this run's own hidden name, which is never a leftover.
void RemoveDeadLeftovers(const Target& target,
                         const std::vector<std::string>& names,
                         const char* own) {
  for (const std::string& name : names) {
    if (name != own) RemoveIfDead(target, name);
  }
}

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
// known to be a friend. The system walks its list from the start for each
// page read, so anyone holding many locks would make a whole read slow: a
// few pages are read, where the locks last taken stand, and a holder not
// among them is nobody known.
enum class Holders { kNone, kFriends, kOthers };
Holders LockHolders(const EntryInfo& folder) {
  constexpr int kMaxReads = 4;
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

// P12: the lock that makes putting a file in place, and the cleaner,
// one step per folder among runs. Taken without waiting, and waited for a
// moment at most, only while friends alone hold it: another user may open
// the folder and lock it too, and is gone around at once. The checks of
// P12 and P16 hold without it. A folder that cannot be read, or a file
// system without locks, goes without.
class PlaceLock {
 public:
  explicit PlaceLock(const Target& target) {
    if (!target.folder_readable) return;
    FileCalls& calls = ActiveFileCalls();
    // Friends hold it for microseconds: short pauses at first, and the
    // holder asked for once it has held it a while, and again now and then
    // while it is waited for: runs into other .STK files of the folder meet
    // here too, and the list costs more than a pause.
    long pause_ns = 10'000;
    int unseen = 0;
    const long long start_ns = NowNs();
    long long ask_at_ns = kFirstAskNs;
    for (;;) {
      if (calls.flock(target.folder_fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = target.folder_fd;
        return;
      }
      if (errno != EWOULDBLOCK) return;
      const long long waited_ns = NowNs() - start_ns;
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
  ~PlaceLock() {
    if (fd_ >= 0) (void)ActiveFileCalls().flock(fd_, LOCK_UN);
  }
  PlaceLock(const PlaceLock&) = delete;
  PlaceLock& operator=(const PlaceLock&) = delete;

 private:
  static constexpr long long kMaxWaitNs = 1'000'000'000;
  static constexpr int kMaxUnseen = 16;
  static constexpr long long kFirstAskNs = 300'000;
  static constexpr long long kAskAgainNs = 10'000'000;
  int fd_ = -1;
};

}  // namespace

struct NewFile::State {
  enum class Kind { kNone, kUnnamed, kNamed, kDone };

  Status Make(const Target& target);
  Status MakeNamed(const Target& target);
  Status KeepOwnerAndMode(const Target& target);
  Status GiveNewMode();
  Status NameUnnamed(const Target& target);
  Status CopyToNamed(const Target& target);
  Status Rename(const Target& target, int own_fd);
  Status SwapBack(const Target& target, int own_fd, Status status);
  Status RenameChecked(const Target& target);
  void HoldStanding(const Target& target);
  Status RemoveDisplaced(const Target& target, int own_fd);
  Status PutInPlace(const Target& target);
  Status SyncFolder(const Target& target, int spare_fd);
  void Discard();

  int fd_ = -1;
  // Whether this run's file was named from the start, so that leftovers of
  // its kind may stand anywhere in the folder.
  bool list_leftovers_ = true;
  // A large old file, still open after its name went.
  int old_fd_ = -1;
  Kind kind_ = Kind::kNone;
  unsigned umask_ = 022;
  unsigned source_mode_ = 0666;
  // The exchange left the file replaced under the hidden name, to go.
  bool displaced_ = false;
  bool displaced_large_ = false;  // of kLargeFile or more
  // The hidden name of a file this run displaced that is not the one it
  // held: a friend's, put in place just before this run's exchange by a
  // run that went without the place lock. It goes once that run ends.
  std::string displaced_other_;
  EntryInfo displaced_info_;
  // The file that stood at the name just before the exchange, open and
  // locked (P16) so that no cleaner takes it while this run still acts on
  // it; -1 where it could not be opened.
  int held_fd_ = -1;
  EntryInfo held_info_;
};

NewFile::NewFile() : state_(std::make_unique<State>()) {}

NewFile::~NewFile() { Discard(); }

Status NewFile::Make(const Target& target) { return state_->Make(target); }

intptr_t NewFile::system_file() const { return state_->fd_; }

void NewFile::LimitModeTo(unsigned source_mode) {
  state_->source_mode_ = source_mode;
}

Status NewFile::PutInPlace(const Target& target) {
  return state_->PutInPlace(target);
}

void NewFile::Discard() { state_->Discard(); }

Status NewFile::State::Make(const Target& target) {
  if (!target.exists) {
    // P10 needs the umask; nothing else runs beside this yet.
    umask_ = umask(0);
    umask(umask_);
  }
  // An unnamed file cannot be opened by anyone else, so a new one may start
  // as open as the umask lets it; one with a name, or a replacement, starts
  // closed and gets its mode once it has its owner.
  const unsigned mode = target.exists ? 0600 : 0666;
  const int unnamed = ActiveFileCalls().unnamed_file_flag;
  const int fd = unnamed == 0
                     ? -1
                     : OpenRetrying(target.folder_fd, ".",
                                    unnamed | O_RDWR | O_CLOEXEC, mode);
  if (unnamed == 0) {
    if (Status s = MakeNamed(target); !s.ok()) return s;
  } else if (fd >= 0) {
    fd_ = fd;
    kind_ = Kind::kUnnamed;
    // P16: locked before it has any name.
    (void)Lock(fd_);
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return WriteError(errno);
  } else if (Status s = MakeNamed(target); !s.ok()) {
    return s;
  }
  if (target.exists) {
    if (Status s = KeepOwnerAndMode(target); !s.ok()) {
      Discard();
      return s;
    }
  }
  return process::kOk;
}

// No unnamed files here: a hidden name, removed if the program ends early.
// P16: a file that another run locked, or removed, before this one
// locked it was taken for a leftover; another name is tried.
Status NewFile::State::MakeNamed(const Target& target) {
  if (Status s = MakeHiddenEntry(
          target.folder_fd, target.leaf,
          [&](const char* name) {
            fd_ = OpenRetrying(
                target.folder_fd, name,
                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0) return false;
            if (Lock(fd_) && NamesFile(target.folder_fd, name, fd_)) {
              return true;
            }
            CloseQuietly(fd_);
            fd_ = -1;
            errno = EEXIST;
            return false;
          });
      !s.ok()) {
    return s;
  }
  kind_ = Kind::kNamed;
  return process::kOk;
}

// P9: the owner and group of the replaced file where the runner may
// give them, and its permission bits without set-user-ID, set-group-ID or
// sticky; only what differs is asked for.
Status NewFile::State::KeepOwnerAndMode(const Target& target) {
  FileCalls& calls = ActiveFileCalls();
  const bool privileged = geteuid() == 0;
  const uid_t owner = privileged || target.file.owner == geteuid()
                          ? target.file.owner
                          : static_cast<uid_t>(-1);
  const gid_t group = privileged || InGroup(target.file.group)
                          ? target.file.group
                          : static_cast<gid_t>(-1);
  struct stat now;
  if (calls.fstat(fd_, &now) != 0) return WriteError(errno);
  const bool owner_differs =
      owner != static_cast<uid_t>(-1) && owner != now.st_uid;
  const bool group_differs =
      group != static_cast<gid_t>(-1) && group != now.st_gid;
  if ((owner_differs || group_differs) &&
      calls.fchown(fd_, owner, group) != 0) {
    if (!OwnerRefused(errno)) return WriteError(errno);
    // The runner stays the owner; the group may still be given.
    if (owner_differs && group_differs &&
        calls.fchown(fd_, static_cast<uid_t>(-1), group) != 0 &&
        !OwnerRefused(errno)) {
      return WriteError(errno);
    }
  }
  const unsigned mode = target.file.mode & 0777;
  if ((now.st_mode & 07777) != mode && calls.fchmod(fd_, mode) != 0 &&
      !NoModes(errno)) {
    return WriteError(errno);
  }
  return process::kOk;
}

// P10: a new file gets the read and write bits of the file read, less
// the umask.
Status NewFile::State::GiveNewMode() {
  const unsigned mode = source_mode_ & 0666 & ~umask_;
  struct stat now;
  if (ActiveFileCalls().fstat(fd_, &now) != 0) return WriteError(errno);
  if ((now.st_mode & 07777) != mode &&
      ActiveFileCalls().fchmod(fd_, mode) != 0 && !NoModes(errno)) {
    return WriteError(errno);
  }
  return process::kOk;
}

// Links the complete, synced unnamed file under a hidden name, to be renamed
// over the named one: a link cannot replace an entry. P13: the name must
// then be this very file.
Status NewFile::State::NameUnnamed(const Target& target) {
  FileCalls& calls = ActiveFileCalls();
  char proc[40];
  ProcPath(fd_, proc);
  bool cannot_link = false;
  if (Status s = MakeHiddenEntry(
          target.folder_fd, target.leaf,
          [&](const char* name) {
            if (calls.linkat(fd_, "", target.folder_fd, name,
                             calls.empty_path_flag) == 0) {
              return true;
            }
            if (!NoEmptyPathLink(errno)) return false;
            if (calls.linkat(AT_FDCWD, proc, target.folder_fd, name,
                             AT_SYMLINK_FOLLOW) == 0) {
              return true;
            }
            cannot_link = errno == ENOENT || errno == EXDEV || errno == EPERM ||
                          errno == EACCES;
            return false;
          },
          true);
      !s.ok()) {
    return cannot_link ? CopyToNamed(target) : s;
  }
  kind_ = Kind::kNamed;
  list_leftovers_ = false;
  if (NamesFile(target.folder_fd, g_pending_name, fd_)) return process::kOk;
  // Another file took the name: a /proc that is not this process's.
  {
    process::EndSignalsBlocked blocked;
    g_pending_exists = 0;
    if (calls.unlinkat(target.folder_fd, g_pending_name, 0) != 0) {
      return WriteError(errno);
    }
  }
  kind_ = Kind::kUnnamed;
  list_leftovers_ = true;
  return CopyToNamed(target);
}

// P13: the complete unnamed file, copied into a new one under a hidden
// name, and synced.
Status NewFile::State::CopyToNamed(const Target& target) {
  FileCalls& calls = ActiveFileCalls();
  const int unnamed = fd_;
  fd_ = -1;
  Status status = MakeNamed(target);
  long long offset = 0;
  // Only Linux has unnamed files, and with them copy_file_range.
  assert(calls.copy_file_range != nullptr);
  while (status.ok()) {
    const long n = calls.copy_file_range(unnamed, &offset, fd_, 1 << 30);
    if (n == 0) break;
    if (n < 0 && NoCopyRange(errno)) {
      status = CopyPlainly(unnamed, &offset, fd_);
      break;
    }
    if (n < 0 && errno != EINTR) status = WriteError(errno);
  }
  CloseQuietly(unnamed);
  if (status.ok() && target.exists) status = KeepOwnerAndMode(target);
  if (status.ok() && !target.exists) status = GiveNewMode();
  if (status.ok() && calls.fsync(fd_) != 0) status = WriteError(errno);
  return status;
}

// P12: whether the entry `st` that stands at the target's name when the
// new file takes its place may go: the file checked, or a regular file of a
// friend's (another run's, most likely).
bool MayReplace(const struct stat& st, const Target& target) {
  const EntryInfo entry = InfoOf(st);
  if (target.exists && SameFile(entry, target.file)) return true;
  return S_ISREG(st.st_mode) && !IsForeign(entry, target.folder);
}

// P12, under the place lock. `own_fd` is the new file, open.
Status NewFile::State::Rename(const Target& target, int own_fd) {
  FileCalls& calls = ActiveFileCalls();
  const int folder = target.folder_fd;
  const char* leaf = target.leaf.c_str();
  struct stat st;
  // Whether an entry is thought to stand at the name: it may come and go
  // while the steps below run, so each outcome may lead to the other.
  bool standing = target.exists;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!standing) {
      if (RenameAt(folder, g_pending_name, folder, leaf, kRenameNoReplace) ==
          0) {
        return process::kOk;
      }
      if (errno == EEXIST) {
        standing = true;
        continue;
      }
      if (!NoRenameFlags(errno)) return WriteError(errno);
      // A link never replaces an entry either; the hidden name then goes.
      if (calls.linkat(folder, g_pending_name, folder, leaf, 0) == 0) {
        (void)calls.unlinkat(folder, g_pending_name, 0);
        return process::kOk;
      }
      if (errno != EEXIST && !NoLinks(errno)) return WriteError(errno);
      return RenameChecked(target);
    }
    HoldStanding(target);
    if (RenameAt(folder, g_pending_name, folder, leaf, kRenameExchange) != 0) {
      if (errno == ENOENT) {
        standing = false;  // gone meanwhile
        continue;
      }
      if (!NoRenameFlags(errno)) return WriteError(errno);
      return RenameChecked(target);
    }
    // The hidden name now holds what stood there: it goes if it may, else
    // it is put back and the new file goes.
    if (calls.fstatat(folder, g_pending_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // Taken for a leftover by a run that does not lock the folder: only
      // a friend's file is ever taken so.
      if (errno == ENOENT) return process::kOk;
      return SwapBack(target, own_fd, WriteError(errno));
    }
    if (!MayReplace(st, target)) {
      return SwapBack(target, own_fd, ErrorNumber::kAccessDenied);
    }
    if (held_fd_ >= 0 && !SameFile(InfoOf(st), held_info_)) {
      // Not what stood there a moment before: another run's put in place
      // meanwhile, or a file that took the hidden name once a cleaner had
      // freed it. Not this run's to remove as its own.
      displaced_other_ = g_pending_name;
      g_pending_exists = 0;
      kind_ = Kind::kDone;
      return process::kOk;
    }
    // Removed by RemoveDisplaced.
    displaced_ = true;
    displaced_info_ = InfoOf(st);
    displaced_large_ =
        S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) >= kLargeFile;
    return process::kOk;
  }
  return ErrorNumber::kAccessDenied;  // an entry that keeps coming and going
}

// P16: opens the regular file that stands at the target's name, if it may
// be replaced, and locks it as a run's own: what the exchange then leaves
// under the hidden name is known to be this file, and no cleaner takes it
// and frees the name while this run still acts on it.
void NewFile::State::HoldStanding(const Target& target) {
  FileCalls& calls = ActiveFileCalls();
  CloseQuietly(std::exchange(held_fd_, -1));
  struct stat seen, st;
  if (calls.fstatat(target.folder_fd, target.leaf.c_str(), &seen,
                    AT_SYMLINK_NOFOLLOW) != 0 ||
      !MayReplace(seen, target)) {
    return;
  }
  const int fd =
      OpenRetrying(target.folder_fd, target.leaf.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (calls.fstat(fd, &st) != 0 || !SameFile(InfoOf(st), InfoOf(seen))) {
    CloseQuietly(fd);
    return;
  }
  // Another user's lock on it keeps the cleaners off all the same.
  (void)Lock(fd);
  held_fd_ = fd;
  held_info_ = InfoOf(st);
}

// Puts back what the exchange displaced, and fails with `status`. The hidden
// name is then discarded only if it holds this run's own file again.
Status NewFile::State::SwapBack(const Target& target, int own_fd,
                                Status status) {
  const int folder = target.folder_fd;
  if (RenameAt(folder, g_pending_name, folder, target.leaf.c_str(),
               kRenameExchange) != 0) {
    // The new file stays in place; what it displaced keeps the hidden name,
    // a leftover for a later run to judge.
    g_pending_exists = 0;
    kind_ = Kind::kDone;
    return WriteError(errno);
  }
  if (!NamesFile(folder, g_pending_name, own_fd)) {
    // Someone else's entry took the hidden name meanwhile: not ours to go.
    g_pending_exists = 0;
    kind_ = Kind::kDone;
  }
  return status;
}

// Removes the file replaced, left under the hidden name by the exchange,
// while that name still names it: held (HoldStanding), it stays there for
// this run alone. Where the unlink fails, the file is put back if the name
// still holds this run's, and the run fails with the old file in place.
Status NewFile::State::RemoveDisplaced(const Target& target, int own_fd) {
  FileCalls& calls = ActiveFileCalls();
  const int folder = target.folder_fd;
  displaced_ = false;
  const int held = std::exchange(held_fd_, -1);
  struct stat now;
  int error = 0;
  if (calls.fstatat(folder, g_pending_name, &now, AT_SYMLINK_NOFOLLOW) != 0) {
    error = errno;
  } else if (!SameFile(InfoOf(now), displaced_info_)) {
    error = ENOENT;
  }
  if (error == ENOENT) {
    // Gone, or another file: not this run's to remove.
    CloseQuietly(held);
    g_pending_exists = 0;
    kind_ = Kind::kDone;
    return process::kOk;
  }
  // Held open, a large file loses only its name here; the rest goes with
  // its last close, aside (see PutInPlace).
  int old_fd = -1;
  if (error == 0) {
    old_fd = !displaced_large_ ? -1
             : held >= 0
                 ? held
                 : OpenRetrying(folder, g_pending_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (calls.unlinkat(folder, g_pending_name, 0) == 0 || errno == ENOENT) {
      g_pending_exists = 0;
      kind_ = Kind::kDone;
      old_fd_ = old_fd;
      if (held != old_fd) CloseQuietly(held);
      return process::kOk;
    }
    error = errno;
  }
  const Status failed = WriteError(error);
  CloseQuietly(old_fd);
  if (held != old_fd) CloseQuietly(held);
  process::EndSignalsBlocked blocked;
  if (!NamesFile(folder, target.leaf.c_str(), own_fd)) {
    // A later run's file is in place; what this one replaced stays, a
    // leftover for a later run to judge.
    g_pending_exists = 0;
    kind_ = Kind::kDone;
    return failed;
  }
  return SwapBack(target, own_fd, failed);
}

// P12 without renameat2's flags (FAT and exFAT through FUSE, NFS, or a
// policy that refuses them): the entry at the name is judged just before a
// plain rename.
Status NewFile::State::RenameChecked(const Target& target) {
  FileCalls& calls = ActiveFileCalls();
  const int folder = target.folder_fd;
  const char* leaf = target.leaf.c_str();
  struct stat st;
  if (calls.fstatat(folder, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!MayReplace(st, target)) return ErrorNumber::kAccessDenied;
  } else if (errno != ENOENT) {
    return WriteError(errno);
  }
  if (RenameAt(folder, g_pending_name, folder, leaf, 0) != 0) {
    return WriteError(errno);
  }
  return process::kOk;
}

Status NewFile::State::PutInPlace(const Target& target) {
  if (!target.exists) {
    if (Status s = GiveNewMode(); !s.ok()) return s;
  }
  if (kind_ == Kind::kUnnamed) {
    if (Status s = NameUnnamed(target); !s.ok()) return s;
  }
  // A second descriptor keeps the lock (P16) from the close to the
  // rename, and syncs the file system of a folder that cannot be read.
  const int spare_fd = ActiveFileCalls().dup(fd_);
  if (spare_fd < 0) return WriteError(errno);
  const int fd = fd_;
  fd_ = -1;
  Status status = CloseChecked(fd) == 0 ? process::kOk : WriteError(errno);
  if (status.ok()) {
    const std::vector<std::string> leftovers =
        FindLeftovers(target, list_leftovers_, g_pending_name);
    {
      const PlaceLock lock(target);
      {
        process::EndSignalsBlocked blocked;
        status = Rename(target, spare_fd);
        if (status.ok() && !displaced_) {
          g_pending_exists = 0;
          kind_ = Kind::kDone;
        }
      }
      // A large old file loses only its name here; its blocks go aside.
      if (status.ok() && displaced_) {
        status = RemoveDisplaced(target, spare_fd);
      }
      CloseQuietly(std::exchange(held_fd_, -1));
      if (status.ok()) RemoveDeadLeftovers(target, leftovers, g_pending_name);
    }
    // Outside the lock: the friend's run it waits for may need it to end.
    if (status.ok() && !displaced_other_.empty()) {
      RemoveIfDead(target, displaced_other_, kDisplacedWaitNs);
    }
  }
  // A large old file's last close, which gives back its blocks, runs
  // while the folder syncs.
  DescriptorAside old_file;
  if (old_fd_ >= 0) old_file.Start(std::exchange(old_fd_, -1));
  if (status.ok()) status = SyncFolder(target, spare_fd);
  old_file.Finish();
  CloseQuietly(spare_fd);
  return status;
}

// A folder that cannot be read is synced through its file system, where the
// system can; elsewhere the folder's own descriptor is all there is.
Status NewFile::State::SyncFolder(const Target& target, int spare_fd) {
  const FileCalls& calls = ActiveFileCalls();
  const int result = target.folder_readable || calls.syncfs == nullptr
                         ? calls.fsync(target.folder_fd)
                         : calls.syncfs(spare_fd);
  return result == 0 ? process::kOk : WriteError(errno);
}

void NewFile::State::Discard() {
  if (kind_ == Kind::kNamed || kind_ == Kind::kUnnamed) {
    process::EndSignalsBlocked blocked;
    RemovePendingFile();
  }
  CloseQuietly(fd_);
  fd_ = -1;
  kind_ = Kind::kNone;
}

}  // namespace files
