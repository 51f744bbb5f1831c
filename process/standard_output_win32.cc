// SPDX-License-Identifier: MIT
#include "process/standard_output.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "process/error_table.h"

namespace process {
namespace {

// Lines end in CR LF on Windows, as its own programs end them; a line end
// that has its CR already keeps it.
std::string WithCarriageReturns(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
    lines += text[i];
  }
  return lines;
}

Status WriteTo(DWORD which, std::string_view plain) {
  const std::string lines = WithCarriageReturns(plain);
  std::string_view text = lines;
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return ErrorNumber::kInvalidHandle;
  }
  while (!text.empty()) {
    // A console takes at most some tens of kilobytes in one call.
    const DWORD size = static_cast<DWORD>(std::min<size_t>(text.size(), 16384));
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), size, &written, nullptr)) {
      return WriteError(static_cast<int>(GetLastError()));
    }
    if (written == 0) return ErrorNumber::kDiskFull;
    text.remove_prefix(written);
  }
  return kOk;
}

}  // namespace

Status WriteStandardOutput(std::string_view text) {
  return WriteTo(STD_OUTPUT_HANDLE, text);
}

Status WriteStandardError(std::string_view text) {
  return WriteTo(STD_ERROR_HANDLE, text);
}

int StandardErrorTerminalWidth() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(handle, &mode)) {
    return 0;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle, &info)) return 80;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace process
