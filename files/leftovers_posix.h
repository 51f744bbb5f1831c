// SPDX-License-Identifier: MIT
// P16: the leftover cleaner, all of it: which hidden names of a .STK may be
// the files of dead runs, and how each is judged before it goes. A run
// looks for them before it puts its own file in place, and removes them
// under the place lock.
#ifndef BAC2STK_FILES_LEFTOVERS_POSIX_H_
#define BAC2STK_FILES_LEFTOVERS_POSIX_H_

#include <string>
#include <vector>

#include "files/replace_rules_posix.h"

namespace files {

// Returns the hidden names of the target's .STK that this run judges, other
// than its own hidden name `own`. A run whose file was unnamed (`list`
// false) looks at the probed names; it lists the folder where one of them
// may be a leftover, a sign of runs that met or died, and otherwise one time
// in FileCalls::list_leftovers_one_in, so that a leftover under any name
// goes within a few later runs. Another user's entries at the probed names
// hint at nothing. A run whose file was named from the start lists the
// folder. A listing opens at most a fair draw of a few of them.
std::vector<std::string> FindLeftovers(const Target& target, bool list,
                                       const char* own);

// Removes each of `names`, other than `own`, whose run is dead.
void RemoveDeadLeftovers(const Target& target,
                         const std::vector<std::string>& names,
                         const char* own);

// Removes the hidden name `name` of the target's folder if its run is dead,
// waiting `wait_ns` at most for a friend's run that still holds it. Only a
// regular file of the runner's or of the folder owner's, looked at without
// following it, is opened (without waiting), and it goes only if it can be
// locked alone and is still the file looked at.
void RemoveIfDead(const Target& target, const std::string& name,
                  long long wait_ns = 0);

}  // namespace files

#endif  // BAC2STK_FILES_LEFTOVERS_POSIX_H_
