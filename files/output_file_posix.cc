// SPDX-License-Identifier: MIT
#include "files/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "files/background_sync_posix.h"
#include "files/descriptor_aside_posix.h"
#include "files/file_calls_posix.h"
#include "files/new_file.h"
#include "files/replace_rules_posix.h"
#include "process/error_table.h"

namespace files {
namespace {

using process::Status;

using process::WriteError;

// fsync, where only what cannot be synced (a pipe, a terminal) may refuse.
Status SyncFile(int fd) {
  if (ActiveFileCalls().fsync(fd) == 0) return process::kOk;
  const int error = errno;
  struct stat st;
  if (error == EINVAL && ActiveFileCalls().fstat(fd, &st) == 0 &&
      !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return process::kOk;
  }
  return WriteError(error);
}

// A large old file's cached pages, given back while the new file is
// written rather than at its deletion, on the path the user waits on.
void DropCachedPages(int fd) { (void)ActiveFileCalls().drop_cached_pages(fd); }

}  // namespace

struct OutputFile::State {
  Target target;
  NewFile new_file;
  // A descriptor handed in, or the FIFO or device written in place.
  int direct_fd = -1;
  bool attached = false;  // the caller's to close if Close() is not reached
  std::optional<BackgroundSync> sync;
  DescriptorAside old_pages;
  // Once room was given, the file may be longer than what was written.
  long long size = 0;
  long long written = 0;

  int fd() const {
    return direct_fd >= 0 ? direct_fd
                          : static_cast<int>(new_file.system_file());
  }
};

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() {
  state_->sync.reset();
  if (!state_->attached) CloseQuietly(state_->direct_fd);
}

Status OutputFile::Create(std::string_view name) {
  State& s = *state_;
  if (Status status = FindTarget(name, &s.target); !status.ok()) {
    return status;
  }
  if (s.target.in_place_fd >= 0) {
    s.direct_fd = s.target.in_place_fd;
    s.target.in_place_fd = -1;
  } else if (Status status = s.new_file.Make(s.target); !status.ok()) {
    return status;
  }
  // Where the system has no such hint, the check's descriptor just closes
  // with the target.
  if (s.target.large_file_fd >= 0 &&
      ActiveFileCalls().drop_cached_pages != nullptr) {
    s.old_pages.Start(std::exchange(s.target.large_file_fd, -1),
                      DropCachedPages);
  }
  s.sync.emplace(s.fd());
  return process::kOk;
}

void OutputFile::Attach(int fd) {
  state_->direct_fd = fd;
  state_->attached = true;
  state_->sync.emplace(fd);
}

Status OutputFile::Write(const char* data, size_t size) {
  const int fd = state_->fd();
  size_t done = 0;
  while (done < size) {
    const long n = ActiveFileCalls().write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return WriteError(errno);
    if (n == 0) return process::ErrorNumber::kDiskFull;
    done += static_cast<size_t>(n);
  }
  state_->written += static_cast<long long>(size);
  return state_->sync->NoteWritten(size);
}

FileIdentity OutputFile::Identity() const {
  const Target& target = state_->target;
  if (!target.exists) return {};
  return {true, target.file.device, target.file.inode};
}

void OutputFile::LimitModeTo(unsigned source_bits) {
  state_->new_file.LimitModeTo(source_bits);
}

void OutputFile::GiveRoom(uint64_t size) {
  State& s = *state_;
  const FileCalls& calls = ActiveFileCalls();
  // Only a file of this run's own: a FIFO, a device or a descriptor handed
  // in is written as it is.
  if (s.direct_fd >= 0 || calls.allocate == nullptr || size == 0 ||
      size > uint64_t{1} << 62) {
    return;
  }
  if (calls.allocate(s.fd(), static_cast<long long>(size)) == 0) {
    s.size = static_cast<long long>(size);
    return;
  }
  // A full disk, a file-size limit, a file system without it: whatever was
  // given before the failure goes back, so that the writes meet the end
  // they would have met. (FAT through FUSE refuses any change of size.)
  struct stat st;
  if (calls.fstat(s.fd(), &st) == 0 && st.st_size != 0 &&
      calls.ftruncate(s.fd(), 0) != 0) {
    s.size = st.st_size;
  }
}

Status OutputFile::Close() {
  State& s = *state_;
  if (Status status = s.sync->Stop(); !status.ok()) return status;
  // No block is left past the end of what was written.
  if (s.size > s.written &&
      ActiveFileCalls().ftruncate(s.fd(), s.written) != 0) {
    return WriteError(errno);
  }
  if (Status status = SyncFile(s.fd()); !status.ok()) return status;
  s.old_pages.Finish();
  if (s.direct_fd >= 0) {
    const int fd = s.direct_fd;
    s.direct_fd = -1;
    return CloseChecked(fd) == 0 ? process::kOk : WriteError(errno);
  }
  return s.new_file.PutInPlace(s.target);
}

}  // namespace files
