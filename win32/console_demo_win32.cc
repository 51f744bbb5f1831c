// Draws the progress screen on the console and holds it until a file named
// by the second argument appears: for looking at the console under Wine.
// "console_demo args ..." prints the arguments it was given instead, one a
// line.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/screen.h"
#include "win32/console_terminal.h"
#include "win32/ctrl_events.h"
#include "win32/system_arguments.h"
#include "win32/utf16.h"

namespace {

void WriteCentered(platform::Screen& screen, std::string_view text) {
  screen.MoveCursor(static_cast<int>(80 - text.size()) / 2,
                    screen.cursor_row());
  screen.Write(text);
  screen.LineEnd();
}

}  // namespace

int main() {
  const std::vector<std::string> arguments = process::SystemArguments();
  if (arguments.size() >= 2 && arguments[1] == "args") {
    for (size_t i = 2; i < arguments.size(); ++i) {
      std::printf("[%s]\n", arguments[i].c_str());
    }
    return 0;
  }
  process::StartCtrlEvents(terminal::GiveBackConsole);
  auto console = terminal::ConsoleTerminal::Open();
  if (!console) return 2;
  platform::Screen screen(console->width(), console->height());
  screen.SetTextColor(15);
  screen.SetBackColor(0);
  screen.Clear();
  screen.MoveCursor(1, 10);
  WriteCentered(screen, "\xDA" + std::string(34, '\xC4') + "\xBF");
  WriteCentered(screen, "\xB3" + std::string(34, ' ') + "\xB3");
  WriteCentered(screen, "\xC0" + std::string(34, '\xC4') + "\xD9");
  screen.MoveCursor(25, 11);
  screen.SetTextColor(7);
  WriteCentered(screen, "BAC2STK................Working");
  console->Show(screen);
  const std::u16string release =
      util::Utf8ToUtf16(arguments.size() >= 2 ? arguments[1] : "release");
  while (GetFileAttributesW(reinterpret_cast<LPCWSTR>(release.c_str())) ==
         INVALID_FILE_ATTRIBUTES) {
    Sleep(20);
  }
  screen.Clear();
  int status = 0;
  if (process::TakePendingBreak()) {
    console->DiscardTypedKeys();
    screen.Write("^C");
    screen.LineEnd();
    status = 255;
  }
  console->Show(screen);
  console->Close();
  process::StopCtrlEvents();
  return status;
}
