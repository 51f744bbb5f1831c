#include "platform/dir_search.h"

#include <sys/stat.h>

#include <utility>

#include "platform/file_names.h"

namespace platform {
namespace {

std::string LeafOf(const std::string& path) {
  const size_t last = path.find_last_not_of('/');
  if (last == std::string::npos) return "/";
  const size_t slash = path.find_last_of('/', last);
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, last + 1 - start);
}

uint8_t AttributesOf(const std::string& leaf, const struct stat& st) {
  uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes |= kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attributes |= kArchive;
  } else {
    attributes |= kSystem;  // devices, pipes, sockets
  }
  if ((st.st_mode & 0222) == 0) attributes |= kReadOnly;
  if (leaf.size() > 1 && leaf[0] == '.' && leaf != "..") attributes |= kHidden;
  return attributes;
}

}  // namespace

uint16_t FindFirst(std::string_view path, uint8_t attribute_mask,
                   SearchRecord* record) {
  std::string resolved;
  switch (ResolveName(path, &resolved)) {
    case NameState::kFound:
      break;
    case NameState::kLeafMissing:
      return 2;
    case NameState::kPathMissing:
    case NameState::kUnknown:
    case NameState::kSearchFailed:
      return 3;
  }
  struct stat st;
  if (lstat(resolved.c_str(), &st) != 0) return 2;
  std::string leaf = LeafOf(resolved);
  const uint8_t attributes = AttributesOf(leaf, st);
  const uint8_t special = kHidden | kSystem | kDirectory | kVolumeLabel;
  if ((attributes & special & ~attribute_mask) != 0) return 2;
  record->name = std::move(leaf);
  record->attributes = attributes;
  record->size = st.st_size;
  record->time = st.st_mtime;
  return 0;
}

}  // namespace platform
