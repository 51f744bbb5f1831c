// SPDX-License-Identifier: MIT
#include "files/system_path_win32.h"

#include <windows.h>

#include "files/device_names.h"
#include "util/utf16.h"

namespace files {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The last part that is not empty, and where it starts.
std::string_view LastPart(std::string_view name, size_t* start) {
  size_t end = name.size();
  while (end > 0 && IsSeparator(name[end - 1])) --end;
  size_t begin = end;
  while (begin > 0 && !IsSeparator(name[begin - 1])) --begin;
  *start = begin;
  return name.substr(begin, end - begin);
}

std::wstring Wide(std::string_view name) {
  const std::u16string text = util::Utf8ToUtf16(name);
  return std::wstring(text.begin(), text.end());
}

// The root of a \\?\ path, which keeps its closing "\": \\?\C:\ or
// \\?\UNC\server\share\.
bool IsLongRoot(std::wstring_view path) {
  if (path.starts_with(kUncPrefix)) {
    const std::wstring_view rest = path.substr(kUncPrefix.size());
    const size_t server = rest.find(L'\\');
    return server != std::wstring_view::npos &&
           rest.find(L'\\', server + 1) == rest.size() - 1;
  }
  return path.size() == kLongPrefix.size() + 3 && path[path.size() - 2] == L':';
}

}  // namespace

bool WholeSystemPath(std::wstring name, std::wstring* path) {
  // The system makes whole only names without the \\?\ prefix.
  if (name.starts_with(kUncPrefix)) {
    name = L"\\\\" + name.substr(kUncPrefix.size());
  } else if (name.starts_with(kLongPrefix)) {
    name = name.substr(kLongPrefix.size());
  }
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetFullPathNameW(
        name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return false;
    if (size < full.size()) {
      full.resize(size);
      break;
    }
    full.resize(size);
  }
  // The system took the name for a device after all.
  if (full.starts_with(kDevicePrefix)) return false;
  if (full.starts_with(L"\\\\")) {
    *path = std::wstring(kUncPrefix) + full.substr(2);
  } else {
    *path = std::wstring(kLongPrefix) + full;
  }
  return true;
}

bool SystemPath(std::string_view name, std::wstring* path) {
  path->clear();
  if (name.empty()) return false;
  size_t start = 0;
  const std::string_view last = LastPart(name, &start);
  if (IsReservedDeviceName(last)) return false;
  // "C:" itself is a drive (after \\?\ too); a ':' anywhere else names a
  // stream.
  const size_t drive_at = name.starts_with("\\\\?\\") ? 4 : 0;
  const size_t colon = last.find(':');
  if (colon != std::string_view::npos && !(start == drive_at && colon == 1)) {
    return false;
  }
  std::wstring wide = Wide(name);
  if (!wide.starts_with(kLongPrefix)) return WholeSystemPath(wide, path);
  // Taken as it is, but for "/", and the "\" that closes a folder's name
  // (the system opens no \\?\ name that ends in one, but a root).
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  while (wide.ends_with(L'\\') && !IsLongRoot(wide)) wide.pop_back();
  *path = std::move(wide);
  return true;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t last = path.find_last_of(L'\\');
  return last == std::wstring::npos ? std::wstring() : path.substr(0, last);
}

}  // namespace files
