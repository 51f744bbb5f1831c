// SPDX-License-Identifier: MIT
#include "process/process_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "process/descriptor_calls_posix.h"

namespace process {

// Standard input, output and error that the program was started without
// are opened on /dev/null, so that no file it opens takes their place: the
// report or the screen's text would go into it.
void SetUpProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one; without /dev/null (a bare
    // chroot) a descriptor that reads and writes nothing holds the place.
    int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) opened = open("/", PlaceHolderFlags());
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void RestoreProcess() {}

}  // namespace process
