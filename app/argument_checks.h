// The checks of the three arguments before any file is touched, and the
// usage report that ends the program when one fails.
#ifndef BAC2STK_APP_ARGUMENT_CHECKS_H_
#define BAC2STK_APP_ARGUMENT_CHECKS_H_

#include "util/short_text.h"

namespace app {

// The separator the program puts between a folder and a ticker.
inline constexpr char kFolderSeparator = '/';

// Exit status of a usage report, so that a script can tell a wrong call from
// a conversion.
inline constexpr int kUsageStatus = 1;

// Returns only when all five checks pass.
void CheckArguments();

[[noreturn]] void ReportUsage(util::Text255 message);

}  // namespace app

#endif  // BAC2STK_APP_ARGUMENT_CHECKS_H_
