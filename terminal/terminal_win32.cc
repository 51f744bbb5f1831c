// SPDX-License-Identifier: MIT
// The Windows console, driven with the console API: the cells of the
// console's visible window take the screen's characters (as UTF-16) and
// attributes directly, which needs no control sequences and shows the same
// in every console host.
#include "terminal/terminal.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "process/early_end.h"
#include "process/program_end.h"
#include "process/signals.h"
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

// Whether a Windows program started this one. Wine starts a program that a
// Unix shell runs with none.
bool HasWindowsParent() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  bool parent = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID != 0;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// Started alone on a console of its own (a double-click in Explorer, a
// folder dropped on it, "start"), the program's window closes as it ends:
// "Press any key" on the row below what it shows last, and a key, let it be
// read first. A console that a shell or a script shares stays after the
// program, and so does the Unix terminal of a program run under Wine.
void WaitWhereTheWindowCloses() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1 || !HasWindowsParent()) return;
  const HANDLE input = OpenConsoleFile(L"CONIN$");
  const HANDLE output = OpenConsoleFile(L"CONOUT$");
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
      GetConsoleMode(input, &mode)) {
    std::wstring prompt = L"Press any key";
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(output, &info) &&
        info.dwCursorPosition.X != 0) {
      prompt.insert(0, L"\r\n");
    }
    DWORD written = 0;
    WriteConsoleW(output, prompt.data(), static_cast<DWORD>(prompt.size()),
                  &written, nullptr);
    FlushConsoleInputBuffer(input);
    // Ctrl-C is a key here too.
    SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT |
                                                     ENABLE_LINE_INPUT |
                                                     ENABLE_ECHO_INPUT));
    INPUT_RECORD record;
    DWORD got = 0;
    while (ReadConsoleInputW(input, &record, 1, &got)) {
      if (got == 1 && record.EventType == KEY_EVENT &&
          record.Event.KeyEvent.bKeyDown &&
          !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
        break;
      }
    }
    SetConsoleMode(input, mode);
  }
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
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
  // Parallel runs of a script ask for no screen this way, as on POSIX.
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
  process::SetLastLook(WaitWhereTheWindowCloses);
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
