// SPDX-License-Identifier: MIT
// How a terminal switches to its line-drawing set and back: from its
// terminfo entry, or by its TERM name where it has no entry.
#ifndef BAC2STK_TERMINAL_LINE_DRAWING_H_
#define BAC2STK_TERMINAL_LINE_DRAWING_H_

#include <string>

namespace terminal {

// All empty for a terminal without the set (or one not known to have it).
struct LineDrawingShift {
  std::string enable;  // sent once, before the set is first used (enacs)
  std::string in;      // smacs
  std::string out;     // rmacs
  std::string set;     // acsc: VT100 letters and the characters drawing them
};

// Returns the shift from the hand-kept list, for a TERM the terminfo
// database does not know: ESC ( 0 and ESC ( B on the VT100, its successors
// and the emulators of the xterm and screen kind, G1 and SO/SI on the Linux
// console, the VT100's own letters.
LineDrawingShift LineDrawingShiftFor(const char* term);

}  // namespace terminal

#endif  // BAC2STK_TERMINAL_LINE_DRAWING_H_
