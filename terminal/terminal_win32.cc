// SPDX-License-Identifier: MIT
// The Windows console, driven with the console API: the cells of the
// console's visible window take the screen's characters (as UTF-16) and
// attributes directly, which needs no control sequences and shows the same
// in every console host.
#include "terminal/terminal.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "process/early_end.h"
#include "process/program_end.h"
#include "process/signals.h"
#include "process/window_wait.h"
#include "screen/cp437_unicode.h"
#include "terminal/shown_cells.h"

namespace terminal {
namespace {

using screen::Cell;
using screen::Screen;

// What the early-end hook gives back, from whichever thread runs it.
std::atomic<HANDLE> g_input{INVALID_HANDLE_VALUE};
DWORD g_saved_input_mode = 0;

void GiveBackConsole() {
  const HANDLE input = g_input.exchange(INVALID_HANDLE_VALUE);
  if (input != INVALID_HANDLE_VALUE) SetConsoleMode(input, g_saved_input_mode);
}

// The PC's attribute byte and the console's share their layout: blue,
// green, red and intensity of the foreground, then of the background. The
// PC's blink bit is the console's bright background; the console cannot
// blink, so the bit is dropped.
WORD ConsoleAttribute(uint8_t attribute) {
  return static_cast<WORD>(attribute & 0x7F);
}

HANDLE OpenConsoleFile(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}

}  // namespace

struct Terminal::State {
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  // The window's place in the console's screen buffer, and its size.
  int left = 0;
  int top = 0;
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  WORD plain_attribute = 0x07;  // the console's own, used with NO_COLOR
  bool colour = true;
  ShownCells shown;
};

std::unique_ptr<Terminal> Terminal::Open() {
  // Whatever TERM says: a window that closes with the program closes with
  // the text on it, drawn or written.
  if (process::WindowClosesWithProgram()) {
    process::SetExitWait(process::WaitWhereTheWindowCloses);
  }
  // A real console has no TERM. Emacs's shell, a script's parallel runs
  // and bac2stk-all ask for text instead of a screen with TERM=dumb, as on
  // POSIX. Any other TERM (an MSYS or Cygwin terminal's) names that
  // terminal, not the console CONOUT$ opens, and is not read.
  if (TermAsksNoScreen(/*term_names_terminal=*/false)) return nullptr;
  // CONOUT$ is the console whatever standard output was redirected to, as
  // /dev/tty is the terminal.
  auto state = std::make_unique<State>();
  state->output = OpenConsoleFile(L"CONOUT$");
  if (state->output == INVALID_HANDLE_VALUE) return nullptr;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(state->output, &info)) {
    CloseHandle(state->output);
    return nullptr;
  }
  state->left = info.srWindow.Left;
  state->top = info.srWindow.Top;
  state->width =
      std::clamp(info.srWindow.Right - info.srWindow.Left + 1, 1, 255);
  state->height =
      std::clamp(info.srWindow.Bottom - info.srWindow.Top + 1, 1, 255);
  state->plain_attribute = info.wAttributes;
  state->colour = !NoColourAsked();
  state->input = OpenConsoleFile(L"CONIN$");
  DWORD mode = 0;
  if (state->input != INVALID_HANDLE_VALUE &&
      GetConsoleMode(state->input, &mode)) {
    process::EndSignalsBlocked blocked;
    g_saved_input_mode = mode;
    g_input.store(state->input);
    process::AddEarlyEndHook(GiveBackConsole);
    // The program reads no key; one that something else reads while it
    // runs must not land on its screen.
    SetConsoleMode(state->input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  return std::unique_ptr<Terminal>(new Terminal(std::move(state)));
}

Terminal::Terminal(std::unique_ptr<State> state) : state_(std::move(state)) {}

Terminal::~Terminal() { Close(); }

int Terminal::width() const { return state_->width; }

int Terminal::height() const { return state_->height; }

bool Terminal::InForeground() const { return true; }

// Standard error is the console the screen is drawn on, unless redirected.
bool Terminal::IsStandardError() const {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void Terminal::Show(const Screen& screen) {
  State& s = *state_;
  if (s.output == INVALID_HANDLE_VALUE) return;
  const int width = screen.width();
  s.shown.Fit(screen);
  // The rows from the first that changed to the last, in one call.
  int first = 0;
  int last = 0;
  s.shown.ChangedRows(screen, &first, &last);
  if (first != 0) {
    const int rows = last - first + 1;
    std::vector<CHAR_INFO> block(static_cast<size_t>(rows * width));
    for (int row = first; row <= last; ++row) {
      for (int column = 1; column <= width; ++column) {
        const Cell& cell = screen.At(column, row);
        s.shown.Record(screen, column, row);
        CHAR_INFO& info =
            block[static_cast<size_t>((row - first) * width + column - 1)];
        info.Char.UnicodeChar =
            static_cast<WCHAR>(screen::kCp437ToUnicode[cell.character]);
        info.Attributes =
            s.colour ? ConsoleAttribute(cell.attribute) : s.plain_attribute;
      }
    }
    SMALL_RECT area = {static_cast<SHORT>(s.left),
                       static_cast<SHORT>(s.top + first - 1),
                       static_cast<SHORT>(s.left + width - 1),
                       static_cast<SHORT>(s.top + last - 1)};
    WriteConsoleOutputW(s.output, block.data(),
                        {static_cast<SHORT>(width), static_cast<SHORT>(rows)},
                        {0, 0}, &area);
    s.shown.Drawn();
  }
  SetConsoleCursorPosition(
      s.output, {static_cast<SHORT>(s.left + screen.cursor_column() - 1),
                 static_cast<SHORT>(s.top + screen.cursor_row() - 1)});
}

void Terminal::DiscardTypedKeys() {
  if (state_->input != INVALID_HANDLE_VALUE) {
    FlushConsoleInputBuffer(state_->input);
  }
}

// The console's text attribute was never changed: what follows on it, a
// failure report or the prompt, has the colours it had before.
void Terminal::Close() {
  State& s = *state_;
  if (s.output == INVALID_HANDLE_VALUE) return;
  {
    process::EndSignalsBlocked blocked;
    GiveBackConsole();
  }
  if (s.input != INVALID_HANDLE_VALUE) CloseHandle(s.input);
  CloseHandle(s.output);
  s.output = INVALID_HANDLE_VALUE;
  s.input = INVALID_HANDLE_VALUE;
}

}  // namespace terminal
