// SPDX-License-Identifier: MIT
// The file calls only Linux has, for the slots of the table that other
// systems leave empty.
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/cpu_quota.h"
#include "files/file_calls_posix.h"

namespace files {
namespace {

// Wraps the Linux calls in functions of the table's own types and puts them in its slots. Most are
// thin; the processor count combines the affinity mask with the control group quotas read from the
// kernel's files, and the folder watch turns inotify's event records into a plain run of names.
// The table spells the rename flags as its own constants, which are passed to the kernel
// unchanged, so the build stops here if the values differ.
static_assert(kRenameNoReplace == RENAME_NOREPLACE &&
              kRenameExchange == RENAME_EXCHANGE);

int SyncFileRange(int fd, long long offset, long long size) {
  return ::sync_file_range(fd, offset, size, SYNC_FILE_RANGE_WRITE);
}

int RenameAt2(int from_dir, const char* from, int to_dir, const char* to,
              unsigned flags) {
  return ::renameat2(from_dir, from, to_dir, to, flags);
}

long CopyFileRange(int from_fd, long long* from_offset, int to_fd,
                   size_t size) {
  // A copy in the system's own type, as a pointer to long long need not be one to off_t. The null
  // given for the target makes the kernel write at the position of `to_fd` and move it on.
  off_t offset = *from_offset;
  const ssize_t n =
      ::copy_file_range(from_fd, &offset, to_fd, nullptr, size, 0);
  *from_offset = offset;
  return n;
}

int OnProc(int fd) {
  struct statfs st;
  if (::fstatfs(fd, &st) != 0) return -1;
  return st.f_type == PROC_SUPER_MAGIC ? 1 : 0;
}

int DropCachedPages(int fd) {
  // A length of 0 reaches to the end of the file, whatever its size.
  return ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

// The text of a small file of the kernel's, or "".
std::string ReadSmall(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[4096];
  // One read is made, so at most 4096 bytes are returned; a file that cannot be opened or read
  // looks the same as an empty one.
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The smallest CPU quota of the process's control group and those above
// it, in processors; 0 where none is set.
int QuotaProcessors() {
  int fewest = 0;
  for (const std::string& folder :
       QuotaFolders(ReadSmall("/proc/self/cgroup"))) {
    std::string text;
    for (const std::string& file : QuotaFiles(folder)) {
      if (!text.empty()) text += ' ';
      text += ReadSmall(file);
    }
    const int processors = ProcessorsOfQuota(text);
    // Limits nest, so the tightest one holds: a group allowed 4 under a parent allowed 2 takes
    // `fewest` from 0 to 4 to 2. A result of 0 is no limit and is passed over.
    if (processors > 0 && (fewest == 0 || processors < fewest)) {
      fewest = processors;
    }
  }
  return fewest;
}

int ProcessorsAllowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int allowed =
      ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  const int quota = QuotaProcessors();
  // A mask of 8 processors with a quota of 2 gives 2. Where the mask could not be read, `allowed`
  // is 0 and the quota stands alone; without a quota the mask does.
  if (quota > 0 && (allowed == 0 || quota < allowed)) allowed = quota;
  return allowed;
}

int Allocate(int fd, long long size) { return ::fallocate(fd, 0, 0, size); }

int WatchFolder(const char* path) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  // IN_ONLYDIR makes the call fail where the path reaches something other than a folder.
  if (::inotify_add_watch(fd, path, IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int WatchedNames(int watch_fd, std::string* names) {
  // Aligned because the events are read in place through a pointer to inotify_event.
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(watch_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The watch does not block, so EAGAIN is the normal end: the queue has been read empty.
    if (n < 0) return errno == EAGAIN ? 0 : -1;
    if (n == 0) return -1;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Anything but a name made or moved in: the watch lost track.
      if ((event->mask & (IN_CREATE | IN_MOVED_TO)) == 0) return 1;
      // The kernel pads the name with NULs up to `len`; appending it as a C string stops at the
      // first, and exactly one is then added as the separator.
      names->append(event->len > 0 ? event->name : "");
      names->push_back('\0');
      // `len` counts the padding, so this lands on the next event.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

long Random(void* buffer, size_t size) {
  // Fails with EAGAIN, rather than waits, while the kernel's random source is not yet ready.
  return ::getrandom(buffer, size, GRND_NONBLOCK);
}

}  // namespace

void AddLinuxFileCalls(FileCalls* calls) {
  calls->sync_file_range = SyncFileRange;
  calls->syncfs = ::syncfs;
  calls->renameat2 = RenameAt2;
  calls->copy_file_range = CopyFileRange;
  calls->on_proc = OnProc;
  calls->random = Random;
  calls->drop_cached_pages = DropCachedPages;
  calls->processors_allowed = ProcessorsAllowed;
  calls->allocate = Allocate;
  calls->watch_folder = WatchFolder;
  calls->watched_names = WatchedNames;
  calls->unnamed_file_flag = O_TMPFILE;
  calls->path_flag = O_PATH;
  calls->empty_path_flag = AT_EMPTY_PATH;
}

}  // namespace files
