#include "platform/file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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

// The first entry of `folder` in byte order that matches `component`
// ignoring ASCII case; empty when there is none.
std::string FindIgnoringCase(const std::string& folder,
                             std::string_view component) {
  std::string best;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return best;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (EqualIgnoringAsciiCase(name, component) &&
        (best.empty() || name < best)) {
      best = name;
    }
  }
  closedir(dir);
  return best;
}

}  // namespace

NameState ResolveName(std::string_view name, std::string* path) {
  path->clear();
  size_t pos = 0;
  while (pos < name.size() && name[pos] == '/') path->push_back(name[pos++]);
  while (pos < name.size()) {
    size_t end = name.find('/', pos);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view component = name.substr(pos, end - pos);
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
      const std::string match = FindIgnoringCase(folder, component);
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
  if (lstat(path->c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? NameState::kPathMissing
                                               : NameState::kUnknown;
  }
  return NameState::kFound;
}

}  // namespace platform
