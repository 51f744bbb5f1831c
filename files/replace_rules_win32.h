// SPDX-License-Identifier: MIT
// Which file a run replaces on Windows, and whether it may: the rules are
// listed once, in replace_rules_win32.cc, and each check there cites its
// number.
#ifndef BAC2STK_FILES_REPLACE_RULES_WIN32_H_
#define BAC2STK_FILES_REPLACE_RULES_WIN32_H_

#include <cstddef>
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
  // Whether its volume can rename over a file that others hold open with
  // delete sharing (FILE_RENAME_FLAG_POSIX_SEMANTICS, Windows 10 1607 and
  // later on NTFS).
  bool posix_rename = false;
};

// Returns the volume and file index of an open file; not known when the
// system cannot tell them.
FileIdentity IdentityOfFile(void* file);

// Finds the file that `name` reaches and applies every rule to it.
process::Status FindTarget(std::string_view name, Target* target);

// Puts in `*named` the path, in the long form, of the file a symbolic link
// names, relative to the link's folder or not, from the reparse data of
// `link` (FSCTL_GET_REPARSE_POINT's); returns false for any other reparse
// point.
bool SymbolicLinkTarget(const void* data, size_t size, const std::wstring& link,
                        std::wstring* named);

// Returns whether the last error says that another program holds the file (a
// sharing violation, or access denied, which a rename over a file that is
// open gives).
bool HeldByAnother();
// W5: runs `attempt` until it succeeds or fails otherwise than with the
// file held, for about two seconds with growing pauses, as Windows tools
// wait out virus scanners and indexers that open files for a moment.
// Returns true when it succeeded; else the last error is the last attempt's.
template <typename Attempt>
bool RetryWhileHeld(Attempt attempt);

// Pauses before try number `n` (1 for the second); returns false, with no
// pause, when the time is spent.
bool PauseBeforeTry(int n);

template <typename Attempt>
bool RetryWhileHeld(Attempt attempt) {
  for (int n = 1;; ++n) {
    if (attempt()) return true;
    if (!HeldByAnother() || !PauseBeforeTry(n)) return false;
  }
}

}  // namespace files

#endif  // BAC2STK_FILES_REPLACE_RULES_WIN32_H_
