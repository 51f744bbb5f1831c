// SPDX-License-Identifier: MIT
// Rule P5's two questions, asked by the replace rules, the case search and
// the folder listing alike, so that bac2stk and bac2stk-all judge a shared
// folder's entries by one definition.
#ifndef BAC2STK_FILES_SHARED_FOLDER_POSIX_H_
#define BAC2STK_FILES_SHARED_FOLDER_POSIX_H_

namespace files {

// A sticky folder that everyone may write to, from the folder's mode bits.
bool IsSharedFolderMode(unsigned folder_mode);

// Whether `owner` is the runner or `folder_owner`; an owner that a user
// namespace cannot map (the overflow uid) vouches for no one.
bool IsRunnerOrFolderOwner(unsigned owner, unsigned folder_owner);

}  // namespace files

#endif  // BAC2STK_FILES_SHARED_FOLDER_POSIX_H_
