// SPDX-License-Identifier: MIT
// The file names the program builds from a folder, a ticker and an
// extension.
#ifndef BAC2STK_APP_TICKER_PATH_H_
#define BAC2STK_APP_TICKER_PATH_H_

#include <string>
#include <string_view>

namespace app {

// Returns `folder`, the system's separator, `ticker` and `extension` joined
// whole as files::FileOfFolder spells them: a name is never cut, so a name too
// long for the system fails where it is used rather than naming another
// file.
std::string JoinPath(std::string_view folder, std::string_view ticker,
                     std::string_view extension);

// Returns whether `ticker` names a file of the folder it is joined to: no
// separator of either kind, and not "." or "..".
bool IsFileName(std::string_view ticker);

}  // namespace app

#endif  // BAC2STK_APP_TICKER_PATH_H_
