// SPDX-License-Identifier: MIT
// A path walked a part at a time from a folder descriptor, the kernel never
// following a link on its own, so that the replace rules
// (replace_rules_posix.cc) hold for every part: links followed under P2,
// P3, P5 and P14, names matched ignoring case under P8.
#ifndef BAC2STK_FILES_PATH_WALK_POSIX_H_
#define BAC2STK_FILES_PATH_WALK_POSIX_H_

#include <string>
#include <string_view>
#include <vector>

#include "files/entry_info_posix.h"
#include "files/file_calls_posix.h"
#include "process/status.h"

struct stat;

namespace files {

// The side a path is walked for: its faults are write faults or read faults.
enum class Side { kStk, kBac };

// A folder of the walk: open only to look up names in it.
struct Folder {
  Descriptor fd;
  EntryInfo info;
};

// Where a walk ends: the folder of the last part, that part's name there,
// and what stands there.
struct Found {
  Folder folder;
  std::string leaf;
  bool exists = false;
  EntryInfo file;
  // A link of /proc, to be opened as the kernel opens it (P14).
  bool proc_link = false;
};

// One walk, which counts the links it follows.
class Walker {
 public:
  explicit Walker(Side side) : side_(side) {}

  // From `path`, typed or the text of a link: the folder of its last part,
  // that part's name and what stands there, every link followed under the
  // rules.
  process::Status FindEntry(std::string_view path, bool typed, Found* found);

  // Returns the failure of a call of this side's walk.
  process::Status Fail(int error) const;

 private:
  // One part of a path still to walk; a typed one may be matched ignoring
  // case.
  struct Part {
    std::string name;
    bool typed;
  };
  static void PushParts(std::string_view path, bool typed,
                        std::vector<Part>* parts);

  // Walks the folders of `path` from `*folder`, which it then is.
  process::Status WalkFolders(std::string_view path, bool typed,
                              Folder* folder);
  process::Status OpenFolder(int at, const char* name, int flags,
                             Folder* folder);
  process::Status CountLink();
  process::Status OpenPart(int at, Part* part, Descriptor* entry,
                           struct stat* st);
  process::Status ReadLink(int at, const char* name, std::string* text) const;
  bool OnProc(const Folder& folder) const;

  Side side_;
  int links_ = 0;
};

}  // namespace files

#endif  // BAC2STK_FILES_PATH_WALK_POSIX_H_
