// SPDX-License-Identifier: MIT
#include "app/ticker_path.h"

#include "files/file_names.h"

namespace app {

// Appends the extension to the ticker before FileOfFolder() adds the folder, and tests tickers for
// parts that would lead elsewhere.
std::string JoinPath(std::string_view folder, std::string_view ticker,
                     std::string_view extension) {
  return files::FileOfFolder(folder, std::string(ticker).append(extension));
}

// An empty ticker passes.
bool IsFileName(std::string_view ticker) {
  return ticker.find_first_of("/\\") == std::string_view::npos &&
         ticker != "." && ticker != "..";
}

}  // namespace app
