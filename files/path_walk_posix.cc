// SPDX-License-Identifier: MIT
#include "files/path_walk_posix.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "files/folder_search_posix.h"
#include "files/shared_folder_posix.h"
#include "process/error_table.h"

namespace files {
namespace {

using process::ErrorNumber;
using process::Status;

// One Walker keeps one count for links met in folders and links met as the last part. The 40th
// link is still followed and the 41st fails with ELOOP, which is also what ends a cycle of links.
constexpr int kMaxLinks = 40;

}  // namespace

Status Walker::Fail(int error) const {
  return process::StatusFor(error, side_ == Side::kStk
                                       ? process::IoSide::kWrite
                                       : process::IoSide::kRead);
}

Status Walker::CountLink() {
  return ++links_ > kMaxLinks ? Fail(ELOOP) : process::kOk;  // P3
}

// Fills `*folder` only once the new descriptor is open and known to be a folder, so `at` may be
// the descriptor `*folder` itself holds, as it is for a link of /proc. No O_NOFOLLOW is added
// here: a link given as `name` is followed by the kernel.
Status Walker::OpenFolder(int at, const char* name, int flags, Folder* folder) {
  // Opened only to look up names in it: without O_PATH, for reading.
  const int path_flag = ActiveFileCalls().path_flag;
  const int fd = OpenRetrying(
      at, name, (path_flag != 0 ? path_flag : O_RDONLY) | O_CLOEXEC | flags);
  if (fd < 0) {
    return errno == ENOENT ? Status(ErrorNumber::kPathNotFound, ENOENT)
                           : Fail(errno);
  }
  Descriptor opened;
  opened.Reset(fd);
  struct stat st;
  if (ActiveFileCalls().fstat(fd, &st) != 0) return Fail(errno);
  if (!S_ISDIR(st.st_mode)) return {ErrorNumber::kPathNotFound, ENOTDIR};
  folder->fd = std::move(opened);
  folder->info = InfoOf(st);
  return process::kOk;
}

// An empty `name` reads the link that `at` itself is open on.
Status Walker::ReadLink(int at, const char* name, std::string* text) const {
  return ReadLinkText(at, name, text) == 0 ? process::kOk : Fail(errno);
}

// A missing call or any answer but 1 counts as not on /proc, and the link is then followed by its
// text.
bool Walker::OnProc(const Folder& folder) const {
  const FileCalls& calls = ActiveFileCalls();
  return calls.on_proc != nullptr && calls.on_proc(folder.fd.get()) == 1;
}

// Opens the part `part->name` of the folder `at` without following it, the
// name matched ignoring case where it was typed and is missing (P8), and
// looks at it. With O_PATH any entry is opened; without it only a folder
// is, and a link or file is looked at by its name (`*entry` stays closed).
Status Walker::OpenPart(int at, Part* part, Descriptor* entry,
                        struct stat* st) {
  FileCalls& calls = ActiveFileCalls();
  const int path_flag = calls.path_flag;
  // 0, or -1 with errno.
  const auto look = [&] {
    // Without O_PATH an open would be a real one: it could block on a FIFO, and with O_NOFOLLOW it
    // fails on a link.
    if (path_flag == 0) {
      return calls.fstatat(at, part->name.c_str(), st, AT_SYMLINK_NOFOLLOW);
    }
    entry->Reset(OpenRetrying(at, part->name.c_str(),
                              path_flag | O_NOFOLLOW | O_CLOEXEC));
    return entry->get() < 0 ? -1 : 0;
  };
  int result = look();
  // The exact name is tried first, so where both "Foo" and "foo" stand, a typed "foo" gets "foo".
  if (result != 0 && errno == ENOENT && part->typed && part->name != "..") {
    std::string match;  // P8
    if (Status s = FindIgnoringCase(at, ".", part->name, &match); !s.ok()) {
      return s;
    }
    if (match.empty()) return {ErrorNumber::kPathNotFound, ENOENT};
    // Handed back through `part`, since the caller may still open or read a link by this name.
    part->name = match;
    result = look();
  }
  // If a link has taken the folder's place since the look, these flags make the open fail rather
  // than follow it.
  if (result == 0 && path_flag == 0 && S_ISDIR(st->st_mode)) {
    entry->Reset(OpenRetrying(at, part->name.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (entry->get() < 0) result = -1;
  }
  if (result != 0) {
    return errno == ENOENT ? Status(ErrorNumber::kPathNotFound, ENOENT)
                           : Fail(errno);
  }
  // With O_PATH this is the first filling of `*st`; without it, it replaces what the name showed,
  // so that `*st` describes the very folder now open.
  if (entry->get() >= 0 && calls.fstat(entry->get(), st) != 0) {
    return Fail(errno);
  }
  return process::kOk;
}

// Empty parts are dropped: "a//b/" pushes "b", then "a", and "/" pushes nothing. A leading slash
// leaves no trace, so the caller must start from the root itself.
void Walker::PushParts(std::string_view path, bool typed,
                       std::vector<Part>* parts) {
  // Last part first: the walk takes them from the back.
  size_t end = path.size();
  while (end > 0) {
    const size_t slash = path.rfind('/', end - 1);
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    if (end > start) {
      parts->push_back({std::string(path.substr(start, end - start)), typed});
    }
    if (slash == std::string_view::npos) break;
    end = slash;
  }
}

// For a relative path `*folder` must already be open; an empty path leaves it as it is. After a
// failure it may stand partway along the path.
Status Walker::WalkFolders(std::string_view path, bool typed, Folder* folder) {
  std::vector<Part> parts;
  PushParts(path, typed, &parts);
  if (!path.empty() && path[0] == '/') {
    if (Status s = OpenFolder(AT_FDCWD, "/", O_DIRECTORY, folder); !s.ok()) {
      return s;
    }
  }
  while (!parts.empty()) {
    Part part = std::move(parts.back());
    parts.pop_back();
    // ".." is not cut from the text but opened like a name, from the folder really reached: where
    // a links to /x/y, "a/.." is /x.
    if (part.name == ".") continue;
    const int at = folder->fd.get();
    Descriptor entry;
    struct stat st;
    if (Status s = OpenPart(at, &part, &entry, &st); !s.ok()) return s;
    const EntryInfo info = InfoOf(st);
    if (S_ISDIR(st.st_mode)) {
      folder->fd = std::move(entry);
      folder->info = info;
      continue;
    }
    // A file on the way: no folder of that name.
    if (!S_ISLNK(st.st_mode)) return {ErrorNumber::kPathNotFound, ENOTDIR};
    if (IsForeign(info, folder->info)) {
      return ErrorNumber::kAccessDenied;  // P5
    }
    if (Status s = CountLink(); !s.ok()) return s;
    if (OnProc(*folder)) {
      // P14: where the kernel's link leads, whatever its text says.
      if (Status s = OpenFolder(at, part.name.c_str(), O_DIRECTORY, folder);
          !s.ok()) {
        return s;
      }
      continue;
    }
    std::string text;
    // Through its own descriptor where it has one: the link looked at.
    if (Status s = entry.get() >= 0 ? ReadLink(entry.get(), "", &text)
                                    : ReadLink(at, part.name.c_str(), &text);
        !s.ok()) {
      return s;
    }
    // An empty text would push no part, and the walk would go on as if the link were ".".
    if (text.empty()) return {ErrorNumber::kPathNotFound, ENOENT};
    // A relative text goes on from the folder that holds the link, which `*folder` still is.
    if (text[0] == '/') {
      if (Status s = OpenFolder(AT_FDCWD, "/", O_DIRECTORY, folder); !s.ok()) {
        return s;
      }
    }
    // The link's parts land on top of those still waiting: in "a/b/c" with b linking to "x/y", the
    // walk takes x, y, then c. They are not typed, so they must match exactly.
    PushParts(text, false, &parts);
  }
  return process::kOk;
}

// A missing last part is a success with `exists` false; a missing folder before it is a failure.
Status Walker::FindEntry(std::string_view path, bool typed, Found* found) {
  const size_t slash = path.find_last_of('/');
  // The slash stays with the folders: "/f" gives "/" and "f", where a bare "" would read as a
  // relative path.
  const std::string_view folders =
      slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
  std::string leaf(slash == std::string_view::npos ? path
                                                   : path.substr(slash + 1));
  if (folders.empty() || folders[0] != '/') {
    if (Status s = OpenFolder(AT_FDCWD, ".", O_DIRECTORY, &found->folder);
        !s.ok()) {
      return s;
    }
  }
  if (Status s = WalkFolders(folders, typed, &found->folder); !s.ok()) {
    return s;
  }
  for (;;) {
    const int at = found->folder.fd.get();
    // Checked again for each link followed, so a link whose text ends in a slash, such as "d/", is
    // refused as well.
    if (leaf.empty() || leaf == "." || leaf == "..") {
      return ErrorNumber::kAccessDenied;  // P6
    }
    struct stat st;
    if (ActiveFileCalls().fstatat(at, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
        0) {
      if (errno != ENOENT) return Fail(errno);
      std::string match;
      if (typed) {
        // P8.
        if (Status s = FindIgnoringCase(at, ".", leaf, &match); !s.ok()) {
          return s;
        }
      }
      if (!match.empty()) leaf = match;
      // With no match the name keeps the spelling it was asked for. A match that vanishes before
      // this second look counts as missing too, not as a fault.
      if (match.empty() ||
          ActiveFileCalls().fstatat(at, leaf.c_str(), &st,
                                    AT_SYMLINK_NOFOLLOW) != 0) {
        if (!match.empty() && errno != ENOENT) return Fail(errno);
        found->leaf = leaf;
        // `file` may still describe a link followed on the way here, so it means something only
        // while `exists` is true.
        found->exists = false;
        return process::kOk;
      }
    }
    found->leaf = leaf;
    found->file = InfoOf(st);
    found->exists = true;
    if (!S_ISLNK(st.st_mode)) return process::kOk;
    if (IsForeign(found->file, found->folder.info)) {
      return ErrorNumber::kAccessDenied;  // P5
    }
    if (Status s = CountLink(); !s.ok()) return s;
    if (OnProc(found->folder)) {
      // `leaf` and `file` stay those of the link itself, not of what it leads to.
      found->proc_link = true;  // P14
      return process::kOk;
    }
    std::string text;
    if (Status s = ReadLink(at, leaf.c_str(), &text); !s.ok()) return s;
    const size_t cut = text.find_last_of('/');
    // A text without a slash names a neighbour of the link, so the folder stays.
    if (cut != std::string::npos) {
      // P2: a folder of the link that is missing gives 3.
      if (Status s = WalkFolders(std::string_view(text).substr(0, cut + 1),
                                 false, &found->folder);
          !s.ok()) {
        return s;
      }
      leaf = text.substr(cut + 1);
    } else {
      leaf = text;
    }
    // From here on the name comes from a link's text, so a missing one is not looked for ignoring
    // case.
    typed = false;
  }
}

}  // namespace files
