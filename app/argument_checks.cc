#include "app/argument_checks.h"

#include "app/status_check.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/program_end.h"
#include "util/path_probe.h"

namespace app {
namespace {

constexpr char kBadBacPath[] = "INCORRECT PATH TO .BAC FILES";
constexpr char kBadStkPath[] = "INCORRECT PATH TO .STK FILES";
constexpr char kNoBacFile[] = "NAMED .BAC FILE NOT THERE";

}  // namespace

void CheckArguments() {
  const util::Text255 bac_folder = platform::Argument(1);
  const util::Text255 stk_folder = platform::Argument(2);
  const util::Text255 ticker = platform::Argument(3);
  if (bac_folder.Empty()) ReportUsage(kBadBacPath);
  if (!util::PathExists(bac_folder)) ReportUsage(kBadBacPath);
  if (stk_folder.Empty()) ReportUsage(kBadStkPath);
  if (!util::PathExists(stk_folder)) ReportUsage(kBadStkPath);
  if (!util::PathExists(
          util::Join(bac_folder, kFolderSeparator, ticker, ".BAC"))) {
    ReportUsage(kNoBacFile);
  }
}

void ReportUsage(util::Text255 message) {
  platform::ClearScreen();
  CheckStatus(
      platform::WriteLine(util::Join("Incorrect Parameter - ", message).View()),
      Check::kUsageLine1);
  CheckStatus(platform::WriteLine(kCommandRows[0]), Check::kUsageLine2);
  CheckStatus(platform::WriteLine(kCommandRows[1]), Check::kUsageLine3);
  CheckStatus(platform::WriteLine(kCommandRows[2]), Check::kUsageLine4);
  CheckStatus(platform::WriteLine(""), Check::kUsageLine5);
  const util::Text255 used =
      util::Join("You used.. BAC2STK ", util::Text255(platform::Argument(1)),
                 ' ', util::Text255(platform::Argument(2)), ' ',
                 util::Text255(platform::Argument(3)));
  CheckStatus(platform::WriteLine(used.View()), Check::kUsageLine6);
  platform::EndProgram(kUsageStatus);
}

}  // namespace app
