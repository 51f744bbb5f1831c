// SPDX-License-Identifier: MIT
// The one way the file layer reads a folder's names, which tells the end of
// the folder from a read that failed.
#ifndef BAC2STK_FILES_FOLDER_NAMES_POSIX_H_
#define BAC2STK_FILES_FOLDER_NAMES_POSIX_H_

#include <type_traits>

namespace files {

// Called with each name; returns false to stop.
using NameVisitor = bool (*)(void* context, const char* name);

// Returns 0 once `visit` has seen every name of the folder open as `fd`
// ("." and ".." left out) or stopped, or the error number of the listing
// that failed. Takes `fd` over: it is closed, whatever happens; a -1 from a
// failed open or dup gives that call's errno.
int ForEachNameIn(int fd, NameVisitor visit, void* context);

// The same, for any callable `visit(const char* name)` returning bool.
template <typename Visit>
int ForEachName(int fd, Visit&& visit) {
  return ForEachNameIn(
      fd,
      [](void* context, const char* name) {
        return (*static_cast<std::remove_reference_t<Visit>*>(context))(name);
      },
      &visit);
}

}  // namespace files

#endif  // BAC2STK_FILES_FOLDER_NAMES_POSIX_H_
