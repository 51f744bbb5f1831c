// SPDX-License-Identifier: MIT
// What the terminfo database says of a terminal: its colours and its
// line-drawing set.
#ifndef BAC2STK_TERMINAL_TERMINFO_H_
#define BAC2STK_TERMINAL_TERMINFO_H_

#include <optional>

#include "terminal/line_drawing.h"

namespace terminal {

struct TerminfoEntry {
  int colours = 0;  // colors; 0 where the entry gives none
  // Empty unless the entry has smacs, rmacs and acsc.
  LineDrawingShift line_drawing;
};

// Returns what the database says of `term`; nothing where there is no
// database or it has no entry for `term`.
std::optional<TerminfoEntry> LookUpTerminfo(const char* term);

}  // namespace terminal

#endif  // BAC2STK_TERMINAL_TERMINFO_H_
