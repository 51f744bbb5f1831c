// SPDX-License-Identifier: MIT
#include "batch/batch_arguments.h"

#include <utility>

namespace batch {
namespace {

// Turns the command line into one BatchArguments in two stages. The loop in ParseArguments reads
// options into the result and gathers operands apart; WithFolders then checks the combination and
// the number of folders, which can't be judged until every option is known, and only there is the
// kind set to a run or a list. The first error found ends the parse, and its text is all that is
// returned.
constexpr char kFromWants[] = "--from wants a file ('-' for standard input)";

// Starts from a fresh value, whose kind is kWrong by default, so nothing parsed before the error
// reaches the caller.
BatchArguments ArgumentError(std::string error) {
  BatchArguments rejected;
  rejected.error = std::move(error);
  return rejected;
}

// 1 to kMostJobs, digits only.
bool ParseJobs(std::string_view text, int* jobs) {
  // Four digits at most keep the sum below from overflowing; leading zeros count, so "0004" gives
  // 4 but "00004" is refused.
  if (text.empty() || text.size() > 4) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMostJobs) return false;
  *jobs = value;
  return true;
}

// The folders named, once the options are read: BACDIR alone for the
// list, BACDIR and STKDIR for a run.
BatchArguments WithFolders(BatchArguments parsed,
                           const std::vector<std::string_view>& folders,
                           bool list, bool jobs_given) {
  if (list) {
    // The list is of BACDIR alone: what is up to date, and how many run at
    // once, each run of the list decides for itself.
    if (!parsed.from.empty())
      return ArgumentError("--list and --from do not go together");
    // -q is let through, as the list accepts it.
    if (jobs_given || parsed.update)
      return ArgumentError("--list takes no -j or -u");
    if (folders.size() != 1) {
      return ArgumentError(folders.empty() ? "--list wants BACDIR"
                                           : "--list wants BACDIR alone");
    }
    if (folders[0].empty()) return ArgumentError("a folder's name is empty");
    parsed.kind = BatchArguments::Kind::kList;
    parsed.bac_folder = folders[0];
    return parsed;
  }
  if (folders.size() != 2) {
    return ArgumentError(folders.size() < 2
                             ? "BACDIR and STKDIR are wanted"
                             : "only BACDIR and STKDIR are wanted");
  }
  if (folders[0].empty() || folders[1].empty()) {
    return ArgumentError("a folder's name is empty");
  }
  parsed.kind = BatchArguments::Kind::kRun;
  parsed.bac_folder = folders[0];
  parsed.stk_folder = folders[1];
  return parsed;
}

}  // namespace

BatchArguments ParseArguments(const std::vector<std::string_view>& arguments) {
  BatchArguments parsed;
  std::vector<std::string_view> folders;
  bool options = true;
  bool list = false;
  bool jobs_given = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" or an empty argument is an operand too; the size test also keeps argument[0] from
    // being read where there is none.
    if (!options || argument.size() < 2 || argument[0] != '-') {
      folders.push_back(argument);
      // The first operand ends the options, as POSIX has it.
      options = false;
      continue;
    }
    if (argument == "--") {
      options = false;
      continue;
    }
    if (argument == "--help") {
      parsed.kind = BatchArguments::Kind::kHelp;
      // Returns at once: later arguments go unchecked, though an error before this one has already
      // won.
      return parsed;
    }
    if (argument == "--version") {
      parsed.kind = BatchArguments::Kind::kVersion;
      return parsed;
    }
    if (argument == "--list") {
      list = true;
      continue;
    }
    if (argument == "--from" || argument.starts_with("--from=")) {
      std::string_view file;
      if (argument == "--from") {
        if (i + 1 == arguments.size()) return ArgumentError(kFromWants);
        // The next argument is the file whatever it looks like, even "--list".
        file = arguments[++i];
      } else {
        file = argument.substr(7);
      }
      // An empty name is refused, so an empty `from` can stand for "not given" in the tests after
      // this.
      if (file.empty()) return ArgumentError(kFromWants);
      if (!parsed.from.empty()) return ArgumentError("--from is given twice");
      parsed.from = file;
      continue;
    }
    if (argument.starts_with("--")) {
      return ArgumentError("unknown option '" + std::string(argument) + "'");
    }
    for (size_t k = 1; k < argument.size(); ++k) {
      const char letter = argument[k];
      if (letter == 'u') {
        parsed.update = true;
      } else if (letter == 'q') {
        parsed.quiet = true;
      } else if (letter == 'h') {
        parsed.kind = BatchArguments::Kind::kHelp;
        return parsed;
      } else if (letter == 'j') {
        // The rest of the group is the number: "-uj4" sets update, then takes "4", while "-j4u"
        // fails on "4u". With nothing left, the next argument is used up instead.
        std::string_view value = argument.substr(k + 1);
        if (value.empty()) {
          if (i + 1 == arguments.size())
            return ArgumentError("-j wants a number");
          value = arguments[++i];
        }
        if (!ParseJobs(value, &parsed.jobs)) {
          return ArgumentError("-j wants a number from 1 to 9999, not '" +
                               std::string(value) + "'");
        }
        jobs_given = true;
        break;
      } else {
        return ArgumentError(std::string("unknown option '-") + letter + "'");
      }
    }
  }
  return WithFolders(std::move(parsed), folders, list, jobs_given);
}

}  // namespace batch
