// SPDX-License-Identifier: MIT
#include "files/device_names.h"

#include "util/ascii.h"

namespace files {

// Cuts the name at its first dot, drops the blanks before it and compares the rest with the fixed
// names, then with a three-letter kind plus a number: "aux .tar.gz" is tested as "aux".
bool IsReservedDeviceName(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const std::string_view device :
       {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (util::EqualsIgnoringAsciiCase(base, device)) return true;
  }
  if (base.size() < 4) return false;
  const std::string_view kind = base.substr(0, 3);
  if (!util::EqualsIgnoringAsciiCase(kind, "COM") &&
      !util::EqualsIgnoringAsciiCase(kind, "LPT")) {
    return false;
  }
  const std::string_view number = base.substr(3);
  // A superscript takes two bytes in UTF-8, so it is compared as a string. "COM10" fits neither
  // form.
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
         number == "\u00B9" || number == "\u00B2" || number == "\u00B3";
}

}  // namespace files
