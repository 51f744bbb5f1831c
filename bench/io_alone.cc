// SPDX-License-Identifier: MIT
// The file work of a conversion without the conversion: reads IN_DIR/NAME in
// blocks as bac2stk does, writes RATIO of each block (1 copies it) to a new
// unnamed file in OUT_DIR, synced as it goes by the writer's own background
// sync; then syncs it, links it in under a hidden name, renames it over
// OUT_DIR/NAME and syncs the folder: the durable replacement that bac2stk's
// writer makes.
//
//   io_alone RATIO IN_DIR OUT_DIR NAME
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "files/background_sync_posix.h"

namespace {

int Fail(const char* what) {
  perror(what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: io_alone RATIO IN_DIR OUT_DIR NAME\n");
    return 2;
  }
  const double ratio = atof(argv[1]);
  const std::string in_path = std::string(argv[2]) + "/" + argv[4];
  const std::string out_dir = argv[3];
  const std::string target = out_dir + "/" + argv[4];
  const std::string hidden = out_dir + "/.io-alone-" + std::to_string(getpid());

  const int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(in_path.c_str());
  int out = open(out_dir.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644);
  const bool unnamed = out >= 0;
  if (!unnamed) {
    out = open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }
  if (out < 0) return Fail(out_dir.c_str());

  static char buffer[128 * 1024];
  // The writer's own syncing as it goes.
  files::BackgroundSync sync(out);
  for (ssize_t n; (n = read(in, buffer, sizeof buffer)) != 0;) {
    if (n < 0) return Fail("read");
    const auto size = static_cast<size_t>(static_cast<double>(n) * ratio);
    for (size_t done = 0; done < size;) {
      const ssize_t w = write(out, buffer + done, size - done);
      if (w <= 0) return Fail("write");
      done += static_cast<size_t>(w);
    }
    if (!sync.NoteWritten(size).ok()) return Fail("background sync");
  }
  if (!sync.Stop().ok()) return Fail("background sync");
  if (fsync(out) != 0) return Fail("fsync");
  if (unnamed) {
    const std::string self = "/proc/self/fd/" + std::to_string(out);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(),
               AT_SYMLINK_FOLLOW) != 0) {
      return Fail("linkat");
    }
  }
  if (close(out) != 0 || close(in) != 0) return Fail("close");
  if (rename(hidden.c_str(), target.c_str()) != 0) return Fail("rename");
  const int folder = open(out_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || fsync(folder) != 0) return Fail("folder sync");
  close(folder);
  return 0;
}
