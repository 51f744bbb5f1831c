// SPDX-License-Identifier: MIT
// The entries of a folder, each with what it is and when it was last
// written: for the tools that work on every file of a folder.
#ifndef BAC2STK_FILES_FOLDER_LISTING_H_
#define BAC2STK_FILES_FOLDER_LISTING_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "process/status.h"
#include "util/ascii.h"

namespace files {

// What an entry is, a link followed to what it leads to.
enum class EntryKind {
  kFile,
  kFolder,
  kDanglingLink,  // a link that leads nowhere (or round in a loop)
  kFifo,
  kSocket,
  kDevice,
  kUnknown,  // the system could not tell: `error` says why
};

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::kUnknown;
  // When the file (a link's target) was last written, in nanoseconds since
  // 1970 on every system, as exact as its file system keeps it (FAT: to
  // 2 s); 0 where it could not be told.
  int64_t modified = 0;
  process::Status error;
  // The entry itself is a symbolic link (or on Windows a reparse point):
  // `kind` tells what it leads to.
  bool link = false;
  // The folder is shared, as bac2stk's rules have it: sticky and writable
  // by everyone (never on Windows). There `foreign` tells an entry of
  // someone other than the runner and the folder's owner, whose link
  // bac2stk never follows (nor does the listing: its kind is kUnknown) and
  // whose .STK it never writes.
  bool shared = false;
  bool foreign = false;
};

// Returns whether `name` ends in `suffix`, ignoring ASCII case.
inline bool NameEndsIn(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         util::EqualsIgnoringAsciiCase(name.substr(name.size() - suffix.size()),
                                       suffix);
}

// Puts in `*entries` the entries of `folder`, itself reached through links,
// whose names end in `suffix` ignoring ASCII case (all for an empty one), in
// the order the system gives them; "." and ".." left out. Fails with the
// error number of a folder that cannot be listed.
process::Status ListFolder(std::string_view folder, std::string_view suffix,
                           std::vector<FolderEntry>* entries);

}  // namespace files

#endif  // BAC2STK_FILES_FOLDER_LISTING_H_
