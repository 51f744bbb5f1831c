// SPDX-License-Identifier: MIT
// From a name as the user typed it to the path the file system knows: a
// component that does not exist with its exact letters is matched against
// the entries of its folder ignoring ASCII case.
#ifndef BAC2STK_FILES_FILE_NAMES_H_
#define BAC2STK_FILES_FILE_NAMES_H_

#include <string>
#include <string_view>

#include "process/status.h"

namespace files {

enum class NameState {
  kFound,         // every component exists; `path` names the entry
  kLeafMissing,   // all but the last exist; `path` keeps the last as typed
  kPathMissing,   // a folder on the way is missing or is not a folder
  kUnknown,       // a lookup was refused; `path` is the rest as typed
  kSearchFailed,  // a folder could not be listed; `*search_error` says why
};

// Puts in `*path` the path the file system knows for `name`, matching each
// component as above, and returns how far it got.
NameState ResolveName(std::string_view name, std::string* path,
                      process::Status* search_error = nullptr);

// Returns the name of `file` in `folder` as the system spells it: on POSIX the
// two with "/" between; on Windows with "\" alone between parts, the folder as
// the system reads it (the blanks and dots that end its last part dropped), and
// no "\" after a bare drive ("C:" is the drive's current folder), so that the
// file is looked for in the folder the argument check found.
std::string FileOfFolder(std::string_view folder, std::string_view file);

// What the system writes between a folder and its entries: "/" on POSIX,
// "\" on Windows.
extern const char kFolderSeparator;
// Every character that may stand between a folder and its entries in a
// name typed: "/" on POSIX; "\" and "/" on Windows.
extern const char kFolderSeparators[];

// Returns a help text with each "DIR/" in it ("BACDIR/TICKER.BAC") spelled
// with the system's separator.
inline std::string WithFolderSeparators(std::string_view text) {
  std::string spelled(text);
  for (size_t at = spelled.find("DIR/"); at != std::string::npos;
       at = spelled.find("DIR/", at + 4)) {
    spelled[at + 3] = kFolderSeparator;
  }
  return spelled;
}

}  // namespace files

#endif  // BAC2STK_FILES_FILE_NAMES_H_
