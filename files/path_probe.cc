// SPDX-License-Identifier: MIT
#include "files/path_probe.h"

#include <string>

#include "files/file_names.h"

namespace files {

bool PathExists(std::string_view path) {
  std::string resolved;
  return ResolveName(path, &resolved) == NameState::kFound;
}

}  // namespace files
