// SPDX-License-Identifier: MIT
#include "files/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "files/file_calls_posix.h"
#include "files/folder_search_posix.h"

namespace files {
namespace {

// lstat, through the table of file calls.
int StatNoFollow(const std::string& path, struct stat* st) {
  return ActiveFileCalls().fstatat(AT_FDCWD, path.c_str(), st,
                                   AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// Walks `name` one component at a time, with `*path` holding the part already resolved in the
// system's spelling. For "data/x.stk" where the folder holds "Data/X.STK", the look-up of "data"
// fails, the search gives "Data", and "Data/x.stk" is tried next, ending as "Data/X.STK".
NameState ResolveName(std::string_view name, std::string* path,
                      process::Status* search_error) {
  path->clear();
  // Whether the last look-up was of `*path` as it stands and found it: the
  // answer then needs no second look.
  bool found_as_is = false;
  size_t pos = 0;
  while (pos < name.size() && name[pos] == '/') path->push_back(name[pos++]);
  while (pos < name.size()) {
    size_t end = name.find('/', pos);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(pos, end - pos);
    const bool last =
        name.find_first_not_of('/', end) == std::string_view::npos;
    // The resolved part before this component: the folder to search on a miss, and the length to
    // cut back to when a match replaces the typed letters.
    const std::string folder = *path;
    path->append(component);
    struct stat st;
    // A symbolic link counts as found by itself, even one that leads nowhere.
    found_as_is = StatNoFollow(*path, &st) == 0;
    if (!found_as_is) {
      if (errno == ENOTDIR) return NameState::kPathMissing;
      if (errno != ENOENT) {
        path->append(name.substr(end));
        return NameState::kUnknown;
      }
      std::string match;
      // A relative name's first component has no folder before it, so the current folder is
      // searched.
      const process::Status error = FindIgnoringCase(
          AT_FDCWD, folder.empty() ? "." : folder.c_str(), component, &match);
      if (!error.ok()) {
        if (search_error != nullptr) *search_error = error;
        return NameState::kSearchFailed;
      }
      if (match.empty()) {
        if (!last) return NameState::kPathMissing;
        // For the last component only separators are left here, so `*path` keeps them as typed.
        path->append(name.substr(end));
        return NameState::kLeafMissing;
      }
      path->resize(folder.size());
      path->append(match);
    }
    // Separators are kept as typed, so a trailing one still asks for a folder.
    while (end < name.size() && name[end] == '/') {
      path->push_back(name[end++]);
      // With a "/" added, `*path` is no longer what was looked up: "a.stk/" must fail where
      // "a.stk" is a plain file, so the look-up below is made again.
      found_as_is = false;
    }
    pos = end;
  }
  if (found_as_is) return NameState::kFound;
  if (path->empty()) return NameState::kPathMissing;
  // Reached after a matched last component, a trailing separator or a name of separators alone. A
  // matched entry that has vanished since the search gives kPathMissing here, not kLeafMissing.
  struct stat st;
  if (StatNoFollow(*path, &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? NameState::kPathMissing
                                               : NameState::kUnknown;
  }
  return NameState::kFound;
}

std::string FileOfFolder(std::string_view folder, std::string_view file) {
  std::string name;
  name.reserve(folder.size() + 1 + file.size());
  return name.append(folder).append(1, '/').append(file);
}

const char kFolderSeparator = '/';
const char kFolderSeparators[] = "/";

}  // namespace files
