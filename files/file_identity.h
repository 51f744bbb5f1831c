// SPDX-License-Identifier: MIT
// What tells one file from another, for the rule that a run never replaces
// the file it reads.
#ifndef BAC2STK_FILES_FILE_IDENTITY_H_
#define BAC2STK_FILES_FILE_IDENTITY_H_

#include <cstdint>

#include "process/status.h"

namespace files {

struct FileIdentity {
  bool known = false;  // no file yet, or none that the system names
  uint64_t device = 0;
  uint64_t inode = 0;
};

// P11 of the replace rules: a .STK that is the .BAC itself is refused
// before anything is written.
inline process::Status RefuseSource(const FileIdentity& target,
                                    const FileIdentity& source) {
  const bool same = target.known && source.known &&
                    target.device == source.device &&
                    target.inode == source.inode;
  return same ? process::ErrorNumber::kAccessDenied : process::kOk;
}

}  // namespace files

#endif  // BAC2STK_FILES_FILE_IDENTITY_H_
