// Directory search: the first entry that matches a path under an attribute
// mask, in the manner of a PC file system's attributes.
#ifndef BAC2STK_PLATFORM_DIR_SEARCH_H_
#define BAC2STK_PLATFORM_DIR_SEARCH_H_

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kSystem = 0x04;
inline constexpr uint8_t kVolumeLabel = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;
inline constexpr uint8_t kAnyEntry = 0x3F;

struct SearchRecord {
  std::string name;
  uint8_t attributes = 0;
  int64_t size = 0;
  std::time_t time = 0;
};

// 0 when an entry was found, else 2 (no such entry) or 3 (a folder on the
// way is missing). Hidden, system and directory entries take part only when
// the mask has their bit. Wildcard characters are ordinary characters.
uint16_t FindFirst(std::string_view path, uint8_t attribute_mask,
                   SearchRecord* record);

}  // namespace platform

#endif  // BAC2STK_PLATFORM_DIR_SEARCH_H_
