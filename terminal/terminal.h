// SPDX-License-Identifier: MIT
// The program's terminal, driven so that it shows what a Screen holds, cell
// by cell.
#ifndef BAC2STK_TERMINAL_TERMINAL_H_
#define BAC2STK_TERMINAL_TERMINAL_H_

#include <memory>

#include "screen/screen.h"

namespace terminal {

inline constexpr int kDefaultWidth = 80;
inline constexpr int kDefaultHeight = 25;

class Terminal {
 public:
  // Returns the terminal, or null when there is none to draw on, or TERM is
  // unset or "dumb". In the foreground, turns off the echo of typed keys for
  // as long as the program runs.
  static std::unique_ptr<Terminal> Open();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The terminal's size, or 80 by 25 when it cannot be read.
  int width() const;
  int height() const;

  // Returns whether the program is the terminal's foreground job. In the
  // background nothing is drawn and the modes are left alone.
  bool InForeground() const;
  // Returns whether standard error is this terminal, so that what goes there
  // shows on the screen drawn.
  bool IsStandardError() const;

  // Draws what differs from what was drawn before, and the cursor.
  void Show(const screen::Screen& screen);
  void DiscardTypedKeys();
  // Resets the attribute for later output and gives back the modes.
  void Close();

 private:
  struct State;
  explicit Terminal(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace terminal

#endif  // BAC2STK_TERMINAL_TERMINAL_H_
