// SPDX-License-Identifier: MIT
// What the terminal shows, cell by cell, so that each system's terminal
// draws only what changed; and what the environment asks of the screen.
// The same for every system.
#ifndef BAC2STK_TERMINAL_SHOWN_CELLS_H_
#define BAC2STK_TERMINAL_SHOWN_CELLS_H_

#include <vector>

#include "screen/screen.h"

namespace terminal {

// Returns whether TERM asks for no screen: "dumb" does, and so does a TERM
// that is unset or empty where a terminal is known only by its TERM
// (`term_names_terminal`).
bool TermAsksNoScreen(bool term_names_terminal);
// Returns whether NO_COLOR asks for no colour: set and not empty.
bool NoColourAsked();

class ShownCells {
 public:
  // Starts over, knowing nothing shown, when the screen's size changed.
  void Fit(const screen::Screen& screen);
  // The terminal may show anything now: all is drawn afresh next time.
  void Forget() { known_ = false; }

  // Returns whether the cell differs from what the terminal shows.
  // REQUIRES: Fit() with this screen's size.
  bool Differs(const screen::Screen& screen, int column, int row) const;
  // Puts in `*first` and `*last` the first and last rows with a cell that
  // differs; 0 and 0 for none.
  void ChangedRows(const screen::Screen& screen, int* first, int* last) const;
  // Records the cell as drawn; Drawn() once all that differed is.
  void Record(const screen::Screen& screen, int column, int row);
  void Drawn() { known_ = true; }

 private:
  size_t Index(int column, int row) const {
    return static_cast<size_t>((row - 1) * width_ + (column - 1));
  }

  int width_ = 0;
  std::vector<screen::Cell> cells_;
  bool known_ = false;
};

}  // namespace terminal

#endif  // BAC2STK_TERMINAL_SHOWN_CELLS_H_
