// From a name as the user typed it to the path the file system knows: a
// component that does not exist with its exact letters is matched against
// the entries of its folder ignoring ASCII case.
#ifndef BAC2STK_PLATFORM_FILE_NAMES_H_
#define BAC2STK_PLATFORM_FILE_NAMES_H_

#include <string>
#include <string_view>

namespace platform {

enum class NameState {
  kFound,         // every component exists; `path` names the entry
  kLeafMissing,   // all but the last exist; `path` keeps the last as typed
  kPathMissing,   // a folder on the way is missing or is not a folder
  kUnknown,       // a lookup was refused; `path` is the rest as typed
  kSearchFailed,  // a folder could not be listed; `*search_error` says why
};

NameState ResolveName(std::string_view name, std::string* path,
                      int* search_error = nullptr);

// The first entry of the folder `dir_fd` in byte order that matches `name`
// ignoring ASCII case, or empty when none does. Returns 0, or the errno
// value of a listing that failed.
int FindIgnoringCase(int dir_fd, std::string_view name, std::string* match);

}  // namespace platform

#endif  // BAC2STK_PLATFORM_FILE_NAMES_H_
