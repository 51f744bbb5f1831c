// The Windows console, driven with the console API so that its visible
// window shows what a Screen holds, cell by cell.
#ifndef BAC2STK_WIN32_CONSOLE_TERMINAL_H_
#define BAC2STK_WIN32_CONSOLE_TERMINAL_H_

#include <memory>
#include <vector>

#include "platform/screen.h"

namespace terminal {

class ConsoleTerminal {
 public:
  // Null when the process has no console (CONOUT$ does not open).
  static std::unique_ptr<ConsoleTerminal> Open();
  ~ConsoleTerminal();
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  // The size of the console's visible window.
  int width() const { return width_; }
  int height() const { return height_; }

  // Draws the rows that differ from what was drawn before, and the cursor.
  void Show(const platform::Screen& screen);
  void DiscardTypedKeys();
  // Gives back the console's modes.
  void Close();

 private:
  ConsoleTerminal(void* output, void* input, int left, int top, int width,
                  int height, unsigned short plain_attribute, bool colour);

  void* output_;
  void* input_;
  int left_;  // the window's place in the screen buffer
  int top_;
  int width_;
  int height_;
  unsigned short plain_attribute_;  // the console's own, used with NO_COLOR
  bool colour_;
  std::vector<platform::Cell> shown_;
  bool shown_valid_ = false;
};

// Gives back the console's input mode; from any thread, at most once.
void GiveBackConsole();

}  // namespace terminal

#endif  // BAC2STK_WIN32_CONSOLE_TERMINAL_H_
