#include "util/path_probe.h"

#include "platform/dir_search.h"

namespace util {

bool PathExists(std::string_view path) {
  platform::SearchRecord record;
  return platform::FindFirst(path, platform::kAnyEntry, &record) == 0;
}

}  // namespace util
