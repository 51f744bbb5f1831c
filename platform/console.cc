/*
 * Keeps one screen model for the process and shows it again after each clear, cursor move or line.
 * The SIGINT handler only sets a flag, which WriteLine() and the closer act on later in ordinary
 * code. StartConsole() comes first: it opens the terminal, sizes the screen to it and registers
 * the closer.
 */
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/program_end.h"
#include "platform/terminal.h"
#include "platform/write_all.h"

namespace platform {
namespace {

volatile sig_atomic_t g_break_pending = 0;
struct sigaction g_saved_sigint;
bool g_sigint_caught = false;

struct Console {
  std::unique_ptr<Terminal> terminal;
  Screen screen{kDefaultWidth, kDefaultHeight};
};

Console& TheConsole() {
  static Console console;
  return console;
}

void Show() {
  Console& console = TheConsole();
  if (console.terminal) console.terminal->Show(console.screen);
}

void OnInterrupt(int) { g_break_pending = 1; }

bool TakePendingBreak() {
  if (!g_break_pending) return false;
  // Cleared before the work below, so a Ctrl-C that arrives during it stays pending for the next
  // check; several before this point count as one.
  g_break_pending = 0;
  Console& console = TheConsole();
  if (console.terminal) console.terminal->DiscardTypedKeys();
  console.screen.Write("^C");
  console.screen.LineEnd();
  Show();
  return true;
}

bool CloseConsole() {
  const bool broken = TakePendingBreak();
  Console& console = TheConsole();
  // Asked before Close(), because the answer is used after the terminal is closed.
  const bool shown = console.terminal && console.terminal->InForeground();
  if (console.terminal) console.terminal->Close();
  if (!shown) {
    // Without a terminal, or from the background, the screen still reaches
    // a log.
    const std::string text = PlainText(console.screen);
    WriteAll(STDERR_FILENO, text.data(), text.size());
  }
  // Only a saved action is put back; where SIGINT was left ignored, g_saved_sigint was never
  // filled in.
  if (g_sigint_caught) sigaction(SIGINT, &g_saved_sigint, nullptr);
  return broken;
}

}  // namespace

void StartConsole() {
  Console& console = TheConsole();
  console.terminal = Terminal::Open();
  if (console.terminal) {
    console.screen =
        Screen(console.terminal->width(), console.terminal->height());
  }
  // A run started with Ctrl-C ignored (a background job of a script) keeps
  // it ignored.
  struct sigaction current;
  if (sigaction(SIGINT, nullptr, &current) == 0 &&
      current.sa_handler != SIG_IGN) {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    // System calls cut short by Ctrl-C are restarted where the system allows it, rather than
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    g_sigint_caught = sigaction(SIGINT, &action, &g_saved_sigint) == 0;
  }
  SetConsoleCloser(CloseConsole);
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

int WriteLine(std::string_view text) {
  Console& console = TheConsole();
  console.screen.Write(text);
  console.screen.LineEnd();
  Show();
  // The line is already on the screen, so "^C" comes after it.
  if (TakePendingBreak()) EndProgram(255);
  return 0;
}

const Screen& ConsoleScreen() { return TheConsole().screen; }

}  // namespace platform
