// SPDX-License-Identifier: MIT
// The checks of the three arguments before any file is touched, and the
// usage report that ends the program when one fails.
#ifndef BAC2STK_APP_ARGUMENT_CHECKS_H_
#define BAC2STK_APP_ARGUMENT_CHECKS_H_

#include <string_view>

#include "util/short_text.h"

namespace app {

// Rows 2 to 4 of the usage report, the part that holds for any call.
inline constexpr std::string_view kCommandRows[] = {
    "Correct command would be",
    "BAC2STK (path to .BAC files) (path to .STK files) (ticker)",
    "EXAMPLE... BAC2STK C:\\HIST\\BACKUP C:\\$STKDATA IBM"};

// The three arguments, whole, as the command line gave them; a missing one
// is empty.
struct Arguments {
  std::string_view bac_folder;
  std::string_view stk_folder;
  std::string_view ticker;
};

// Returns the three arguments of the command line.
Arguments ReadArguments();

// Returns only when all five checks pass.
void CheckArguments(const Arguments& arguments);

// Writes the usage report for `message` and ends the program with status 1.
[[noreturn]] void ReportUsage(util::Text255 message,
                              const Arguments& arguments);

}  // namespace app

#endif  // BAC2STK_APP_ARGUMENT_CHECKS_H_
