/*
 * Turns the outcome of a name lookup into an error number; the resolved name is dropped.
 */
#include "platform/dir_search.h"

#include "platform/error_numbers.h"
#include "platform/file_names.h"

namespace platform {

uint16_t FindFirst(std::string_view path) {
  std::string resolved;
  switch (ResolveName(path, &resolved)) {
    case NameState::kFound:
      return 0;
    case NameState::kLeafMissing:
      return kFileNotFound;
    // A failed search counts as a missing path, not a missing file.
    case NameState::kPathMissing:
    case NameState::kUnknown:
    case NameState::kSearchFailed:
      break;
  }
  return kPathNotFound;
}

}  // namespace platform
