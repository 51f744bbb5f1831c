// SPDX-License-Identifier: MIT
// The batch loop's runner for real: each ticker a bac2stk of its own,
// handed the case hint of the .STK folder's watch, and Ctrl-C and the end
// requests as the process receives them.
#ifndef BAC2STK_BATCH_CHILD_RUNNER_H_
#define BAC2STK_BATCH_CHILD_RUNNER_H_

#include <string>

#include "batch/batch_loop.h"
#include "files/case_hint.h"
#include "process/child_process.h"

namespace batch {

class ChildRunner final : public Runner {
 public:
  // Catches Ctrl-C from here on.
  // REQUIRES: `stk_watch` outlives it.
  ChildRunner(std::string bac2stk, std::string bac_folder,
              std::string stk_folder, files::FolderWatch* stk_watch);

  process::Status Start(const std::string& ticker, size_t tag) override;
  size_t Running() const override;
  bool WaitOne(size_t* tag, process::ChildEnd* end) override;
  void EndAll() override;
  bool TakeBreak() override;
  process::EndRequest TakeEndRequest() override;

 private:
  std::string bac2stk_;
  std::string bac_folder_;
  std::string stk_folder_;
  files::FolderWatch* stk_watch_;
  process::Children children_;
};

}  // namespace batch

#endif  // BAC2STK_BATCH_CHILD_RUNNER_H_
