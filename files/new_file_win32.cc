// SPDX-License-Identifier: MIT
#include "files/new_file.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "files/file_calls_win32.h"
#include "files/hidden_name.h"
#include "files/replace_rules_win32.h"
#include "process/early_end.h"
#include "process/error_table.h"
#include "process/signals.h"

namespace files {
namespace {

using process::ErrorNumber;
using process::Status;

// The new file while it is not in place, for the early-end hook.
std::atomic<HANDLE> g_pending{nullptr};

using process::WriteError;

// A file marked for deletion goes when its last handle closes: at the
// latest when the process ends, however it ends.
bool MarkForDeletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO info = {};
  info.DeleteFile = deleted ? TRUE : FALSE;
  return ActiveFileCalls().set_file_information_by_handle(
             file, FileDispositionInfo, &info, sizeof info) != 0;
}

// The same, straight from the system: for the early-end hook and for a file
// given up, whose removal no test may fail.
void Remove(HANDLE file) {
  FILE_DISPOSITION_INFO info = {};
  info.DeleteFile = TRUE;
  SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info);
}

void RemovePending() {
  const HANDLE file = g_pending.exchange(nullptr);
  if (file != nullptr) Remove(file);
}

#ifndef FILE_RENAME_FLAG_POSIX_SEMANTICS
#define FILE_RENAME_FLAG_REPLACE_IF_EXISTS 0x00000001
#define FILE_RENAME_FLAG_POSIX_SEMANTICS 0x00000002
#endif
// FileRenameInfoEx, Windows 10 1607's; mingw-w64 may not name it.
constexpr int kFileRenameInfoEx = 22;

// Renames `file` over the target through its handle: where the volume has
// them, with POSIX semantics, which replace a file that others hold open
// with delete sharing; else, or where the system turns them down, the
// classic rename, which fails while anyone holds the file replaced.
bool Rename(HANDLE file, const Target& target) {
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) +
                           target.path.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->RootDirectory = nullptr;
  rename->FileNameLength =
      static_cast<DWORD>(target.path.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target.path.c_str(),
              (target.path.size() + 1) * sizeof(wchar_t));
  const auto size = static_cast<DWORD>(buffer.size());
  FileCalls& calls = ActiveFileCalls();
  if (target.posix_rename) {
    // The Flags of the Ex form take the place of ReplaceIfExists.
    const DWORD flags =
        FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    std::memcpy(buffer.data(), &flags, sizeof flags);
    if (calls.set_file_information_by_handle(file, kFileRenameInfoEx, rename,
                                             size)) {
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
        error != ERROR_INVALID_FUNCTION) {
      return false;
    }
    std::memset(buffer.data(), 0, sizeof flags);
  }
  rename->ReplaceIfExists = TRUE;
  return calls.set_file_information_by_handle(file, FileRenameInfo, rename,
                                              size) != 0;
}

std::wstring LeafOf(const std::wstring& path) {
  const size_t last = path.find_last_of(L'\\');
  return last == std::wstring::npos ? path : path.substr(last + 1);
}

// W8 (replace_rules_win32.cc): a killed run's file is normally gone with
// the run; one killed between unmarking its file and the rename left it
// behind. Every run holds its file open without letting others delete it,
// so a file some run still holds cannot be removed here, and is not.
void RemoveLeftovers(const Target& target) {
  const std::wstring leaf = LeafOf(target.path);
  std::wstring pattern = target.folder + L"\\";
  pattern.append(kHiddenPrefix.begin(), kHiddenPrefix.end());
  pattern += L"*";
  WIN32_FIND_DATAW entry;
  FileCalls& calls = ActiveFileCalls();
  const HANDLE search = calls.find_first_file(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD kinds = FILE_ATTRIBUTE_DIRECTORY |
                        FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    if ((entry.dwFileAttributes & kinds) == 0 &&
        // The file system matches names ignoring case, and so does this.
        IsHiddenNameFor<wchar_t>(entry.cFileName, leaf, NameCase::kIgnored)) {
      calls.delete_file((target.folder + L"\\" + entry.cFileName).c_str());
    }
  } while (calls.find_next_file(search, &entry));
  calls.find_close(search);
}

// Returns a number for the hidden name that differs from call to call and
// from process to process.
uint32_t HiddenNameNumber() {
  static uint32_t counter = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint64_t x = static_cast<uint64_t>(now.QuadPart) ^
               (uint64_t{GetCurrentProcessId()} << 32) ^ ++counter;
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}

std::wstring HiddenPath(const Target& target) {
  return target.folder + L"\\" +
         HiddenName<wchar_t>(HiddenNameNumber(), LeafOf(target.path),
                             NameCase::kIgnored);
}

}  // namespace

struct NewFile::State {
  Status Make(const Target& target);
  Status PutInPlace(const Target& target);
  void Discard();

  HANDLE handle_ = nullptr;
};

NewFile::NewFile() : state_(std::make_unique<State>()) {}

NewFile::~NewFile() { Discard(); }

Status NewFile::Make(const Target& target) { return state_->Make(target); }

intptr_t NewFile::system_file() const {
  return reinterpret_cast<intptr_t>(state_->handle_);
}

void NewFile::LimitModeTo(unsigned) {}

Status NewFile::PutInPlace(const Target& target) {
  return state_->PutInPlace(target);
}

void NewFile::Discard() { state_->Discard(); }

Status NewFile::State::Make(const Target& target) {
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    // Shared for reading only: no other run can remove it while it lives.
    file = ActiveFileCalls().create_file(
        HiddenPath(target).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
        CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS || attempt >= 100) return WriteError(error);
  }
  {
    process::EndSignalsBlocked blocked;
    handle_ = file;
    // Where the file system cannot mark it, a killed run leaves it behind,
    // for a later run to remove.
    if (MarkForDeletion(file, true)) g_pending.store(file);
    process::AddEarlyEndHook(RemovePending);
  }
  return process::kOk;
}

Status NewFile::State::PutInPlace(const Target& target) {
  const HANDLE file = handle_;
  // W7 (replace_rules_win32.cc).
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO basic = {};  // times of 0 stay as they are
  basic.FileAttributes =
      (target.exists ? target.attributes & kKept : 0) | FILE_ATTRIBUTE_ARCHIVE;
  FileCalls& calls = ActiveFileCalls();
  if (!calls.set_file_information_by_handle(file, FileBasicInfo, &basic,
                                            sizeof basic)) {
    return WriteError(GetLastError());
  }
  // W5: a program that holds the target for a moment is waited for. Between
  // tries the file is marked for deletion again, and the end signals are
  // let through.
  const bool renamed = RetryWhileHeld([&] {
    process::EndSignalsBlocked blocked;
    g_pending.store(nullptr);
    if (MarkForDeletion(file, false) && Rename(file, target)) return true;
    const DWORD error = GetLastError();
    if (MarkForDeletion(file, true)) g_pending.store(file);
    SetLastError(error);
    return false;
  });
  if (!renamed) return WriteError(GetLastError());
  handle_ = nullptr;
  // The flush after the rename makes the rename durable too: NTFS commits
  // its log with it. A failure here leaves the new file in place.
  const bool flushed = calls.flush_file_buffers(file) != 0;
  const DWORD error = GetLastError();
  if (!calls.close_handle(file) || !flushed) {
    return WriteError(flushed ? GetLastError() : error);
  }
  RemoveLeftovers(target);
  return process::kOk;
}

void NewFile::State::Discard() {
  if (handle_ == nullptr) return;
  const HANDLE file = handle_;
  {
    process::EndSignalsBlocked blocked;
    g_pending.store(nullptr);
    handle_ = nullptr;
  }
  Remove(file);
  CloseHandle(file);
}

}  // namespace files
