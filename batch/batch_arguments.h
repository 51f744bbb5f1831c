// SPDX-License-Identifier: MIT
// bac2stk-all's command line: [-j N] [-u] [-q] [--from FILE] [--] BACDIR
// STKDIR, or --list [-q] [--] BACDIR, or --help or --version.
#ifndef BAC2STK_BATCH_BATCH_ARGUMENTS_H_
#define BAC2STK_BATCH_BATCH_ARGUMENTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace batch {

struct BatchArguments {
  // kList: print the tickers a run of BACDIR would take, for --from.
  enum class Kind { kRun, kList, kHelp, kVersion, kWrong };
  Kind kind = Kind::kWrong;
  // What is wrong, for kWrong.
  std::string error;
  // Conversions at once; 0 for as many as there are processors.
  int jobs = 0;
  bool update = false;
  bool quiet = false;
  std::string bac_folder;
  std::string stk_folder;  // empty for kList
  // --from: the file that names the tickers to run ("-" for standard
  // input); empty for every ticker of BACDIR.
  std::string from;
};

inline constexpr int kMostJobs = 9999;

// Parses the arguments after the program's name. Options come before the
// folders, as single letters that may be grouped (-uq, -j4, -j 4), and "--"
// ends them, so that a folder may start with "-". The long ones are --list,
// --from FILE (or --from=FILE), --help and --version.
BatchArguments ParseArguments(const std::vector<std::string_view>& arguments);

}  // namespace batch

#endif  // BAC2STK_BATCH_BATCH_ARGUMENTS_H_
