#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "win32/console_terminal.h"
#include "win32/cp437_unicode.h"

namespace terminal {
namespace {

// What has to be given back at any end, also from the thread that runs a
// console control handler.
std::atomic<HANDLE> g_input{INVALID_HANDLE_VALUE};
DWORD g_saved_input_mode = 0;

// The PC's attribute byte and the console's share their layout: blue, green,
// red and intensity of the foreground, then of the background. The PC's
// blink bit is the console's bright background, which the program never
// asked for: the console has no blinking, so the bit is dropped.
WORD ConsoleAttribute(uint8_t attribute) {
  return static_cast<WORD>(attribute & 0x7F);
}

}  // namespace

void GiveBackConsole() {
  const HANDLE input = g_input.exchange(INVALID_HANDLE_VALUE);
  if (input != INVALID_HANDLE_VALUE) SetConsoleMode(input, g_saved_input_mode);
}

std::unique_ptr<ConsoleTerminal> ConsoleTerminal::Open() {
  // CONOUT$ is the console whatever standard output has been redirected to,
  // as /dev/tty is the terminal.
  const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) return nullptr;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output, &info)) {
    CloseHandle(output);
    return nullptr;
  }
  const int width = std::min(info.srWindow.Right - info.srWindow.Left + 1, 255);
  const int height =
      std::min(info.srWindow.Bottom - info.srWindow.Top + 1, 255);
  const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) {
    g_saved_input_mode = mode;
    g_input.store(input);
    // The program reads no key; one that something else reads while it
    // runs must not land on its screen.
    SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  }
  const char* no_color = std::getenv("NO_COLOR");
  const bool colour = no_color == nullptr || *no_color == '\0';
  return std::unique_ptr<ConsoleTerminal>(new ConsoleTerminal(
      output, input, info.srWindow.Left, info.srWindow.Top, std::max(width, 1),
      std::max(height, 1), info.wAttributes, colour));
}

ConsoleTerminal::ConsoleTerminal(void* output, void* input, int left, int top,
                                 int width, int height,
                                 unsigned short plain_attribute, bool colour)
    : output_(output),
      input_(input),
      left_(left),
      top_(top),
      width_(width),
      height_(height),
      plain_attribute_(plain_attribute),
      colour_(colour) {}

ConsoleTerminal::~ConsoleTerminal() { Close(); }

void ConsoleTerminal::Show(const platform::Screen& screen) {
  if (output_ == nullptr) return;
  const int width = screen.width();
  const size_t cells = static_cast<size_t>(width * screen.height());
  if (shown_.size() != cells) {
    shown_.assign(cells, platform::Cell{});
    shown_valid_ = false;
  }
  // The rows from the first that changed to the last, in one call.
  int first = 0;
  int last = 0;
  for (int row = 1; row <= screen.height(); ++row) {
    for (int column = 1; column <= width; ++column) {
      const size_t at = static_cast<size_t>((row - 1) * width + column - 1);
      if (shown_valid_ && shown_[at] == screen.At(column, row)) continue;
      if (first == 0) first = row;
      last = row;
      break;
    }
  }
  if (first != 0) {
    std::vector<CHAR_INFO> block(
        static_cast<size_t>((last - first + 1) * width));
    for (int row = first; row <= last; ++row) {
      for (int column = 1; column <= width; ++column) {
        const platform::Cell& cell = screen.At(column, row);
        const size_t at = static_cast<size_t>((row - 1) * width + column - 1);
        shown_[at] = cell;
        CHAR_INFO& info =
            block[static_cast<size_t>((row - first) * width + column - 1)];
        info.Char.UnicodeChar =
            static_cast<WCHAR>(screen::kCp437ToUnicode[cell.character]);
        info.Attributes =
            colour_ ? ConsoleAttribute(cell.attribute) : plain_attribute_;
      }
    }
    SMALL_RECT area = {static_cast<SHORT>(left_),
                       static_cast<SHORT>(top_ + first - 1),
                       static_cast<SHORT>(left_ + width - 1),
                       static_cast<SHORT>(top_ + last - 1)};
    WriteConsoleOutputW(
        output_, block.data(),
        {static_cast<SHORT>(width), static_cast<SHORT>(last - first + 1)},
        {0, 0}, &area);
    shown_valid_ = true;
  }
  SetConsoleCursorPosition(
      output_, {static_cast<SHORT>(left_ + screen.cursor_column() - 1),
                static_cast<SHORT>(top_ + screen.cursor_row() - 1)});
}

void ConsoleTerminal::DiscardTypedKeys() {
  if (input_ != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(input_);
}

void ConsoleTerminal::Close() {
  if (output_ == nullptr) return;
  GiveBackConsole();
  if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
  CloseHandle(output_);
  output_ = nullptr;
  input_ = INVALID_HANDLE_VALUE;
}

}  // namespace terminal
