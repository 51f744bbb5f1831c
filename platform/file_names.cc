/*
 * Turns a typed name into a path by walking it from left to right: each component is tried with
 * lstat as typed, and its folder is listed only when that gives ENOENT. The path built so far is
 * the folder of the next search, so a corrected component carries over into the lookups after it.
 * The walk and the single-folder lookup share one search, which reports a failure as an errno
 * value.
 */
#include "platform/file_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_calls.h"

namespace platform {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// FindIgnoringCase in the folder `folder`, relative to `dir_fd`.
int SearchFolder(int dir_fd, const char* folder, std::string_view name,
                 std::string* match) {
  match->clear();
  const FileCalls& calls = ActiveFileCalls();
  const int fd =
      OpenRetrying(dir_fd, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = calls.fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return error;
  }
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on a failure; only errno, cleared beforehand, tells
    // the two apart.
    errno = 0;
    const dirent* entry = calls.readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view entry_name = entry->d_name;
    // Keeping the smallest name makes the result independent of the listing order: for "readme",
    // README wins over Readme whichever comes first.
    if (EqualIgnoringAsciiCase(entry_name, name) &&
        (match->empty() || entry_name < *match)) {
      *match = entry_name;
    }
  }
  closedir(dir);
  if (error != 0) match->clear();
  return error;
}

}  // namespace

int FindIgnoringCase(int dir_fd, std::string_view name, std::string* match) {
  return SearchFolder(dir_fd, ".", name, match);
}

NameState ResolveName(std::string_view name, std::string* path,
                      int* search_error) {
  path->clear();
  size_t pos = 0;
  while (pos < name.size() && name[pos] == '/') path->push_back(name[pos++]);
  while (pos < name.size()) {
    size_t end = name.find('/', pos);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(pos, end - pos);
    // Trailing slashes start no further component: in "a/b/" the last one is b, and if only b is
    // missing, the result is kLeafMissing with the path "a/b/".
    const bool last =
        name.find_first_not_of('/', end) == std::string_view::npos;
    const std::string folder = *path;
    path->append(component);
    struct stat st;
    if (lstat(path->c_str(), &st) != 0) {
      if (errno == ENOTDIR) return NameState::kPathMissing;
      if (errno != ENOENT) {
        path->append(name.substr(end));
        return NameState::kUnknown;
      }
      std::string match;
      const int error = SearchFolder(
          AT_FDCWD, folder.empty() ? "." : folder.c_str(), component, &match);
      if (error != 0) {
        if (search_error != nullptr) *search_error = error;
        return NameState::kSearchFailed;
      }
      if (match.empty()) {
        if (!last) return NameState::kPathMissing;
        path->append(name.substr(end));
        return NameState::kLeafMissing;
      }
      path->resize(folder.size());
      path->append(match);
    }
    // Separators are kept as typed, so a trailing one still asks for a folder.
    while (end < name.size() && name[end] == '/') path->push_back(name[end++]);
    pos = end;
  }
  if (path->empty()) return NameState::kPathMissing;
  struct stat st;
  // A trailing slash makes lstat insist on a folder: "notes/" gives ENOTDIR here when notes is a
  // plain file, although the walk found it.
  if (lstat(path->c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? NameState::kPathMissing
                                               : NameState::kUnknown;
  }
  return NameState::kFound;
}

}  // namespace platform
