// SPDX-License-Identifier: MIT
// The names Windows takes for a device in any folder: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM0-9 and LPT0-9 (also with a superscript 1, 2 or 3), in
// any letter case, alone or with an extension, blanks before the extension
// ignored.
#ifndef BAC2STK_FILES_DEVICE_NAMES_H_
#define BAC2STK_FILES_DEVICE_NAMES_H_

#include <string_view>

namespace files {

// Returns whether `name`, one component in UTF-8, is a device name. The list
// is the longest that some Windows version keeps: a name that one version
// would open as a device is never opened.
bool IsReservedDeviceName(std::string_view name);

}  // namespace files

#endif  // BAC2STK_FILES_DEVICE_NAMES_H_
