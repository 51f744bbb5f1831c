// SPDX-License-Identifier: MIT
// From a name as the program holds it (UTF-8, "/" or "\" between parts) to
// the path the Windows calls are given. Shared by the *_win32.cc files of
// this folder.
#ifndef BAC2STK_FILES_SYSTEM_PATH_WIN32_H_
#define BAC2STK_FILES_SYSTEM_PATH_WIN32_H_

#include <string>
#include <string_view>

namespace files {

// Puts in `*path` the name made whole by the system (the working folder, a
// drive's current folder, "." and ".." resolved, "/" turned into "\"), in the
// \\?\ form that lifts the limit of MAX_PATH characters: \\?\C:\... or
// \\?\UNC\server\share\.... A name already in the \\?\ form is taken as it is,
// "/" turned into "\". Returns false when the name can name no file: empty, its
// last part a device name (files/device_names.h) or holding a ':' (a stream of
// another file).
bool SystemPath(std::string_view name, std::wstring* path);

// Makes whole, as SystemPath does, a path that may be in the \\?\ form
// already, with "." and ".." parts (a relative link's target after its
// folder).
bool WholeSystemPath(std::wstring name, std::wstring* path);

// Returns the folder part of a system path: everything before its last "\".
std::wstring FolderOf(const std::wstring& path);

}  // namespace files

#endif  // BAC2STK_FILES_SYSTEM_PATH_WIN32_H_
