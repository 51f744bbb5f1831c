// The controlling terminal, driven with ECMA-48 control sequences so that it
// shows what a Screen holds, cell by cell.
#ifndef BAC2STK_PLATFORM_TERMINAL_H_
#define BAC2STK_PLATFORM_TERMINAL_H_

#include <memory>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/screen.h"

namespace platform {

inline constexpr int kDefaultWidth = 80;
inline constexpr int kDefaultHeight = 25;

// What switches a terminal to its DEC Special Graphics set and back: ESC ( 0
// and ESC ( B on the VT100, its successors and the emulators of the xterm
// and screen kind, G1 and SO/SI on the Linux console; empty texts for a
// terminal without the set (or one not known to have it).
struct LineDrawingShift {
  const char* in = "";
  const char* out = "";
};
LineDrawingShift LineDrawingShiftFor(const char* term);

class Terminal {
 public:
  // Null when there is no controlling terminal, or TERM is unset or "dumb".
  // In the foreground, turns off the echo of typed keys for as long as the
  // program runs.
  static std::unique_ptr<Terminal> Open();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The terminal's size, or 80 by 25 when it cannot be read.
  int width() const { return width_; }
  int height() const { return height_; }

  // Whether the program is the terminal's foreground job. In the background
  // nothing is drawn and the modes are left alone.
  bool InForeground() const;

  // Draws what differs from what was drawn before, and the cursor.
  void Show(const Screen& screen);
  void DiscardTypedKeys();
  // Resets the attribute for later output and gives back the modes.
  void Close();

 private:
  Terminal(int fd, int width, int height, bool colour);

  int fd_;
  int width_;
  int height_;
  bool colour_;
  LineDrawingShift shift_;
  GlyphTable glyphs_;
  std::vector<Cell> shown_;
  bool shown_valid_ = false;
};

// The screen as lines of UTF-8 text: the rows from the first that is not
// blank to the last that is not, without trailing blanks, each ended by LF.
std::string PlainText(const Screen& screen);

}  // namespace platform

#endif  // BAC2STK_PLATFORM_TERMINAL_H_
