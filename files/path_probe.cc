// SPDX-License-Identifier: MIT
#include "files/path_probe.h"

#include <string>

#include "files/file_names.h"

namespace files {

bool PathExists(std::string_view path) {
  std::string resolved;
  // A name that another program replaces may be missing for a moment: it
  // is looked up once more before it counts as missing.
  return ResolveName(path, &resolved) == NameState::kFound ||
         ResolveName(path, &resolved) == NameState::kFound;
}

}  // namespace files
