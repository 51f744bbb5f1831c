#include "app/argument_checks.h"

#include "app/status_check.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "util/path_join.h"
#include "util/path_probe.h"

namespace app {
namespace {

constexpr char kBadBacPath[] = "INCORRECT PATH TO .BAC FILES";
constexpr char kBadStkPath[] = "INCORRECT PATH TO .STK FILES";
constexpr char kNoBacFile[] = "NAMED .BAC FILE NOT THERE";

}  // namespace

Arguments ReadArguments() {
  return {platform::Argument(1), platform::Argument(2), platform::Argument(3)};
}

void CheckArguments(const Arguments& arguments) {
  if (arguments.bac_folder.empty()) ReportUsage(kBadBacPath, arguments);
  if (!util::PathExists(arguments.bac_folder)) {
    ReportUsage(kBadBacPath, arguments);
  }
  if (arguments.stk_folder.empty()) ReportUsage(kBadStkPath, arguments);
  if (!util::PathExists(arguments.stk_folder)) {
    ReportUsage(kBadStkPath, arguments);
  }
  // A ticker that reaches into another folder names no file of BACDIR.
  if (!util::IsFileName(arguments.ticker) ||
      !util::PathExists(
          util::JoinPath(arguments.bac_folder, arguments.ticker, ".BAC"))) {
    ReportUsage(kNoBacFile, arguments);
  }
}

void ReportUsage(util::Text255 message, const Arguments& arguments) {
  platform::ClearScreen();
  CheckStatus(
      platform::WriteLine(util::Join("Incorrect Parameter - ", message).View()),
      Check::kUsageLine1);
  CheckStatus(platform::WriteLine(kCommandRows[0]), Check::kUsageLine2);
  CheckStatus(platform::WriteLine(kCommandRows[1]), Check::kUsageLine3);
  CheckStatus(platform::WriteLine(kCommandRows[2]), Check::kUsageLine4);
  CheckStatus(platform::WriteLine(""), Check::kUsageLine5);
  // The screen shows at most 255 characters of each argument.
  const util::Text255 used =
      util::Join("You used.. BAC2STK ", util::Text255(arguments.bac_folder),
                 ' ', util::Text255(arguments.stk_folder), ' ',
                 util::Text255(arguments.ticker));
  CheckStatus(platform::WriteLine(used.View()), Check::kUsageLine6);
  platform::EndProgram(kUsageStatus);
}

}  // namespace app
