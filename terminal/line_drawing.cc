// SPDX-License-Identifier: MIT
#include "terminal/line_drawing.h"

#include <string_view>

#include "screen/code_page.h"

namespace terminal {
namespace {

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
  const std::string vt100(screen::kVt100LineDrawing);
  if (IsOf(name, "linux")) return {"", "\x1b)0\x0e", "\x0f", vt100};
  for (const std::string_view family : kLineDrawingTerminals) {
    if (IsOf(name, family)) return {"", "\x1b(0", "\x1b(B", vt100};
  }
  return {};
}

}  // namespace terminal
