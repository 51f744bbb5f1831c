// SPDX-License-Identifier: MIT
// Rule P5's questions, asked by the replace rules, the case search, the new
// file, its cleaner and the folder listing alike, so that bac2stk and
// bac2stk-all judge a shared folder's entries by one definition.
#ifndef BAC2STK_FILES_SHARED_FOLDER_POSIX_H_
#define BAC2STK_FILES_SHARED_FOLDER_POSIX_H_

#include "files/entry_info_posix.h"

namespace files {

// Returns whether `folder` is sticky and everyone may write to it.
bool IsShared(const EntryInfo& folder);
// Returns whether `owner` is the runner or the owner of `folder`; an owner
// that a user namespace cannot map (the overflow uid) vouches for no one.
bool IsOwnerOrRunner(unsigned owner, const EntryInfo& folder);
// Returns whether `entry` of a shared `folder` is someone else's.
bool IsForeign(const EntryInfo& entry, const EntryInfo& folder);

}  // namespace files

#endif  // BAC2STK_FILES_SHARED_FOLDER_POSIX_H_
