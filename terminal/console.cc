// SPDX-License-Identifier: MIT
#include "terminal/console.h"

#include <memory>
#include <string>

#include "process/command_line.h"
#include "process/exit_status.h"
#include "process/program_end.h"
#include "process/signals.h"
#include "process/standard_output.h"
#include "screen/cp437_unicode.h"
#include "screen/plain_text.h"
#include "terminal/terminal.h"

namespace terminal {
namespace {

struct Console {
  std::unique_ptr<Terminal> terminal;
  screen::Screen screen{kDefaultWidth, kDefaultHeight};
};

Console& TheConsole() {
  static Console console;
  return console;
}

void Show() {
  Console& console = TheConsole();
  if (console.terminal) console.terminal->Show(console.screen);
}

// Acts on a pending break: keys typed ahead are dropped and "^C" and a line
// end follow at the cursor.
bool ActOnPendingBreak() {
  if (!process::TakePendingBreak()) return false;
  Console& console = TheConsole();
  if (console.terminal) console.terminal->DiscardTypedKeys();
  console.screen.Write("^C");
  console.screen.LineEnd();
  Show();
  return true;
}

process::ConsoleEnded EndConsole() {
  const bool broken = ActOnPendingBreak();
  Console& console = TheConsole();
  // Standard error is a log unless it is the terminal the screen was drawn
  // on: without a terminal, from the background, or redirected (2>log).
  const bool error_is_log = !console.terminal ||
                            !console.terminal->InForeground() ||
                            !console.terminal->IsStandardError();
  if (console.terminal) console.terminal->Close();
  if (error_is_log) {
    // The screen still reaches the log. Nothing is left to report a failed
    // write to.
    (void)process::WriteStandardError(screen::PlainText(console.screen));
  }
  return {broken, error_is_log};
}

}  // namespace

void StartConsole() {
  Console& console = TheConsole();
  console.terminal = Terminal::Open();
  if (console.terminal) {
    console.screen =
        screen::Screen(console.terminal->width(), console.terminal->height());
  }
  process::CatchBreak();
  process::SetConsoleEnd(EndConsole);
}

void ClearScreen() {
  TheConsole().screen.Clear();
  Show();
}

void MoveCursor(uint8_t column, uint8_t row) {
  TheConsole().screen.MoveCursor(column, row);
  Show();
}

uint8_t CursorRow() {
  return static_cast<uint8_t>(TheConsole().screen.cursor_row());
}

void SetTextColor(uint8_t colour) { TheConsole().screen.SetTextColor(colour); }

void SetBackColor(uint8_t colour) { TheConsole().screen.SetBackColor(colour); }

process::Status WriteConsoleLine(std::string_view text) {
  Console& console = TheConsole();
  console.screen.Write(text);
  console.screen.LineEnd();
  Show();
  if (ActOnPendingBreak()) process::EndProgram(process::kExitBreak);
  return process::kOk;
}

const screen::Screen& ConsoleScreen() { return TheConsole().screen; }

std::string ScreenText(std::string_view text) {
  std::string shown;
  for (const char32_t c : process::ArgumentCharacters(text)) {
    shown += static_cast<char>(screen::Cp437For(c));
  }
  return shown;
}

}  // namespace terminal
