// SPDX-License-Identifier: MIT
// What the help says differently on each system: where the exit statuses
// are listed. Linux has the manual page; Windows has none, and its zip holds
// README.txt beside bac2stk.exe instead.
#ifndef BAC2STK_APP_HELP_TEXT_H_
#define BAC2STK_APP_HELP_TEXT_H_

namespace app {

// The end of the help's "Exit status" sentence, after "operation: ": the
// place that lists the statuses, and "lists them.".
extern const char kStatusListPlace[];

}  // namespace app

#endif  // BAC2STK_APP_HELP_TEXT_H_
