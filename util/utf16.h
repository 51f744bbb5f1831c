// SPDX-License-Identifier: MIT
// Text between the program's 8-bit names (UTF-8) and the UTF-16 of the
// Windows calls. A lone surrogate, which Windows allows in a name, becomes
// its three-byte form and back (WTF-8), so that every name round-trips.
#ifndef BAC2STK_UTIL_UTF16_H_
#define BAC2STK_UTIL_UTF16_H_

#include <string>
#include <string_view>

namespace util {

std::string Utf16ToUtf8(std::u16string_view text);
// A byte that starts no character becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace util

#endif  // BAC2STK_UTIL_UTF16_H_
