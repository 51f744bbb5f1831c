// PathExists: whether a path names an existing entry of any kind.
#ifndef BAC2STK_UTIL_PATH_PROBE_H_
#define BAC2STK_UTIL_PATH_PROBE_H_

#include <string_view>

namespace util {

// True when a directory search with every kind of entry allowed finds the
// path; every failure of the search reads as false. The path is taken whole.
bool PathExists(std::string_view path);

}  // namespace util

#endif  // BAC2STK_UTIL_PATH_PROBE_H_
