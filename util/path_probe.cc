/*
 * Reduces a directory search to yes or no: result 0 means found.
 */
#include "util/path_probe.h"

#include "platform/dir_search.h"

namespace util {

bool PathExists(std::string_view path) {
  return platform::FindFirst(path) == 0;
}

}  // namespace util
