// SPDX-License-Identifier: MIT
#include "files/folder_search_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "files/case_hint.h"
#include "files/file_calls_posix.h"
#include "files/folder_names_posix.h"
#include "files/shared_folder_posix.h"
#include "process/error_table.h"
#include "util/ascii.h"

namespace files {

process::Status FindIgnoringCase(int dir_fd, const char* folder,
                                 std::string_view name, std::string* match) {
  match->clear();
  const FileCalls& calls = ActiveFileCalls();
  const int fd =
      OpenRetrying(dir_fd, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return process::ReadError(errno);
  struct stat folder_st;
  if (calls.fstat(fd, &folder_st) != 0) {
    const int error = errno;
    CloseQuietly(fd);
    return process::ReadError(error);
  }
  // A batch run's hint, where it vouches for this folder and name, stands
  // in for the listing.
  if (HintRulesOutCaseTwins(folder_st.st_dev, folder_st.st_ino, name)) {
    CloseQuietly(fd);
    return process::kOk;
  }
  std::vector<std::string> candidates;
  const int error = ForEachName(fd, [&](const char* entry) {
    if (util::EqualsIgnoringAsciiCase(entry, name)) {
      candidates.emplace_back(entry);
    }
    return true;
  });
  if (error != 0) return process::ReadError(error);
  // P8: the first in byte order that is still there (a name may come
  // and go while the folder is listed) and, in a shared folder, not
  // another user's. The exact name was missing a moment ago: where it is
  // listed all the same, it comes and goes, and a twin that stands is
  // taken before it.
  std::sort(candidates.begin(), candidates.end());
  std::stable_partition(
      candidates.begin(), candidates.end(),
      [&](const std::string& candidate) { return candidate != name; });
  const EntryInfo folder_info = InfoOf(folder_st);
  const std::string prefix =
      std::string_view(folder) == "." ? "" : std::string(folder) + "/";
  for (const std::string& candidate : candidates) {
    struct stat st;
    if (calls.fstatat(dir_fd, (prefix + candidate).c_str(), &st,
                      AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return process::ReadError(errno);
    }
    if (IsForeign(InfoOf(st), folder_info)) continue;
    *match = candidate;
    break;
  }
  return process::kOk;
}

}  // namespace files
