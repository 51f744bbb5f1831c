// SPDX-License-Identifier: MIT
#include "terminal/shown_cells.h"

#include <cassert>
#include <cstdlib>
#include <string_view>

namespace terminal {

// Reads what the environment asks of the screen, and keeps a copy of the cells last drawn to
// compare a new screen with. A drawing pass calls Fit first, then Differs or ChangedRows, Record
// for the cells it draws, and Drawn at the end. After a change of size or Forget, every cell
// counts as different until Drawn is called.
bool TermAsksNoScreen(bool term_names_terminal) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return term_names_terminal;
  return std::string_view(term) == "dumb";
}

bool NoColourAsked() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color != nullptr && *no_color != '\0';
}

void ShownCells::Fit(const screen::Screen& screen) {
  const size_t cells = static_cast<size_t>(screen.width() * screen.height());
  // The width is compared as well, since 80 by 25 and 100 by 20 both have 2000 cells but index
  // them differently.
  if (cells_.size() != cells || width_ != screen.width()) {
    cells_.assign(cells, screen::Cell{});
    width_ = screen.width();
    known_ = false;
  }
}

bool ShownCells::Differs(const screen::Screen& screen, int column,
                         int row) const {
  assert(screen.width() == width_ && Index(column, row) < cells_.size());
  return !known_ || cells_[Index(column, row)] != screen.At(column, row);
}

void ShownCells::ChangedRows(const screen::Screen& screen, int* first,
                             int* last) const {
  *first = 0;
  *last = 0;
  for (int row = 1; row <= screen.height(); ++row) {
    for (int column = 1; column <= screen.width(); ++column) {
      if (Differs(screen, column, row)) {
        if (*first == 0) *first = row;
        *last = row;
        break;
      }
    }
  }
}

void ShownCells::Record(const screen::Screen& screen, int column, int row) {
  assert(screen.width() == width_ && Index(column, row) < cells_.size());
  cells_[Index(column, row)] = screen.At(column, row);
}

}  // namespace terminal
