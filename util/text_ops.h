// Text operations over ShortText: removing a character from the ends or
// everywhere, and taking the last characters.
#ifndef BAC2STK_UTIL_TEXT_OPS_H_
#define BAC2STK_UTIL_TEXT_OPS_H_

#include <cstdint>

#include "util/short_text.h"

namespace util {

// `mode` (either case): 'L' leading, 'R' trailing, 'B' both ends, 'A' every
// occurrence of `character`; any other mode removes nothing.
Text255 TrimChar(char mode, char character, Text255 text);

// The last `count` characters, or all of the text when it is shorter.
Text255 RightChars(uint8_t count, Text255 text);

}  // namespace util

#endif  // BAC2STK_UTIL_TEXT_OPS_H_
