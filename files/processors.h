// SPDX-License-Identifier: MIT
// The one answer to how many processors the programs may use.
#ifndef BAC2STK_FILES_PROCESSORS_H_
#define BAC2STK_FILES_PROCESSORS_H_

namespace files {

// Returns how many processors this process may run on: those online, or
// fewer where it is bound to some or its CPU quota is less; at least 1.
int UsableProcessors();

}  // namespace files

#endif  // BAC2STK_FILES_PROCESSORS_H_
