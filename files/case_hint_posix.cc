// SPDX-License-Identifier: MIT
#include "files/case_hint.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <charconv>
#include <unordered_set>

#include "files/file_calls_posix.h"
#include "util/ascii.h"

namespace files {
namespace {

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = util::AsciiUpper(c);
  return folded;
}

// Whether any of the NUL-ended names matches `name` ignoring case.
bool AnyMatches(std::string_view names, std::string_view name) {
  while (!names.empty()) {
    const size_t end = names.find('\0');
    if (util::EqualsIgnoringAsciiCase(names.substr(0, end), name)) return true;
    names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
  }
  return false;
}

// The watch's path through /proc: every watch then sees the one folder
// that was opened, whatever its name comes to reach.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool ParseNumber(std::string_view* text, uint64_t* value) {
  const char* const end = text->data() + text->size();
  const auto [at, error] = std::from_chars(text->data(), end, *value);
  if (error != std::errc() || at == end || *at != ' ') return false;
  text->remove_prefix(static_cast<size_t>(at - text->data()) + 1);
  return true;
}

}  // namespace

struct FolderWatch::State {
  Descriptor folder;
  Descriptor watch;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool listed = false;
  // The names seen, folded: the listing's and those made since.
  std::unordered_set<std::string> seen;

  void StopHints() { watch.Reset(-1); }
  // Takes in what the watch saw; false once it lost track.
  bool Drain() {
    std::string names;
    if (ActiveFileCalls().watched_names(watch.get(), &names) != 0) {
      StopHints();
      return false;
    }
    for (std::string_view rest = names; !rest.empty();) {
      const size_t end = rest.find('\0');
      seen.insert(Folded(rest.substr(0, end)));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return true;
  }
};

FolderWatch::FolderWatch() : state_(std::make_unique<State>()) {}
FolderWatch::~FolderWatch() = default;

void FolderWatch::Start(std::string_view folder) {
  State& s = *state_;
  const FileCalls& calls = ActiveFileCalls();
  if (calls.watch_folder == nullptr) return;
  s.folder.Reset(OpenRetrying(AT_FDCWD, std::string(folder).c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (s.folder.get() < 0 || calls.fstat(s.folder.get(), &st) != 0) return;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.watch.Reset(calls.watch_folder(ProcPath(s.folder.get()).c_str()));
}

void FolderWatch::Listed(const std::vector<FolderEntry>& entries) {
  State& s = *state_;
  if (s.watch.get() < 0) return;
  for (const FolderEntry& entry : entries) s.seen.insert(Folded(entry.name));
  s.listed = true;
}

int FolderWatch::HintFor(std::string_view name, std::string* hint) {
  State& s = *state_;
  if (s.watch.get() < 0 || !s.listed) return -1;
  // Made before the look, so that between them they miss no moment.
  const int run_watch =
      ActiveFileCalls().watch_folder(ProcPath(s.folder.get()).c_str());
  if (run_watch < 0) return -1;
  if (!s.Drain() || s.seen.count(Folded(name)) != 0) {
    CloseQuietly(run_watch);
    return -1;
  }
  *hint = std::to_string(s.device) + " " + std::to_string(s.inode) + " " +
          std::string(name);
  return run_watch;
}

void FolderWatch::Handed(int run_watch) { CloseQuietly(run_watch); }

bool HintRulesOutCaseTwins(uint64_t device, uint64_t inode,
                           std::string_view name) {
  static bool taken = false;
  const FileCalls& calls = ActiveFileCalls();
  const char* const text = ::getenv(kCaseHintVariable);
  if (text == nullptr || calls.watched_names == nullptr) return false;
  std::string_view rest = text;
  uint64_t hint_device = 0;
  uint64_t hint_inode = 0;
  if (!ParseNumber(&rest, &hint_device) || !ParseNumber(&rest, &hint_inode) ||
      hint_device != device || hint_inode != inode || rest != name || taken) {
    return false;
  }
  // A watch read once tells nothing of the time after.
  taken = true;
  // Only a watch is read: a descriptor of anything else is the caller's,
  // and left alone.
  std::string what;
  if (ReadLinkText(AT_FDCWD, ProcPath(kCaseHintDescriptor).c_str(), &what) !=
          0 ||
      what != "anon_inode:inotify") {
    return false;
  }
  std::string names;
  const int result = calls.watched_names(kCaseHintDescriptor, &names);
  CloseQuietly(kCaseHintDescriptor);
  // The exact name made since counts too: it comes and goes, and a search
  // tells which entry stands.
  return result == 0 && !AnyMatches(names, name);
}

}  // namespace files
