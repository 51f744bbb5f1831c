// SPDX-License-Identifier: MIT
// The life of the new file that takes the place of the one replaced, on
// Windows: made beside it under a hidden name and marked for deletion at
// once, so that a run that is killed or crashes leaves nothing; written;
// flushed; unmarked, renamed over the target through its own handle, and
// flushed again.
#ifndef BAC2STK_FILES_NEW_FILE_WIN32_H_
#define BAC2STK_FILES_NEW_FILE_WIN32_H_

#include "files/replace_rules_win32.h"
#include "util/status.h"

namespace files {

// One new file at a time per process: the handler of a console's close
// event must be able to remove it, so its handle lives in a global.
class NewFile {
 public:
  NewFile() = default;
  // A new file that was never put in place is removed.
  ~NewFile() { Discard(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the new file in the target's folder, under a hidden name that
  // tells the target's name.
  util::Status Make(const Target& target);
  void* handle() const { return handle_; }

  // For a file that is written out and flushed: gives it the replaced
  // file's attributes, renames it over the target and flushes that too.
  // Then removes the hidden files that killed runs left for the same
  // target, never one that a run still holds open.
  util::Status PutInPlace(const Target& target);

  void Discard();

 private:
  void* handle_ = nullptr;
};

// The prefix of the new file's hidden name; eight hexadecimal digits, a
// dash and the target's name (or a hash of a long one) follow.
inline constexpr char kNewFilePrefix[] = ".bac2stk-";

}  // namespace files

#endif  // BAC2STK_FILES_NEW_FILE_WIN32_H_
