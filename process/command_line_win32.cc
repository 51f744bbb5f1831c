// SPDX-License-Identifier: MIT
#include "process/command_line.h"

#include <windows.h>

#include <string>
#include <vector>

#include "process/crt_arguments.h"
#include "util/utf16.h"

namespace process {
namespace {

// The program's name first.
std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void StartCommandLine(int, const char* const*) {
  // The C run time's own argv is in the ANSI code page, which loses every
  // character that page lacks.
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  const auto* line = reinterpret_cast<const char16_t*>(GetCommandLineW());
  std::vector<std::string>& arguments = Arguments();
  // A second call starts over; views that Argument() gave out before it are then dangling.
  arguments.clear();
  for (const std::u16string& argument : SplitCommandLine(line)) {
    arguments.push_back(util::Utf16ToUtf8(argument));
  }
}

int ArgumentCount() {
  // Before StartCommandLine the list is empty, and taking the name off would give -1.
  return Arguments().empty() ? 0 : static_cast<int>(Arguments().size()) - 1;
}

std::string_view Argument(int n) {
  if (n < 1 || n >= static_cast<int>(Arguments().size())) return {};
  // The view points into the kept string, so it holds only until the list is filled again.
  return Arguments()[static_cast<size_t>(n)];
}

std::u32string ArgumentCharacters(std::string_view text) {
  std::u32string characters;
  const std::u16string units = util::Utf8ToUtf16(text);
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    // A high surrogate is joined only to a low one right behind it; the bounds test comes first,
    // so a high one at the end goes through alone.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() &&
        units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; ++i steps over the low half.
      characters += 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else {
      characters += unit;
    }
  }
  return characters;
}

void UseLocaleCharset() {}

}  // namespace process
