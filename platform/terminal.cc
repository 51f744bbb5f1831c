#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/program_end.h"
#include "platform/write_all.h"

namespace platform {
namespace {

// What the kill hook needs to give the terminal back from a signal handler;
// set with the end signals blocked.
int g_tty_fd = -1;
struct termios g_saved_modes;
volatile sig_atomic_t g_modes_changed = 0;
// Set when the program is continued after a stop: the terminal may show
// anything by then.
volatile sig_atomic_t g_continued = 0;
struct sigaction g_saved_sigcont;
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

void OnContinue(int) { g_continued = 1; }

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

// TERM names of the kinds that take ESC ( 0; a name matches when it is one
// of these or starts with one followed by '-' or '.' (xterm-256color,
// screen.xterm-256color).
constexpr std::string_view kLineDrawingTerminals[] = {
    "alacritty", "contour", "Eterm",   "foot",        "gnome",      "iTerm.app",
    "iterm",     "kitty",   "konsole", "ms-terminal", "mintty",     "mlterm",
    "putty",     "rxvt",    "screen",  "st",          "terminator", "termite",
    "tmux",      "vt100",   "vt102",   "vt220",       "vt320",      "vt340",
    "vt420",     "vt510",   "vt520",   "vte",         "wezterm",    "xterm"};

bool IsOf(std::string_view name, std::string_view family) {
  return name.substr(0, family.size()) == family &&
         (name.size() == family.size() || name[family.size()] == '-' ||
          name[family.size()] == '.');
}

}  // namespace

LineDrawingShift LineDrawingShiftFor(const char* term) {
  if (term == nullptr) return {};
  const std::string_view name = term;
  // In its UTF-8 mode the Linux console maps characters through a set only
  // after SO, that is in G1.
  if (IsOf(name, "linux")) return {"\x1b)0\x0e", "\x0f"};
  for (const std::string_view family : kLineDrawingTerminals) {
    if (IsOf(name, family)) return {"\x1b(0", "\x1b(B"};
  }
  return {};
}

std::unique_ptr<Terminal> Terminal::Open() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    return nullptr;
  }
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  struct winsize size;
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    width = std::min<int>(size.ws_col, 255);
    height = std::min<int>(size.ws_row, 255);
  }
  const char* no_color = std::getenv("NO_COLOR");
  const bool colour = no_color == nullptr || *no_color == '\0';
  {
    EndSignalsBlocked blocked;
    g_tty_fd = fd;
    AddKillHook(GiveBackTerminal);
    if (IsForegroundJob(fd) && tcgetattr(fd, &g_saved_modes) == 0) {
      struct termios modes = g_saved_modes;
      // Keys typed while the program runs would land on its screen, and ^C
      // would show twice.
      modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOCTL);
      g_modes_changed = 1;
      if (tcsetattr(fd, TCSANOW, &modes) != 0) g_modes_changed = 0;
    }
  }
  struct sigaction action = {};
  action.sa_handler = OnContinue;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCONT, &action, &g_saved_sigcont);
  return std::unique_ptr<Terminal>(new Terminal(fd, width, height, colour));
}

Terminal::Terminal(int fd, int width, int height, bool colour)
    : fd_(fd), width_(width), height_(height), colour_(colour) {
  std::setlocale(LC_CTYPE, "");
  shift_ = LineDrawingShiftFor(std::getenv("TERM"));
  g_from_line_drawing = shift_.out;
  glyphs_ = Cp437Glyphs(nl_langinfo(CODESET), *shift_.in != '\0'
                                                  ? LineDrawing::kPresent
                                                  : LineDrawing::kAbsent);
}

Terminal::~Terminal() { Close(); }

bool Terminal::InForeground() const { return IsForegroundJob(fd_); }

void Terminal::Show(const Screen& screen) {
  const size_t cells = static_cast<size_t>(screen.width() * screen.height());
  if (shown_.size() != cells || g_continued) {
    g_continued = 0;
    shown_.assign(cells, Cell{});
    shown_valid_ = false;
  }
  if (!InForeground()) {
    shown_valid_ = false;  // drawn afresh when the job comes to the front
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
      const Cell& cell = screen.At(column, row);
      Cell& shown = shown_[static_cast<size_t>((row - 1) * screen.width() +
                                               (column - 1))];
      if (shown_valid_ && shown == cell) continue;
      if (at_column != column || at_row != row) {
        AppendCursorTo(out, column, row);
      }
      if (attribute != cell.attribute) {
        AppendSgr(out, cell.attribute, colour_);
        attribute = cell.attribute;
      }
      const Glyph& glyph = glyphs_[cell.character];
      if (glyph.line_drawing != line_drawing) {
        line_drawing = glyph.line_drawing;
        out += line_drawing ? shift_.in : shift_.out;
        shifted = true;
      }
      out += glyph.text;
      shown = cell;
      // Past the last column, or after a glyph whose width the terminal
      // decides, the position is found again.
      const bool plain = glyph.text.size() == 1;
      at_column = plain && column < screen.width() ? column + 1 : 0;
      at_row = row;
    }
  }
  shown_valid_ = true;
  // Whatever follows on the terminal, a failure report or the shell, is
  // shown in ASCII again.
  if (line_drawing) out += shift_.out;
  AppendCursorTo(out, screen.cursor_column(), screen.cursor_row());
  g_line_drawing_pending = shifted;
  WriteAll(fd_, out.data(), out.size());
  g_line_drawing_pending = 0;
}

void Terminal::DiscardTypedKeys() {
  if (InForeground()) tcflush(fd_, TCIFLUSH);
}

void Terminal::Close() {
  if (fd_ < 0) return;
  EndSignalsBlocked blocked;
  GiveBackTerminal();
  sigaction(SIGCONT, &g_saved_sigcont, nullptr);
  close(fd_);
  fd_ = -1;
  g_tty_fd = -1;
}

std::string PlainText(const Screen& screen) {
  auto row_end = [&](int row) {
    int end = screen.width();
    while (end > 0 && screen.At(end, row).character == ' ') --end;
    return end;
  };
  int first = 1;
  while (first <= screen.height() && row_end(first) == 0) ++first;
  int last = screen.height();
  while (last >= first && row_end(last) == 0) --last;
  std::string text;
  if (first > last) return text;
  const GlyphTable glyphs = Cp437Glyphs("UTF-8");
  for (int row = first; row <= last; ++row) {
    const int end = row_end(row);
    for (int column = 1; column <= end; ++column) {
      text += glyphs[screen.At(column, row).character].text;
    }
    text += '\n';
  }
  return text;
}

}  // namespace platform
