// SPDX-License-Identifier: MIT
// A name as it may be shown in a log or on a terminal: one line of printable
// UTF-8, whatever bytes the name holds. Names come from folders other users
// can write to, so a name must not be able to move the cursor, retitle or
// clear a terminal, reverse the text around it or forge a line of its own.
#ifndef BAC2STK_UTIL_PRINTABLE_NAME_H_
#define BAC2STK_UTIL_PRINTABLE_NAME_H_

#include <string>
#include <string_view>

namespace util {

// Returns `name` with every character a terminal would act on written as an
// escape: C0 controls and DEL as \a \b \t \n \v \f \r or three octal digits
// (\033), the C1 controls, the line and paragraph separators and the format
// characters, the bidirectional controls among them, that show as nothing
// (the soft hyphen, zero-width spaces and joiners, U+180E, the byte order
// mark, the tag characters) as \u and four hexadecimal digits (\u202e), or
// \U and eight past U+FFFF (\U000e0041), and each byte that is not part
// of well-formed UTF-8 as \x and two (\x9b). Everything else,
// backslash included, stands as it is: the escapes are for safety, not for
// reading the name back.
std::string PrintableName(std::string_view name);

}  // namespace util

#endif  // BAC2STK_UTIL_PRINTABLE_NAME_H_
