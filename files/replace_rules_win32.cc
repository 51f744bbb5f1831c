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
//     there (3).
// W3. Only a disk file is replaced: a folder where the file should be, and
//     anything that is not a disk file, is refused (5); nothing is written
//     in place.
// W4. A read-only file is not replaced (5), as DOS would not create over
//     one, and is left as it is.
// W5. A file the runner may not write or delete, or that another program
//     holds open without letting others write and delete it, is refused
//     now (5), not after the whole conversion.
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

#include <vector>

#include "files/system_path_win32.h"
#include "process/error_table.h"

namespace files {
namespace {

using process::ErrorNumber;
using process::Status;

using process::WriteError;

// The path the system reached through the handle, in the \\?\ form.
bool FinalPath(HANDLE file, std::wstring* path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = GetFinalPathNameByHandleW(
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

}  // namespace

FileIdentity IdentityOfFile(void* file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return {};
  return IdentityOf(info);
}

Status FindTarget(std::string_view name, Target* target) {
  *target = Target{};
  std::wstring path;
  if (!SystemPath(name, &path)) return ErrorNumber::kAccessDenied;  // W1
  // W2, W3 and W5 in one open: following links, asking for the rights a
  // replacement needs, and sharing everything, so that nobody else's use of
  // the file is disturbed.
  const HANDLE file =
      CreateFileW(path.c_str(), FILE_WRITE_DATA | DELETE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      // A folder opened for writing is refused too (W3).
      return WriteError(error);  // W5, or W3 for a missing folder
    }
    // W2: a new file, in the folder of the name.
    target->path = std::move(path);
    target->folder = FolderOf(target->path);
    return process::kOk;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  const DWORD error = GetLastError();
  const DWORD type = GetFileType(file);
  std::wstring final_path;
  // Wine cannot tell the final path of a name past MAX_PATH; the name as
  // given then stands for it.
  if (!FinalPath(file, &final_path)) final_path = path;
  CloseHandle(file);
  if (type != FILE_TYPE_DISK) return ErrorNumber::kAccessDenied;  // W3
  if (!known) return WriteError(error);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return ErrorNumber::kAccessDenied;  // W3
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return ErrorNumber::kAccessDenied;  // W4
  }
  target->exists = true;
  target->attributes = info.dwFileAttributes;
  target->identity = IdentityOf(info);
  target->path = std::move(final_path);  // W2 and W6
  target->folder = FolderOf(target->path);
  return process::kOk;
}

}  // namespace files
