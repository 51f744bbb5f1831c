// SPDX-License-Identifier: MIT
#include "files/folder_listing.h"

#include <windows.h>

#include "files/system_path_win32.h"
#include "process/error_table.h"
#include "util/utf16.h"

namespace files {
namespace {

// Nanoseconds since 1970, from 100 ns since 1601.
int64_t Nanoseconds(const FILETIME& time) {
  // In ticks of 100 ns: a time 10,000,000 ticks past this value comes out as 1,000,000,000 ns, one
  // second into 1970.
  constexpr int64_t kFrom1601To1970 = 116444736000000000;
  const auto ticks = static_cast<int64_t>(
      (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - kFrom1601To1970) * 100;
}

// A symbolic link or junction: what it leads to, opened through it.
void Follow(const std::wstring& path, FolderEntry* entry) {
  // Access 0 asks for attributes alone, so a file whose data may not be read can still be looked
  // at. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened, and without
  // FILE_FLAG_OPEN_REPARSE_POINT the open goes through the link to its target.
  const HANDLE handle = CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_CANT_RESOLVE_FILENAME) {
      entry->kind = EntryKind::kDanglingLink;
    } else {
      // `kind` stays at its default, kUnknown, which is what `error` explains; the same holds
      // where the information cannot be read below.
      entry->error = process::ReadError(error);
    }
    return;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    entry->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                      ? EntryKind::kFolder
                      : EntryKind::kFile;
    entry->modified = Nanoseconds(info.ftLastWriteTime);
  } else {
    entry->error = process::ReadError(GetLastError());
  }
  CloseHandle(handle);
}

}  // namespace

process::Status ListFolder(std::string_view folder, std::string_view suffix,
                           std::vector<FolderEntry>* entries) {
  entries->clear();
  std::wstring path;
  if (!SystemPath(folder, &path)) return process::ErrorNumber::kPathNotFound;
  if (path.back() != L'\\') path += L'\\';
  WIN32_FIND_DATAW found;
  // The basic information level leaves out the short 8.3 names, which nothing here reads.
  const HANDLE search = FindFirstFileExW((path + L"*").c_str(), FindExInfoBasic,
                                         &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return process::ReadError(GetLastError());
  DWORD error = ERROR_NO_MORE_FILES;
  do {
    const std::wstring wide = found.cFileName;
    FolderEntry entry;
    // wchar_t is a UTF-16 unit on Windows, which the cast relies on. The UTF-8 name serves the
    // suffix test and the caller; Follow gets the wide name just as the system gave it.
    entry.name = util::Utf16ToUtf8(std::u16string_view(
        reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
    if (entry.name == "." || entry.name == ".." ||
        !NameEndsIn(entry.name, suffix)) {
      // In a do loop this goes to the condition, so the next entry is still fetched.
      continue;
    }
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      entry.link = true;
      // The search data describes the link itself, so its kind and time are not used.
      Follow(path + wide, &entry);
    } else {
      entry.kind = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                       ? EntryKind::kFolder
                       : EntryKind::kFile;
      entry.modified = Nanoseconds(found.ftLastWriteTime);
    }
    // The comma expression stores the error and yields false to end the loop. The error has to be
    // taken there, before FindClose can change it.
    entries->push_back(std::move(entry));
  } while (FindNextFileW(search, &found) || (error = GetLastError(), false));
  FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return process::kOk;
  // A listing that broke off midway is dropped whole, so a caller never takes part of a folder for
  // all of it.
  entries->clear();
  return process::ReadError(error);
}

}  // namespace files
