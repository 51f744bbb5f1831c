// SPDX-License-Identifier: MIT
#include "app/ticker_path.h"

namespace app {

std::string JoinPath(std::string_view folder, std::string_view ticker,
                     std::string_view extension) {
  std::string path;
  path.reserve(folder.size() + 1 + ticker.size() + extension.size());
  path.append(folder);
  path.push_back(kFolderSeparator);
  path.append(ticker);
  path.append(extension);
  return path;
}

bool IsFileName(std::string_view ticker) {
  return ticker.find_first_of("/\\") == std::string_view::npos &&
         ticker != "." && ticker != "..";
}

}  // namespace app
