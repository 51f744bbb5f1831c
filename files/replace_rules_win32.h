// SPDX-License-Identifier: MIT
// Which file a run replaces on Windows, and whether it may: the rules are
// listed once, in replace_rules_win32.cc, and each check there cites its
// number.
#ifndef BAC2STK_FILES_REPLACE_RULES_WIN32_H_
#define BAC2STK_FILES_REPLACE_RULES_WIN32_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_identity.h"
#include "process/status.h"

namespace files {

// The file that is replaced, once the rules let it be. Paths are in the
// \\?\ form (files/system_path_win32.h).
struct Target {
  std::wstring folder;  // where the new file is made
  std::wstring path;    // the file replaced, or the one to be made
  bool exists = false;
  uint32_t attributes = 0;  // of the file replaced
  FileIdentity identity;    // of the file replaced
};

// The volume and file index of an open file; not known when the system
// cannot tell them.
FileIdentity IdentityOfFile(void* file);

// Finds the file that `name` reaches and applies every rule to it.
process::Status FindTarget(std::string_view name, Target* target);

}  // namespace files

#endif  // BAC2STK_FILES_REPLACE_RULES_WIN32_H_
