// PathExists: whether a path names an existing entry of any kind.
#ifndef BAC2STK_UTIL_PATH_PROBE_H_
#define BAC2STK_UTIL_PATH_PROBE_H_

#include "util/short_text.h"

namespace util {

// True when a directory search with every kind of entry allowed finds the
// path; every failure of the search reads as false.
bool PathExists(Text255 path);

}  // namespace util

#endif  // BAC2STK_UTIL_PATH_PROBE_H_
