#include <windows.h>

#include "win32/crt_arguments.h"
#include "win32/system_arguments.h"
#include "win32/utf16.h"

namespace process {

std::vector<std::string> SystemArguments() {
  // The C run time's own argv is in the ANSI code page, which loses every
  // character that page lacks.
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  const auto* line = reinterpret_cast<const char16_t*>(GetCommandLineW());
  std::vector<std::string> arguments;
  for (const std::u16string& argument : SplitCommandLine(line)) {
    arguments.push_back(util::Utf16ToUtf8(argument));
  }
  return arguments;
}

}  // namespace process
