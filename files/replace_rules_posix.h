// SPDX-License-Identifier: MIT
// Which file a run replaces and which file it reads, and whether it may: the
// rules are listed once, in replace_rules_posix.cc, and each check there and
// elsewhere cites its number.
#ifndef BAC2STK_FILES_REPLACE_RULES_POSIX_H_
#define BAC2STK_FILES_REPLACE_RULES_POSIX_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "files/entry_info_posix.h"
#include "process/status.h"

namespace files {

// From this size on, the file a new one replaces has its cached pages let
// go while the new one is written, and its last close, which gives back its
// blocks (and on a file system mounted with discard, tells the disk), runs
// on a thread of its own while the folder is synced.
inline constexpr uint64_t kLargeFile = 8 << 20;

// The file that is replaced, once the rules let it be.
struct Target {
  Target() = default;
  // Closes the descriptors still held.
  ~Target();
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // The folder the file is (or is to be) in, and its name there.
  int folder_fd = -1;
  bool folder_readable = false;  // else open only to name entries in it
  EntryInfo folder;
  std::string leaf;
  // Whether a file stands there, and what it was when it was checked.
  bool exists = false;
  EntryInfo file;
  // A FIFO, a device or a pipe, open to be written in place; -1 for a file.
  int in_place_fd = -1;
  // A regular file of kLargeFile or more, still open from its check, for
  // its cached pages to be let go before it is replaced; else -1.
  int large_file_fd = -1;
};

// Finds the file that `name` reaches and applies every rule to it.
process::Status FindTarget(std::string_view name, Target* target);

// Finds the file that `name` reaches, applies every rule to it and opens it
// for reading: `*fd`, and what it is in `*info`. A missing file gives 2, a
// missing folder on the way 3, a folder 5.
process::Status OpenSource(std::string_view name, int* fd, EntryInfo* info);

}  // namespace files

#endif  // BAC2STK_FILES_REPLACE_RULES_POSIX_H_
