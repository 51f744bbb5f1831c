#include "util/path_probe.h"

#include "platform/dir_search.h"

namespace util {

bool PathExists(Text255 path) {
  platform::SearchRecord record;
  return platform::FindFirst(path.View(), platform::kAnyEntry, &record) == 0;
}

}  // namespace util
