// SPDX-License-Identifier: MIT
// The file calls only Linux has, for the slots of the table that other
// systems leave empty.
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "files/file_calls_posix.h"

namespace files {
namespace {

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
  return ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

int ProcessorsAllowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return CPU_COUNT(&set);
}

long Random(void* buffer, size_t size) {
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
  calls->unnamed_file_flag = O_TMPFILE;
  calls->path_flag = O_PATH;
  calls->empty_path_flag = AT_EMPTY_PATH;
}

}  // namespace files
