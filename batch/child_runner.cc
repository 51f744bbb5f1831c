// SPDX-License-Identifier: MIT
#include "batch/child_runner.h"

#include <utility>

#include "process/signals.h"

namespace batch {
namespace {

// How long a wait for the children lasts at most: the longest a Ctrl-C
// waits to be seen, and how often the time left is shown again.
constexpr int kWaitMilliseconds = 200;

}  // namespace

ChildRunner::ChildRunner(std::string bac2stk, std::string bac_folder,
                         std::string stk_folder, files::FolderWatch* stk_watch)
    : bac2stk_(std::move(bac2stk)),
      bac_folder_(std::move(bac_folder)),
      stk_folder_(std::move(stk_folder)),
      stk_watch_(stk_watch) {
  process::CatchBreak();
}

process::Status ChildRunner::Start(const std::string& ticker, size_t tag) {
  std::string hint;
  const int run_watch = stk_watch_->HintFor(ticker + ".STK", &hint);
  process::SetEnvironment(files::kCaseHintVariable, hint);
  const process::Status started =
      children_.Start(bac2stk_, {bac_folder_, stk_folder_, ticker}, tag,
                      run_watch, files::kCaseHintDescriptor);
  stk_watch_->Handed(run_watch);
  return started;
}

size_t ChildRunner::Running() const { return children_.Running(); }

bool ChildRunner::WaitOne(size_t* tag, process::ChildEnd* end) {
  return children_.WaitForEnd(kWaitMilliseconds, tag, end);
}

void ChildRunner::EndAll() { children_.EndAll(); }

bool ChildRunner::TakeBreak() { return process::TakePendingBreak(); }

process::EndRequest ChildRunner::TakeEndRequest() {
  return process::TakeEndRequest();
}

}  // namespace batch
