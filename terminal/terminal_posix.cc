// SPDX-License-Identifier: MIT
#include "terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process/command_line.h"
#include "process/early_end.h"
#include "process/signals.h"
#include "process/write_all_posix.h"
#include "screen/code_page.h"
#include "terminal/line_drawing.h"
#include "terminal/shown_cells.h"
#include "terminal/terminfo.h"

namespace terminal {
namespace {

using process::WriteAll;
using screen::Cell;
using screen::Screen;

// What the early-end hook needs to give the terminal back from a signal
// handler; set with the end signals blocked.
int g_tty_fd = -1;
struct termios g_saved_modes;
volatile sig_atomic_t g_modes_changed = 0;
// Set while output that switches to the line-drawing set is being written,
// so that a kill switches back.
volatile sig_atomic_t g_line_drawing_pending = 0;
const char* g_from_line_drawing = "";

constexpr char kResetAttribute[] = "\x1b[0m";

// Whether the terminal is ours to draw on and to set. A job in the
// background leaves it to the shell and to the job in front.
bool IsForegroundJob(int fd) { return tcgetpgrp(fd) == getpgrp(); }

void GiveBackTerminal() {
  if (g_tty_fd < 0 || !IsForegroundJob(g_tty_fd)) return;
  if (g_line_drawing_pending) {
    WriteAll(g_tty_fd, g_from_line_drawing, std::strlen(g_from_line_drawing));
  }
  WriteAll(g_tty_fd, kResetAttribute, sizeof kResetAttribute - 1);
  if (g_modes_changed) {
    g_modes_changed = 0;
    tcsetattr(g_tty_fd, TCSANOW, &g_saved_modes);
  }
}

// The PC's colour numbers in the order of the ECMA-48 colours.
constexpr int kPcToEcma[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendSgr(std::string& out, uint8_t attribute, bool colour) {
  out += "\x1b[0";
  if (colour) {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    out += ';';
    out += std::to_string((fg < 8 ? 30 : 90) + kPcToEcma[fg & 7]);
    out += ';';
    out += std::to_string(40 + kPcToEcma[bg]);
  }
  if (attribute & 0x80) out += ";5";
  out += 'm';
}

void AppendCursorTo(std::string& out, int column, int row) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

}  // namespace

struct Terminal::State {
  int fd;
  int width;
  int height;
  bool colour;
  LineDrawingShift shift;
  bool line_drawing_enabled = false;  // `shift.enable` sent
  screen::GlyphTable glyphs;
  ShownCells shown;
};

std::unique_ptr<Terminal> Terminal::Open() {
  if (TermAsksNoScreen(/*term_names_terminal=*/true)) return nullptr;
  const char* term = std::getenv("TERM");
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  process::UseLocaleCharset();  // the terminal's charset
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  struct winsize size;
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = std::min<int>(size.ws_col, 255);
    height = std::min<int>(size.ws_row, 255);
  }
  // The terminfo entry tells whether the terminal has colours and a
  // line-drawing set; the hand list stands in only for a TERM it lacks.
  bool colour = !NoColourAsked();
  LineDrawingShift shift;
  if (const std::optional<TerminfoEntry> entry = LookUpTerminfo(term)) {
    colour = colour && entry->colours >= 8;
    shift = entry->line_drawing;
  } else {
    shift = LineDrawingShiftFor(term);
  }
  {
    process::EndSignalsBlocked blocked;
    g_tty_fd = fd;
    process::AddEarlyEndHook(GiveBackTerminal);
    if (IsForegroundJob(fd) && tcgetattr(fd, &g_saved_modes) == 0) {
      struct termios modes = g_saved_modes;
      // Keys typed while the program runs would land on its screen, and ^C
      // would show twice.
      modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
      g_modes_changed = 1;
      if (tcsetattr(fd, TCSANOW, &modes) != 0) g_modes_changed = 0;
    }
  }
  process::WatchContinue();
  auto state = std::make_unique<State>();
  state->fd = fd;
  state->width = width;
  state->height = height;
  state->colour = colour;
  state->shift = std::move(shift);
  g_from_line_drawing = state->shift.out.c_str();
  state->glyphs = screen::Cp437Glyphs(
      nl_langinfo(CODESET),
      state->shift.in.empty() ? std::string_view() : state->shift.set);
  return std::unique_ptr<Terminal>(new Terminal(std::move(state)));
}

Terminal::Terminal(std::unique_ptr<State> state) : state_(std::move(state)) {}

Terminal::~Terminal() { Close(); }

int Terminal::width() const { return state_->width; }

int Terminal::height() const { return state_->height; }

bool Terminal::InForeground() const { return IsForegroundJob(state_->fd); }

// The screen is drawn on the controlling terminal, and only that one gives
// standard error's session back.
bool Terminal::IsStandardError() const {
  return tcgetsid(STDERR_FILENO) == getsid(0);
}

void Terminal::Show(const Screen& screen) {
  State& s = *state_;
  s.shown.Fit(screen);
  if (process::TakeContinued()) s.shown.Forget();
  if (!InForeground()) {
    s.shown.Forget();  // drawn afresh when the job comes to the front
    return;
  }
  std::string out;
  int at_column = 0;  // where the terminal's cursor is; 0 when not known
  int at_row = 0;
  int attribute = -1;
  bool line_drawing = false;
  bool shifted = false;  // the output switches sets somewhere
  for (int row = 1; row <= screen.height(); ++row) {
    for (int column = 1; column <= screen.width(); ++column) {
      if (!s.shown.Differs(screen, column, row)) continue;
      const Cell& cell = screen.At(column, row);
      if (at_column != column || at_row != row) {
        AppendCursorTo(out, column, row);
      }
      if (attribute != cell.attribute) {
        AppendSgr(out, cell.attribute, s.colour);
        attribute = cell.attribute;
      }
      const screen::Glyph& glyph = s.glyphs[cell.character];
      if (glyph.line_drawing != line_drawing) {
        line_drawing = glyph.line_drawing;
        if (line_drawing && !s.line_drawing_enabled) {
          out += s.shift.enable;
          s.line_drawing_enabled = true;
        }
        out += line_drawing ? s.shift.in : s.shift.out;
        shifted = true;
      }
      out += glyph.text;
      s.shown.Record(screen, column, row);
      // Past the last column, or after a glyph whose width the terminal
      // decides, the position is found again.
      const bool plain = glyph.text.size() == 1;
      at_column = plain && column < screen.width() ? column + 1 : 0;
      at_row = row;
    }
  }
  s.shown.Drawn();
  // Whatever follows on the terminal, a failure report or the shell, is
  // shown in ASCII again.
  if (line_drawing) out += s.shift.out;
  AppendCursorTo(out, screen.cursor_column(), screen.cursor_row());
  g_line_drawing_pending = shifted;
  WriteAll(s.fd, out.data(), out.size());
  g_line_drawing_pending = 0;
}

void Terminal::DiscardTypedKeys() {
  if (InForeground()) tcflush(state_->fd, TCIFLUSH);
}

void Terminal::Close() {
  if (state_->fd < 0) return;
  process::EndSignalsBlocked blocked;
  GiveBackTerminal();
  close(state_->fd);
  state_->fd = -1;
  g_tty_fd = -1;
}

}  // namespace terminal
