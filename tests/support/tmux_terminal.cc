// SPDX-License-Identifier: MIT
#include "tests/support/tmux_terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace testing_support {
namespace {

// Runs the program in a tmux terminal and reads the screen back as cells of glyph and colours.
// Start writes a shell script whose files report on the run, and Pid and WaitForEnd poll for them;
// WaitFor polls the screen through Read until it holds still. The tmux commands go through Tmux to
// Output, where a failure shows as missing text and not as an error. The last functions compare a
// capture with the screen a test expects.
std::string Output(const std::string& command) {
  std::string text;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
    text.append(buffer, n);
  pclose(p);
  return text;
}

// What the line-drawing set's letters show.
std::string LineDrawingGlyph(char c) {
  switch (c) {
    case 'l':
      return "┌";
    case 'q':
      return "─";
    case 'k':
      return "┐";
    case 'x':
      return "│";
    case 'm':
      return "└";
    case 'j':
      return "┘";
    default:
      return std::string(1, c);
  }
}

char ColourKey(int fg, int bg) {
  // Bright white on black arrives as "97;40", which Read turns into 15 and 0. -1 is the terminal's
  // default, and '.' needs it for both: 15 on the default background is '?'.
  if (fg == 15 && bg == 0) return 'W';
  if (fg == 7 && bg == 0) return 'g';
  if (fg < 0 && bg < 0) return '.';
  return '?';
}

}  // namespace

std::string Quote(const std::string& s) {
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so the string is closed, an escaped quote
  // added and the string opened again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Command(const std::vector<std::string>& args) {
  std::string command = Quote(Bac2stk());
  for (const std::string& a : args) {
    command.push_back(' ');
    command.append(Quote(a));
  }
  return command;
}

bool Capture::Same(const Capture& other) const {
  if (cursor_column != other.cursor_column || cursor_row != other.cursor_row ||
      rows.size() != other.rows.size()) {
    return false;
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    // The rows of both captures have to be equally wide; Read pads them to the terminal's width,
    // so captures of one terminal are.
    for (size_t col = 0; col < rows[r].size(); ++col) {
      if (rows[r][col].glyph != other.rows[r][col].glyph ||
          rows[r][col].colours != other.rows[r][col].colours ||
          rows[r][col].line_drawing != other.rows[r][col].line_drawing) {
        return false;
      }
    }
  }
  return true;
}

std::string Capture::Text(int row) const {
  std::string text;
  for (const Shown& s : rows[size_t(row - 1)]) text += s.glyph;
  // In a blank row nothing is found; npos + 1 is 0 and the text is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TmuxTerminal::TmuxTerminal(std::string cwd, int width, int height)
    : cwd_(std::move(cwd)),
      width_(width),
      height_(height),
      socket_(dir_ / "socket") {
  // A status line would take a row of the screen away from the program.
  WriteFile(dir_ / "tmux.conf", "set -g status off\n");
}

TmuxTerminal::~TmuxTerminal() { Tmux("kill-server"); }

// `env` and `redirect` go into the script as shell text, unquoted. In the inner sh, $0 is the pid
// file and "$@" the program; exec keeps the process number, so the one written is the program's.
void TmuxTerminal::Start(const std::vector<std::string>& args,
                         const std::string& env, const std::string& redirect) {
  // The shell survives a Ctrl-C meant for the program; a trap, unlike an
  // ignored signal, is not passed on to it. The pid file is written whole
  // before it has its name. tmux hands its own locale on; LANG decides
  // unless `env` says else.
  std::string script =
      "trap : INT\nunset LC_ALL LC_CTYPE\ncd " + Quote(cwd_) +
      "\nexport LANG=C.UTF-8 " + env + "\nstty -a >" +
      Quote(dir_ / "modes.before") +
      "\nsh -c 'echo $$ >\"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec "
      "\"$@\"' " +
      Quote(dir_ / "pid") + " " + Command(args) + " " + redirect;
  // $? has to be read first, before another command replaces it. The status gets its final name
  // last, so that once WaitForEnd sees it, modes.after and typed are already written. The sleep
  // keeps the screen there to be read.
  script += "\necho $? >" + Quote(dir_ / "status.tmp") + "\nstty -a >" +
            Quote(dir_ / "modes.after") +
            // Whatever was typed while the program ran, and kept.
            "\ntimeout --foreground 0.3 head -n 1 >" + Quote(dir_ / "typed") +
            "\nmv " + Quote(dir_ / "status.tmp") + " " +
            Quote(dir_ / "status") + "\nexec sleep 600\n";
  WriteFile(dir_ / "run.sh", script);
  NewSession("sh " + Quote(dir_ / "run.sh"));
}

void TmuxTerminal::StartShell() {
  NewSession("env LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -i");
  WaitFor(1, "$");
}

void TmuxTerminal::Type(const std::string& line) {
  // -l sends the text as it is; without it a line such as "Enter" would be taken for a key.
  Tmux("send-keys -t t -l " + Quote(line));
  Tmux("send-keys -t t Enter");
}

int TmuxTerminal::WaitForEnd() {
  if (!WaitForFile("status")) return -1;
  return std::stoi(ReadFile(dir_ / "status"));
}

int TmuxTerminal::Pid() {
  if (!WaitForFile("pid")) return -1;
  return std::stoi(ReadFile(dir_ / "pid"));
}

bool TmuxTerminal::WaitForFile(const std::string& name) {
  for (int i = 0; i < 1000; ++i) {
    if (access((dir_ / name).c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "timed out waiting for the file " << name;
  return false;
}

Capture TmuxTerminal::WaitFor(int row, const std::string& text) {
  Capture c = Read();
  for (int i = 0; i < 500; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Capture again = Read();
    const bool settled = again.Same(c);
    c = again;
    // Read asks for the cursor and the cells in two commands, between which the screen can change;
    // two equal captures in a row guard against taking a half-drawn one.
    if (settled && c.Text(row).find(text) != std::string::npos) return c;
  }
  ADD_FAILURE() << "timed out waiting for \"" << text << "\" on row " << row
                << "; it reads \"" << c.Text(row) << "\"";
  return c;
}

Capture TmuxTerminal::Read() {
  Capture c;
  const std::string cursor = Tmux("display -p -t t '#{cursor_x} #{cursor_y}'");
  if (std::sscanf(cursor.c_str(), "%d %d", &c.cursor_column, &c.cursor_row) ==
      2) {
    ++c.cursor_column;
    ++c.cursor_row;
  }
  // -e keeps the colour sequences and -N the trailing spaces, whose colours count too.
  const std::string screen = Tmux("capture-pane -p -e -N -t t");
  int fg = -1, bg = -1;
  bool line_drawing = false;  // tmux marks such cells with SO and SI
  c.rows.emplace_back();
  for (size_t i = 0; i < screen.size();) {
    const unsigned char ch = static_cast<unsigned char>(screen[i]);
    if (ch == '\n') {
      c.rows.emplace_back();
      ++i;
    } else if (ch == 0x0E || ch == 0x0F) {
      line_drawing = ch == 0x0E;
      ++i;
    } else if (ch == 0x1b && i + 1 < screen.size() && screen[i + 1] == '[') {
      const size_t end = screen.find_first_of("mABCDHJK", i + 2);
      std::string params = screen.substr(i + 2, end - i - 2);
      if (screen[end] == 'm') {
        if (params.empty()) params = "0";
        size_t at = 0;
        // For "1;97;40" the 1 changes nothing, 97 gives fg 15 and 40 gives bg 0. The last number
        // sets `at` past the end, which stops the loop.
        while (at <= params.size()) {
          size_t semi = params.find(';', at);
          if (semi == std::string::npos) semi = params.size();
          const int p = std::stoi(params.substr(at, semi - at));
          if (p == 0) fg = bg = -1;
          if (p >= 30 && p <= 37) fg = p - 30;
          if (p >= 90 && p <= 97) fg = p - 90 + 8;
          if (p == 39) fg = -1;
          if (p >= 40 && p <= 47) bg = p - 40;
          if (p == 49) bg = -1;
          at = semi + 1;
        }
      }
      i = end + 1;
    } else {
      // The lead byte gives the UTF-8 length: 0xE2, which starts "─", means 3. A glyph is stored
      // as one cell.
      size_t len = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
      const std::string glyph = screen.substr(i, len);
      c.rows.back().push_back(
          {line_drawing ? LineDrawingGlyph(glyph[0]) : glyph, ColourKey(fg, bg),
           line_drawing});
      i += len;
    }
  }
  // The newline after the last row opened one more, which this drops; a short or empty capture is
  // padded, so that rows and columns within the terminal's size can be indexed.
  c.rows.resize(size_t(height_));
  for (auto& row : c.rows) row.resize(size_t(width_));
  return c;
}

void TmuxTerminal::NewSession(const std::string& command) {
  Tmux("-f " + Quote(dir_ / "tmux.conf") + " new-session -d -x " +
       std::to_string(width_) + " -y " + std::to_string(height_) + " -s t " +
       command);
}

std::string TmuxTerminal::Tmux(const std::string& command) {
  return Output("LC_ALL=C.UTF-8 tmux -u -S " + Quote(socket_) + " " + command +
                " 2>/dev/null");
}

std::string Repeat(const char* glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

const std::string kPad(21, ' ');
// The box takes columns 22 to 57: a corner after 21 of padding, 34 dashes and the other corner.
const std::string kTop = kPad + "┌" + Repeat("─", 34) + "┐";
const std::string kMiddle = kPad + "│  BAC2STK................Working  │";
const std::string kBottom = kPad + "└" + Repeat("─", 34) + "┘";

void ExpectProgressScreen(const Capture& c, int width, int height) {
  for (int row = 1; row <= height; ++row) {
    const std::string expected = row == 10   ? kTop
                                 : row == 11 ? kMiddle
                                 : row == 12 ? kBottom
                                             : "";
    EXPECT_EQ(c.Text(row), expected) << "row " << row;
    for (int column = 1; column <= width; ++column) {
      // The words and dots inside the box, 7 + 16 + 7 columns from 25 on; the frame and the blanks
      // are expected in 'W'.
      const bool banner = row == 11 && column >= 25 && column <= 54;
      EXPECT_EQ(c.At(column, row).colours, banner ? 'g' : 'W')
          << "column " << column << ", row " << row;
    }
  }
}

void ExpectAllColours(const Capture& c, char colours, int from_row) {
  for (size_t row = size_t(from_row - 1); row < c.rows.size(); ++row) {
    for (size_t column = 0; column < c.rows[row].size(); ++column) {
      // ASSERT stops at the first wrong cell, where EXPECT could report a whole screen of them.
      ASSERT_EQ(c.rows[row][column].colours, colours)
          << "column " << column + 1 << ", row " << row + 1;
    }
  }
}

}  // namespace testing_support
