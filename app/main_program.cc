// SPDX-License-Identifier: MIT
#include "app/main_program.h"

#include <string>
#include <string_view>

#include "app/convert_history.h"
#include "app/help_text.h"
#include "app/status_check.h"
#include "files/file_names.h"
#include "process/command_line.h"
#include "process/exit_status.h"
#include "process/program_end.h"
#include "process/standard_output.h"
#include "terminal/console.h"

namespace app {
namespace {

// WriteCentered() works out its column from this width alone and never asks the console for its
// own.
constexpr int kCentringWidth = 80;
constexpr uint8_t kBlack = 0;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kWhite = 15;

constexpr char kTopFrame[] =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr char kMiddleFrame[] = "\xB3                                  \xB3";
constexpr char kBottomFrame[] =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
constexpr char kBanner[] = "BAC2STK................Working";
// sizeof counts the closing NUL, hence the - 1. Equal frame widths keep the three rows aligned:
// each starts at column (80 - 36) / 2 = 22, and the 30-character banner at 25, inside the frame.
static_assert(sizeof kTopFrame - 1 == 36 && sizeof kMiddleFrame - 1 == 36 &&
              sizeof kBottomFrame - 1 == 36 && sizeof kBanner - 1 == 30);

// Written with the system's separator between folder and file, and this
// system's place of the statuses between the two parts.
constexpr char kHelp[] =
    "Usage: bac2stk BACDIR STKDIR TICKER\n"
    "  or:  bac2stk OPTION\n"
    "Convert the quote history BACDIR/TICKER.BAC into STKDIR/TICKER.STK.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and the licence and exit\n"
    "\n"
    "An option is taken as one only when it is the only argument.\n"
    "\n"
    "Exit status: 0 when the .STK file was written, 1 for wrong arguments,\n"
    "otherwise the error number of the failed file operation: ";
constexpr char kHelpEnd[] =
    "\n"
    "\n"
    "Report bugs to: <" BAC2STK_CONTACT ">\n";

constexpr char kVersion[] =
    "bac2stk " BAC2STK_VERSION
    "\n"
    "Copyright (C) " BAC2STK_COPYRIGHT
    "\n"
    "License MIT: <https://opensource.org/licenses/MIT>\n";

// A call with a single argument can never convert (the second folder is
// missing), so that argument is free to be an option; in any other call
// "--help" is an ordinary argument.
void AnswerOption(std::string_view option) {
  std::string answer;
  if (option == "--help" || option == "-h") {
    // The parts are joined first, so the separator change also covers the text from
    // kStatusListPlace.
    answer = files::WithFolderSeparators(std::string(kHelp) + kStatusListPlace +
                                         kHelpEnd);
  } else if (option == "--version") {
    answer = kVersion;
  } else {
    // Any other single argument goes on to the normal run, where ConvertHistory() checks it.
    return;
  }
  // The exit status comes from the result of the write, so the outcome of printing the answer is
  // not dropped.
  process::EndProgram(
      process::ExitStatusFor(process::WriteStandardOutput(answer).number()));
}

}  // namespace

// Keeps the cursor's row and replaces its column, so a caller picks the row with MoveCursor()
// first. An odd remainder rounds to the left: 35 characters start at column 22.
void WriteCentered(util::Text255 text) {
  const int column = (kCentringWidth - text.Length()) / 2;
  terminal::MoveCursor(static_cast<uint8_t>(column), terminal::CursorRow());
  CheckStatus(terminal::WriteConsoleLine(text.View()), Check::kWriteCentered);
}

void RunProgram(int argc, const char* const* argv) {
  process::StartProgram(static_cast<uint32_t>(Check::kOutOfMemory));
  process::StartCommandLine(argc, argv);
  // Needs the command line started above, and comes before the console is set up, so an answered
  // option neither clears the screen nor changes its colours.
  if (process::ArgumentCount() == 1) AnswerOption(process::Argument(1));
  terminal::StartConsole();
  terminal::SetTextColor(kWhite);
  terminal::SetBackColor(kBlack);
  terminal::ClearScreen();
  terminal::MoveCursor(1, 10);
  WriteCentered(kTopFrame);
  terminal::MoveCursor(1, 11);
  WriteCentered(kMiddleFrame);
  terminal::MoveCursor(1, 12);
  WriteCentered(kBottomFrame);
  // Back to the middle frame's row, so the banner overwrites the blanks between its sides.
  terminal::MoveCursor(25, 11);
  terminal::SetTextColor(kLightGrey);
  WriteCentered(kBanner);
  // Returns only after both files are closed; a failed check ends the program inside it, so the
  // screen clearing and the success status below are reached only after a finished conversion.
  ConvertHistory();
  terminal::ClearScreen();
  process::EndProgram(process::kExitConverted);
}

}  // namespace app
