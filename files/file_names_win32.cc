// SPDX-License-Identifier: MIT
// Windows matches names ignoring case itself; what is left is to ask it
// whether the name reaches an entry.
#include "files/file_names.h"

#include <windows.h>

#include <algorithm>

#include "files/file_calls_win32.h"
#include "files/system_path_win32.h"
#include "process/error_table.h"

namespace files {
namespace {

// An entry whose attributes cannot be read (a file the system holds without
// sharing, like pagefile.sys; under Wine, a FIFO) is still listed in its
// folder. Wildcard characters are no pattern here: no name holds them.
bool IsListed(const std::wstring& path) {
  const size_t leaf = path.find_last_of(L'\\');
  if (path.find_first_of(L"*?", leaf == std::wstring::npos ? 0 : leaf) !=
      std::wstring::npos) {
    return false;
  }
  WIN32_FIND_DATAW entry;
  FileCalls& calls = ActiveFileCalls();
  const HANDLE search = calls.find_first_file(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  calls.find_close(search);
  return true;
}

}  // namespace

NameState ResolveName(std::string_view name, std::string* path,
                      process::Status* search_error) {
  *path = std::string(name);
  std::wstring system_path;
  if (!SystemPath(name, &system_path)) {
    return name.empty() ? NameState::kPathMissing : NameState::kLeafMissing;
  }
  if (ActiveFileCalls().get_file_attributes(system_path.c_str()) !=
      INVALID_FILE_ATTRIBUTES) {
    return NameState::kFound;
  }
  const DWORD error = GetLastError();
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return NameState::kLeafMissing;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:
      return NameState::kPathMissing;
    default:
      if (IsListed(system_path)) return NameState::kFound;
      if (search_error != nullptr) {
        *search_error = process::ReadError(static_cast<int>(error));
      }
      return NameState::kUnknown;
  }
}

std::string FileOfFolder(std::string_view folder, std::string_view file) {
  std::string name(folder);
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  const bool long_form = name.starts_with("\\\\?\\");
  if (!long_form) {
    // The system reads a run of separators as one, but for the two that
    // open a UNC name (or a \\.\ device path); a \\?\ name it takes as
    // it is.
    const size_t start = name.starts_with("\\\\") ? 2 : 0;
    const auto end = std::unique(
        name.begin() + static_cast<std::ptrdiff_t>(start), name.end(),
        [](char a, char b) { return a == '\\' && b == '\\'; });
    name.erase(end, name.end());
  }
  if (!name.empty() && name.back() != '\\' && !long_form) {
    // The system drops the blanks and dots that end a name's last part
    // ("." and ".." aside): the folder checked is the one without them.
    const size_t part = name.find_last_of("\\:") + 1;
    const std::string_view last = std::string_view(name).substr(part);
    if (last != "." && last != "..") {
      const size_t kept = name.find_last_not_of(". ");
      name.resize(kept == std::string::npos || kept < part ? part : kept + 1);
    }
  }
  // "C:" is the drive's current folder, "C:\" its root.
  const bool drive = name.size() == 2 && name[1] == ':';
  if (!name.empty() && name.back() != '\\' && !drive) name += '\\';
  return name.append(file);
}

const char kFolderSeparator = '\\';
const char kFolderSeparators[] = "\\/";

}  // namespace files
