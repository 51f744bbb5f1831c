#include "files/new_file_win32.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <vector>

#include "process/error_table.h"
#include "process/signals.h"

namespace files {
namespace {

using util::ErrorNumber;
using util::Status;

// The new file while it is not in place, for the early-end hook.
std::atomic<HANDLE> g_pending{nullptr};

Status WriteError(DWORD error) {
  return process::ErrorNumberFor(static_cast<int>(error),
                                 process::IoSide::kWrite);
}

// A file marked for deletion goes when its last handle closes: at the
// latest when the process ends, however it ends.
bool MarkForDeletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO info = {};
  info.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &info,
                                    sizeof info) != 0;
}

void RemovePending() {
  const HANDLE file = g_pending.exchange(nullptr);
  if (file != nullptr) MarkForDeletion(file, true);
}

bool IsHex(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
}

// A name this program gives its new files.
bool IsNewFileName(const wchar_t* name) {
  const size_t prefix = sizeof kNewFilePrefix - 1;
  if (std::wcslen(name) != prefix + 8) return false;
  for (size_t i = 0; i < prefix; ++i) {
    if (name[i] != static_cast<wchar_t>(kNewFilePrefix[i])) return false;
  }
  for (size_t i = prefix; i < prefix + 8; ++i) {
    if (!IsHex(name[i])) return false;
  }
  return true;
}

// A killed run's file is normally gone with the run; one killed between
// unmarking its file and the rename leaves it behind. Every run holds its
// file open without letting others delete it, so a file some run still
// holds cannot be removed here, and is not.
void RemoveLeftovers(const std::wstring& folder) {
  std::wstring pattern = folder + L"\\";
  for (const char* c = kNewFilePrefix; *c != '\0'; ++c) pattern += *c;
  pattern += L"*";
  WIN32_FIND_DATAW entry;
  const HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                       FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const DWORD kinds = FILE_ATTRIBUTE_DIRECTORY |
                        FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    if ((entry.dwFileAttributes & kinds) == 0 &&
        IsNewFileName(entry.cFileName)) {
      DeleteFileW((folder + L"\\" + entry.cFileName).c_str());
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

uint32_t Salt() {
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

std::wstring HiddenName(const std::wstring& folder) {
  wchar_t leaf[32];
  swprintf(leaf, 32, L"%hs%08x", kNewFilePrefix, Salt());
  return folder + L"\\" + leaf;
}

}  // namespace

Status NewFile::Make(const Target& target) {
  RemoveLeftovers(target.folder);
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    // Shared for reading only: no other run can remove it while it lives.
    file = CreateFileW(HiddenName(target.folder).c_str(),
                       GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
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
  return util::kOk;
}

Status NewFile::PutInPlace(const Target& target) {
  const HANDLE file = handle_;
  // Rule 7 of replace_rules_win32.cc.
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO basic = {};  // times of 0 stay as they are
  basic.FileAttributes =
      (target.exists ? target.attributes & kKept : 0) | FILE_ATTRIBUTE_ARCHIVE;
  if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
    return WriteError(GetLastError());
  }
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) +
                           target.path.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength =
      static_cast<DWORD>(target.path.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target.path.c_str(),
              (target.path.size() + 1) * sizeof(wchar_t));
  {
    process::EndSignalsBlocked blocked;
    g_pending.store(nullptr);
    if (!MarkForDeletion(file, false) ||
        !SetFileInformationByHandle(file, FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))) {
      const DWORD error = GetLastError();
      if (MarkForDeletion(file, true)) g_pending.store(file);
      return WriteError(error);
    }
  }
  handle_ = nullptr;
  // The flush after the rename makes the rename durable too: NTFS commits
  // its log with it.
  const bool flushed = FlushFileBuffers(file) != 0;
  const DWORD error = GetLastError();
  if (!CloseHandle(file) || !flushed) {
    return WriteError(flushed ? GetLastError() : error);
  }
  return util::kOk;
}

void NewFile::Discard() {
  if (handle_ == nullptr) return;
  const HANDLE file = handle_;
  {
    process::EndSignalsBlocked blocked;
    g_pending.store(nullptr);
    handle_ = nullptr;
  }
  MarkForDeletion(file, true);
  CloseHandle(file);
}

}  // namespace files
