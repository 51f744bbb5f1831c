// SPDX-License-Identifier: MIT
// Windows matches names ignoring case itself: no run lists a folder for
// it, and no hint is given.
#include "files/case_hint.h"

namespace files {

struct FolderWatch::State {};

FolderWatch::FolderWatch() = default;
FolderWatch::~FolderWatch() = default;
void FolderWatch::Start(std::string_view) {}
void FolderWatch::Listed(const std::vector<FolderEntry>&) {}
int FolderWatch::HintFor(std::string_view, std::string*) { return -1; }
void FolderWatch::Handed(int) {}

bool HintRulesOutCaseTwins(uint64_t, uint64_t, std::string_view) {
  return false;
}

}  // namespace files
