// SPDX-License-Identifier: MIT
// The running program's folder, from Linux's /proc/self/exe.
#include <unistd.h>

#include <string>

#include "process/child_process.h"

namespace process {

std::string OwnFolder() {
  // The link's length is not known before it is read: a buffer it fills
  // may have cut it, and is tried again twice as large.
  std::string path(256, '\0');
  for (;;) {
    const ssize_t size = readlink("/proc/self/exe", path.data(), path.size());
    if (size <= 0) return "";
    if (static_cast<size_t>(size) < path.size()) {
      path.resize(static_cast<size_t>(size));
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace process
