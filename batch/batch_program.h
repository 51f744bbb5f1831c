// SPDX-License-Identifier: MIT
// bac2stk-all's main sequence: the arguments, the two folders, bac2stk
// found and tried, every ticker run, the list and the count.
#ifndef BAC2STK_BATCH_BATCH_PROGRAM_H_
#define BAC2STK_BATCH_BATCH_PROGRAM_H_

namespace batch {

// Runs bac2stk-all on main()'s arguments and returns its exit status: 0 all
// converted or up to date, 1 any failed, 2 wrong arguments or nothing could
// be started, 130 after a Ctrl-C, 128 + the signal after SIGTERM or SIGHUP.
int RunBatch(int argc, const char* const* argv);

}  // namespace batch

#endif  // BAC2STK_BATCH_BATCH_PROGRAM_H_
