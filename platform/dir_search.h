// Directory search: whether a path names an entry of any kind.
#ifndef BAC2STK_PLATFORM_DIR_SEARCH_H_
#define BAC2STK_PLATFORM_DIR_SEARCH_H_

#include <cstdint>
#include <string_view>

namespace platform {

// 0 when an entry of any kind (a file, a folder, a link, a device) is found,
// else kFileNotFound (no such entry) or kPathNotFound (a folder on the way
// is missing or cannot be searched). Names are matched as ResolveName does;
// wildcard characters are ordinary characters.
uint16_t FindFirst(std::string_view path);

}  // namespace platform

#endif  // BAC2STK_PLATFORM_DIR_SEARCH_H_
