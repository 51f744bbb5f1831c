// SPDX-License-Identifier: MIT
// Looking for a name among the entries of a folder, ignoring ASCII case.
#ifndef BAC2STK_FILES_FOLDER_SEARCH_POSIX_H_
#define BAC2STK_FILES_FOLDER_SEARCH_POSIX_H_

#include <string>
#include <string_view>

#include "process/status.h"

namespace files {

// The first entry in byte order of the folder `folder`, relative to the
// folder descriptor `dir_fd`, that matches `name` ignoring ASCII case, is
// still there once the listing is done and, in a sticky folder that
// everyone may write to, is not another user's (P5); empty when
// none is. Fails with the error number of a listing that failed.
process::Status FindIgnoringCase(int dir_fd, const char* folder,
                                 std::string_view name, std::string* match);

}  // namespace files

#endif  // BAC2STK_FILES_FOLDER_SEARCH_POSIX_H_
