// SPDX-License-Identifier: MIT
#include "files/output_file.h"

#include <windows.h>

#include <algorithm>

#include "files/file_calls_win32.h"
#include "files/new_file.h"
#include "files/replace_rules_win32.h"
#include "process/error_table.h"

namespace files {
namespace {

using process::Status;

using process::WriteError;

// FlushFileBuffers, for what can be flushed: a pipe or a console cannot.
Status Flush(HANDLE file) {
  FileCalls& calls = ActiveFileCalls();
  if (calls.get_file_type(file) != FILE_TYPE_DISK ||
      calls.flush_file_buffers(file)) {
    return process::kOk;
  }
  return WriteError(GetLastError());
}

}  // namespace

// Windows writes a file's data out in the background by itself, so unlike
// on POSIX there is no sync thread: the flush at the close finds most of it
// written.
struct OutputFile::State {
  Target target;
  NewFile new_file;
  HANDLE attached = INVALID_HANDLE_VALUE;  // a handle handed in

  HANDLE handle() const {
    return attached != INVALID_HANDLE_VALUE
               ? attached
               : reinterpret_cast<HANDLE>(new_file.system_file());
  }
};

OutputFile::OutputFile() : state_(std::make_unique<State>()) {}

OutputFile::~OutputFile() = default;

Status OutputFile::Create(std::string_view name) {
  State& s = *state_;
  if (Status status = FindTarget(name, &s.target); !status.ok()) {
    return status;
  }
  return s.new_file.Make(s.target);
}

void OutputFile::Attach(int fd) { state_->attached = TakeHandle(fd); }

Status OutputFile::Write(const char* data, size_t size) {
  const HANDLE file = state_->handle();
  size_t done = 0;
  while (done < size) {
    const auto asked =
        static_cast<DWORD>(std::min<size_t>(size - done, 1 << 30));
    DWORD n = 0;
    if (!ActiveFileCalls().write_file(file, data + done, asked, &n)) {
      return WriteError(GetLastError());
    }
    if (n == 0) return process::ErrorNumber::kDiskFull;
    done += n;
  }
  return process::kOk;
}

FileIdentity OutputFile::Identity() const { return state_->target.identity; }

// Windows has no permission bits: the new file gets its folder's access
// control list (W7 of the replace rules).
void OutputFile::LimitModeTo(unsigned) {}

// NTFS gives a file that grows its clusters in large runs by itself.
void OutputFile::GiveRoom(uint64_t) {}

Status OutputFile::Close() {
  State& s = *state_;
  if (Status status = Flush(s.handle()); !status.ok()) return status;
  if (s.attached != INVALID_HANDLE_VALUE) {
    const HANDLE file = s.attached;
    s.attached = INVALID_HANDLE_VALUE;
    if (!ActiveFileCalls().close_handle(file)) {
      return WriteError(GetLastError());
    }
    return process::kOk;
  }
  return s.new_file.PutInPlace(s.target);
}

}  // namespace files
