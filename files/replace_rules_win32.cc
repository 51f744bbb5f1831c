// SPDX-License-Identifier: MIT
// The rules that decide which file a run replaces on Windows. Each check
// below cites its rule's id; the POSIX rules are P1 to P16
// (replace_rules_posix.cc).
//
// W1. A name whose last part is a device name (CON, PRN, AUX, NUL, COM1-9,
//     LPT1-9, with or without an extension) is never opened: 5.
// W2. The file replaced is the one CreateFileW of the name reaches, links
//     and junctions followed as the system follows them; the new file is
//     made in that file's folder, so a link stays a link. A name that
//     reaches nothing gets a new file in the name's folder, which must be
//     there (3). A symbolic link that names a missing file gets that file,
//     as P2 gives it on POSIX (3 if its folder is missing); any other entry
//     that reaches nothing is refused (5).
// W3. Only a disk file is replaced: a folder where the file should be, and
//     anything that is not a disk file, is refused (5); nothing is written
//     in place.
// W4. A read-only file is not replaced (5), as DOS would not create over
//     one, and is left as it is.
// W5. A file the runner may not write or delete, or that another program
//     holds open without letting others write and delete it, is refused
//     now (5), not after the whole conversion. A file held with all
//     sharing (a viewer, a virus scanner, an indexer) is replaced where the
//     volume renames over open files (POSIX semantics); elsewhere it can be
//     replaced only once let go, and the holder gets about two seconds to
//     let go, here and again at the rename, before the run ends with 5
//     and the old file (RetryWhileHeld).
// W6. Letter case: the file system matches names ignoring case; the file
//     replaced keeps its name as it was.
// W7. The new file keeps the replaced file's hidden, system and
//     not-indexed attributes, and gets the archive one
//     (new_file_win32.cc). Its access control list is the one a new file
//     inherits from the folder; an explicit list of the old file, its
//     owner and its alternate data streams are not carried over.
// W8. Leftovers: a hidden name tells the .STK it was made for, and is marked
//     for deletion while its run lives, so a killed run normally leaves
//     nothing; each run removes the hidden files of its .STK that no run
//     holds open (new_file_win32.cc).
#include "files/replace_rules_win32.h"

#include <windows.h>
#include <winioctl.h>

#include <vector>

#include "files/file_calls_win32.h"
#include "files/system_path_win32.h"
#include "process/error_table.h"

namespace files {
namespace {

using process::ErrorNumber;
using process::Status;

using process::WriteError;

#ifndef FILE_SUPPORTS_POSIX_UNLINK_RENAME
#define FILE_SUPPORTS_POSIX_UNLINK_RENAME 0x00000400
#endif

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path the system reached through the handle, in the \\?\ form.
bool FinalPath(HANDLE file, std::wstring* path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = ActiveFileCalls().get_final_path_name_by_handle(
        file, buffer.data(), static_cast<DWORD>(buffer.size()),
        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) return false;
    if (size < buffer.size()) {
      path->assign(buffer.data(), size);
      return true;
    }
    buffer.resize(size);
  }
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {true, info.dwVolumeSerialNumber,
          (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The part of a symbolic link's reparse data that names its target
// (REPARSE_DATA_BUFFER of the driver kit's ntifs.h).
struct SymbolicLinkData {
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
  ULONG flags;
  WCHAR names[1];
};
constexpr ULONG kRelativeLink = 1;  // SYMLINK_FLAG_RELATIVE

enum class Dangling { kNothing, kLink, kOther };

// For a name that reaches nothing: whether the entry itself is there, and
// for a symbolic link the \\?\ path of the file it names.
Dangling WhatIsThere(const std::wstring& path, std::wstring* named) {
  FileCalls& calls = ActiveFileCalls();
  const HANDLE entry = calls.create_file(
      path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (entry == INVALID_HANDLE_VALUE) return Dangling::kNothing;
  std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  const bool read =
      calls.device_io_control(entry, FSCTL_GET_REPARSE_POINT, nullptr, 0,
                              buffer.data(), static_cast<DWORD>(buffer.size()),
                              &size) != 0;
  calls.close_handle(entry);
  if (!read || !SymbolicLinkTarget(buffer.data(), size, path, named)) {
    return Dangling::kOther;
  }
  return Dangling::kLink;
}

// Where the volume cannot rename over a file held open, a file held with
// all sharing can be replaced only once let go (W5).
bool WaitTillLetGo(const std::wstring& path) {
  return RetryWhileHeld([&] {
    const HANDLE alone = ActiveFileCalls().create_file(
        path.c_str(), DELETE, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (alone == INVALID_HANDLE_VALUE) return false;
    ActiveFileCalls().close_handle(alone);
    return true;
  });
}

}  // namespace

FileIdentity IdentityOfFile(void* file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!ActiveFileCalls().get_file_information_by_handle(file, &info)) {
    return {};
  }
  return IdentityOf(info);
}

bool SymbolicLinkTarget(const void* data, size_t size, const std::wstring& link,
                        std::wstring* named) {
  const auto* reparse = static_cast<const SymbolicLinkData*>(data);
  const size_t names = offsetof(SymbolicLinkData, names);
  if (size < names || reparse->tag != IO_REPARSE_TAG_SYMLINK ||
      names + reparse->substitute_offset + reparse->substitute_length > size) {
    return false;
  }
  std::wstring target(
      reparse->names + reparse->substitute_offset / sizeof(WCHAR),
      reparse->substitute_length / sizeof(WCHAR));
  if ((reparse->flags & kRelativeLink) != 0) {
    return WholeSystemPath(FolderOf(link) + L"\\" + target, named);
  }
  if (!target.starts_with(L"\\??\\")) return false;
  *named = L"\\\\?\\" + target.substr(4);
  return true;
}

bool HeldByAnother() {
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

bool PauseBeforeTry(int n) {
  // 10 ms doubling to 320 ms, then 500 ms: about two seconds in all.
  constexpr int kTries = 10;
  if (n >= kTries) return false;
  const DWORD error = GetLastError();
  Sleep(n <= 6 ? 10u << (n - 1) : 500u);
  SetLastError(error);
  return true;
}

Status FindTarget(std::string_view name, Target* target) {
  *target = Target{};
  std::wstring path;
  if (!SystemPath(name, &path)) return ErrorNumber::kAccessDenied;  // W1
  FileCalls& calls = ActiveFileCalls();
  // W2, W3 and W5 in one open: following links, asking for the rights a
  // replacement needs, and sharing everything, so that nobody else's use of
  // the file is disturbed.
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int links = 0; file == INVALID_HANDLE_VALUE; ++links) {
    file = calls.create_file(
        path.c_str(), FILE_WRITE_DATA | DELETE | FILE_READ_ATTRIBUTES,
        kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      // A folder opened for writing is refused too (W3).
      return WriteError(error);  // W5, or W3 for a missing folder
    }
    std::wstring named;
    switch (WhatIsThere(path, &named)) {
      case Dangling::kNothing:
        // W2: a new file, in the folder of the name.
        target->path = std::move(path);
        target->folder = FolderOf(target->path);
        return process::kOk;
      case Dangling::kLink:
        // The system follows at most 63 links on the way.
        if (links >= 63) return WriteError(ERROR_CANT_RESOLVE_FILENAME);
        path = std::move(named);  // W2
        break;
      case Dangling::kOther:
        return ErrorNumber::kAccessDenied;  // W2
    }
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = calls.get_file_information_by_handle(file, &info) != 0;
  const DWORD error = GetLastError();
  const DWORD type = calls.get_file_type(file);
  std::wstring final_path;
  // Wine cannot tell the final path of a name past MAX_PATH; the name as
  // given then stands for it.
  if (!FinalPath(file, &final_path)) final_path = path;
  DWORD volume_flags = 0;
  if (!calls.get_volume_information_by_handle(file, &volume_flags)) {
    volume_flags = 0;
  }
  calls.close_handle(file);
  if (type != FILE_TYPE_DISK) return ErrorNumber::kAccessDenied;  // W3
  if (!known) return WriteError(error);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return ErrorNumber::kAccessDenied;  // W3
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return ErrorNumber::kAccessDenied;  // W4
  }
  target->posix_rename =
      (volume_flags & FILE_SUPPORTS_POSIX_UNLINK_RENAME) != 0;
  if (!target->posix_rename && !WaitTillLetGo(final_path)) {
    return WriteError(GetLastError());  // W5
  }
  target->exists = true;
  target->attributes = info.dwFileAttributes;
  target->identity = IdentityOf(info);
  target->path = std::move(final_path);  // W2 and W6
  target->folder = FolderOf(target->path);
  return process::kOk;
}

}  // namespace files
