// SPDX-License-Identifier: MIT
// PathExists: whether a path names an existing entry of any kind.
#ifndef BAC2STK_FILES_PATH_PROBE_H_
#define BAC2STK_FILES_PATH_PROBE_H_

#include <string_view>

namespace files {

// Returns true when the path names an entry of any kind (a file, a folder, a
// link, a device), its names matched as ResolveName matches them; every failure
// of the search reads as false. The path is taken whole, and wildcard
// characters are ordinary characters.
bool PathExists(std::string_view path);

}  // namespace files

#endif  // BAC2STK_FILES_PATH_PROBE_H_
