// SPDX-License-Identifier: MIT
// The built program inside a real terminal, for the terminal tests
// (tests/program/terminal_*_test.cc): a detached tmux session of its own,
// read back cell by cell with its colours.
#ifndef BAC2STK_TESTS_SUPPORT_TMUX_TERMINAL_H_
#define BAC2STK_TESTS_SUPPORT_TMUX_TERMINAL_H_

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace testing_support {

// `s` quoted for the shell.
std::string Quote(const std::string& s);

// bac2stk with `args`, as a shell command line.
std::string Command(const std::vector<std::string>& args);

// One cell as the terminal shows it.
struct Shown {
  std::string glyph = " ";
  char colours = '.';  // W white on black, g light grey on black, . default
  bool line_drawing = false;  // drawn from the DEC Special Graphics set
};

struct Capture {
  std::vector<std::vector<Shown>> rows;  // [row - 1][column - 1]
  int cursor_column = 0;
  int cursor_row = 0;
  const Shown& At(int column, int row) const {
    return rows[size_t(row - 1)][size_t(column - 1)];
  }
  bool Same(const Capture& other) const;
  std::string Text(int row) const;
};

class TmuxTerminal {
 public:
  explicit TmuxTerminal(std::string cwd, int width = 80, int height = 25);
  ~TmuxTerminal();

  // Runs bac2stk with `args` in the terminal, in the foreground, then keeps
  // the terminal as the program left it. `redirect` is appended to the
  // command. Pid() tells the program's process.
  void Start(const std::vector<std::string>& args, const std::string& env = "",
             const std::string& redirect = "");

  // An interactive shell with job control, as a user has; Type() gives it
  // command lines.
  void StartShell();
  void Type(const std::string& line);
  // A file of this terminal's own folder.
  std::string File(const std::string& name) const { return dir_ / name; }

  // The exit status once the program has ended.
  int WaitForEnd();
  // The program's process.
  int Pid();
  bool WaitForFile(const std::string& name);
  std::string TypedAhead() { return ReadFile(dir_ / "typed"); }
  bool ModesKept() {
    return ReadFile(dir_ / "modes.before") == ReadFile(dir_ / "modes.after");
  }

  void SendKeys(const std::string& keys) { Tmux("send-keys -t t " + keys); }

  // Waits until `text` shows on `row` and the terminal has settled, then
  // reads it.
  Capture WaitFor(int row, const std::string& text);

  Capture Read();

 private:
  void NewSession(const std::string& command);
  std::string Tmux(const std::string& command);

  TempDir dir_;
  std::string cwd_;
  int width_;
  int height_;
  std::string socket_;
};

// `glyph` `n` times.
std::string Repeat(const char* glyph, int n);

// The progress screen's frame, rows 10 to 12.
extern const std::string kPad;
extern const std::string kTop;
extern const std::string kMiddle;
extern const std::string kBottom;

// Rows 10 to 12 hold the frame in white and the banner in light grey; every
// other cell is a white-on-black blank.
void ExpectProgressScreen(const Capture& c, int width, int height);

// Every cell from `from_row` on has `colours`.
void ExpectAllColours(const Capture& c, char colours, int from_row = 1);

}  // namespace testing_support

#endif  // BAC2STK_TESTS_SUPPORT_TMUX_TERMINAL_H_
