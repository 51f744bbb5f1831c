// SPDX-License-Identifier: MIT
#include "app/argument_checks.h"

#include "app/status_check.h"
#include "app/ticker_path.h"
#include "files/path_probe.h"
#include "process/command_line.h"
#include "process/exit_status.h"
#include "process/program_end.h"
#include "terminal/console.h"

namespace app {
namespace {

// Reads the two folders and the ticker from the command line and ends the program with a usage
// report at the first one that fails its check. CheckArguments() takes what ReadArguments()
// returned and tests the .BAC folder, then the .STK folder, then the ticker's .BAC file.
// ReportUsage() does not return, so each later check can rely on the earlier ones having passed.
constexpr char kBadBacPath[] = "INCORRECT PATH TO .BAC FILES";
constexpr char kBadStkPath[] = "INCORRECT PATH TO .STK FILES";
constexpr char kNoBacFile[] = "NAMED .BAC FILE NOT THERE";

}  // namespace

Arguments ReadArguments() {
  return {process::Argument(1), process::Argument(2), process::Argument(3)};
}

void CheckArguments(const Arguments& arguments) {
  // A missing argument arrives as an empty view and stops here, before its path is probed, with
  // the same message as a folder that does not exist.
  if (arguments.bac_folder.empty()) ReportUsage(kBadBacPath, arguments);
  if (!files::PathExists(arguments.bac_folder)) {
    ReportUsage(kBadBacPath, arguments);
  }
  if (arguments.stk_folder.empty()) ReportUsage(kBadStkPath, arguments);
  if (!files::PathExists(arguments.stk_folder)) {
    ReportUsage(kBadStkPath, arguments);
  }
  // A ticker that reaches into another folder names no file of BACDIR.
  if (!IsFileName(arguments.ticker) ||
      !files::PathExists(
          JoinPath(arguments.bac_folder, arguments.ticker, ".BAC"))) {
    // A ticker that is not a plain file name gets here without a probe, since || skips
    // PathExists() for it.
    ReportUsage(kNoBacFile, arguments);
  }
}

void ReportUsage(util::Text255 message, const Arguments& arguments) {
  terminal::ClearScreen();
  CheckStatus(terminal::WriteConsoleLine(
                  util::Join("Incorrect Parameter - ", message).View()),
              Check::kUsageLine1);
  // Each row passes its own Check value, so a failed write is tied to its row.
  CheckStatus(terminal::WriteConsoleLine(kCommandRows[0]), Check::kUsageLine2);
  CheckStatus(terminal::WriteConsoleLine(kCommandRows[1]), Check::kUsageLine3);
  CheckStatus(terminal::WriteConsoleLine(kCommandRows[2]), Check::kUsageLine4);
  CheckStatus(terminal::WriteConsoleLine(""), Check::kUsageLine5);
  // The screen shows at most 255 characters of each argument, decoded from
  // the locale's charset.
  const util::Text255 used =
      util::Join("You used.. BAC2STK ",
                 util::Text255(terminal::ScreenText(arguments.bac_folder)), ' ',
                 util::Text255(terminal::ScreenText(arguments.stk_folder)), ' ',
                 util::Text255(terminal::ScreenText(arguments.ticker)));
  CheckStatus(terminal::WriteConsoleLine(used.View()), Check::kUsageLine6);
  process::EndProgram(process::kExitUsage);
}

}  // namespace app
