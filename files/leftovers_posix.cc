// SPDX-License-Identifier: MIT
#include "files/leftovers_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <utility>

#include "files/file_calls_posix.h"
#include "files/folder_names_posix.h"
#include "files/hidden_name.h"
#include "files/pending_file_posix.h"
#include "files/run_locks_posix.h"
#include "files/shared_folder_posix.h"

namespace files {
namespace {

// The most leftovers one run opens: anyone may make names that look like
// them, and a folder full of those must cost no more than any other folder
// of that size. Others' names are passed over on a look that opens
// nothing; where more are left, each run takes a fair draw of them, so
// that the dead runs' files still go in time.
constexpr size_t kMaxJudged = 64;

// Whether the entry `name` of the target's folder is a regular file of the
// runner's or of the folder owner's, looked at without following it: the
// only kind of leftover the cleaner opens.
bool MayBeLeftover(const Target& target, const char* name) {
  struct stat st;
  return ActiveFileCalls().fstatat(target.folder_fd, name, &st,
                                   AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode) && IsOwnerOrRunner(st.st_uid, target.folder);
}

// The hidden names of the target's .STK in its folder that may be
// leftovers, or a draw of kMaxJudged of them.
std::vector<std::string> ListLeftovers(const Target& target) {
  std::vector<std::string> names;
  uint64_t seen = 0;
  uint64_t draw = RandomSalt(0) | 1;
  if (!target.folder_readable) return names;
  // The folder's own descriptor has never been read, so a copy lists it from
  // its start. A listing cut short by an error still gives what it saw:
  // each name is judged on its own.
  (void)ForEachName(
      ActiveFileCalls().dup(target.folder_fd), [&](const char* entry) {
        if (!IsHiddenNameFor<char>(entry, target.leaf, NameCase::kExact) ||
            !MayBeLeftover(target, entry)) {
          return true;
        }
        if (++seen <= kMaxJudged) {
          names.emplace_back(entry);
          return true;
        }
        // Reservoir sampling: each name stays with the same chance.
        draw ^= draw << 13;
        draw ^= draw >> 7;
        draw ^= draw << 17;
        if (const uint64_t slot = draw % seen; slot < kMaxJudged) {
          names[slot] = entry;
        }
        return true;
      });
  return names;
}

// The names of kProbedSalts in the target's folder, other than this run's
// `own`, that may be leftovers.
std::vector<std::string> ProbeLeftovers(const Target& target, const char* own) {
  std::vector<std::string> names;
  if (!target.folder_readable) return names;
  for (unsigned salt = 0; salt < kProbedSalts; ++salt) {
    std::string name = HiddenName<char>(salt, target.leaf, NameCase::kExact);
    if (name != own && MayBeLeftover(target, name.c_str())) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> FindLeftovers(const Target& target, bool list,
                                       const char* own) {
  std::vector<std::string> names;
  if (!list) names = ProbeLeftovers(target, own);
  const unsigned one_in = ActiveFileCalls().list_leftovers_one_in;
  if (list || !names.empty() || (one_in > 0 && RandomSalt(0) % one_in == 0)) {
    names = ListLeftovers(target);
  }
  return names;
}

void RemoveDeadLeftovers(const Target& target,
                         const std::vector<std::string>& names,
                         const char* own) {
  for (const std::string& name : names) {
    if (name != own) RemoveIfDead(target, name);
  }
}

void RemoveIfDead(const Target& target, const std::string& name,
                  long long wait_ns) {
  FileCalls& calls = ActiveFileCalls();
  struct stat seen;
  if (calls.fstatat(target.folder_fd, name.c_str(), &seen,
                    AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(seen.st_mode) || !IsOwnerOrRunner(seen.st_uid, target.folder)) {
    return;
  }
  const int fd =
      OpenRetrying(target.folder_fd, name.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (calls.fstat(fd, &st) == 0 && SameFile(InfoOf(st), InfoOf(seen)) &&
      LockAlone(fd, wait_ns) && NamesFile(target.folder_fd, name.c_str(), fd)) {
    calls.unlinkat(target.folder_fd, name.c_str(), 0);
  }
  CloseQuietly(fd);
}

}  // namespace files
