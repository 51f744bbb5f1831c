// Which terminals can draw the frame from their DEC Special Graphics set, by
// their TERM name.
#ifndef BAC2STK_TERMINAL_LINE_DRAWING_H_
#define BAC2STK_TERMINAL_LINE_DRAWING_H_

namespace terminal {

// What switches a terminal to its DEC Special Graphics set and back: ESC ( 0
// and ESC ( B on the VT100, its successors and the emulators of the xterm
// and screen kind, G1 and SO/SI on the Linux console; empty texts for a
// terminal without the set (or one not known to have it).
struct LineDrawingShift {
  const char* in = "";
  const char* out = "";
};
LineDrawingShift LineDrawingShiftFor(const char* term);

}  // namespace terminal

#endif  // BAC2STK_TERMINAL_LINE_DRAWING_H_
