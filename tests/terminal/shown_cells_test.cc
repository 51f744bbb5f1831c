// SPDX-License-Identifier: MIT
#include "terminal/shown_cells.h"

#include <gtest/gtest.h>

#include "screen/screen.h"

namespace terminal {
namespace {

// Marks every cell of `screen` drawn.
void DrawAll(const screen::Screen& screen, ShownCells* shown) {
  // Rows and columns count from 1, so both loops include the upper bound.
  for (int row = 1; row <= screen.height(); ++row) {
    for (int column = 1; column <= screen.width(); ++column) {
      shown->Record(screen, column, row);
    }
  }
  shown->Drawn();
}

TEST(ShownCellsTest, OnlyWhatChangedSinceItWasDrawnDiffers) {
  screen::Screen screen(10, 4);
  ShownCells shown;
  shown.Fit(screen);
  // -1 is neither a row nor the 0 that stands for no row, so the checks below show that
  // ChangedRows wrote both values.
  int first = -1;
  int last = -1;
  shown.ChangedRows(screen, &first, &last);
  EXPECT_EQ(first, 1);  // nothing is known to be shown yet
  EXPECT_EQ(last, 4);
  DrawAll(screen, &shown);
  shown.ChangedRows(screen, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);

  // The column comes first: these two writes touch rows 2 and 3, which is the range ChangedRows
  // must give.
  screen.MoveCursor(3, 2);
  screen.Write("x");
  screen.MoveCursor(5, 3);
  screen.Write("y");
  EXPECT_TRUE(shown.Differs(screen, 3, 2));
  EXPECT_FALSE(shown.Differs(screen, 4, 2));
  shown.ChangedRows(screen, &first, &last);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 3);

  shown.Record(screen, 3, 2);
  shown.Record(screen, 5, 3);
  EXPECT_FALSE(shown.Differs(screen, 3, 2));
  // Cell (1, 1) was drawn and has not been written to since, so it can differ only because Forget
  // dropped the record.
  shown.Forget();
  EXPECT_TRUE(shown.Differs(screen, 1, 1));
}

TEST(ShownCellsTest, AnotherSizeStartsOver) {
  screen::Screen screen(10, 4);
  ShownCells shown;
  shown.Fit(screen);
  DrawAll(screen, &shown);
  // Fitting to the size it already has must keep what was recorded; only another size clears it.
  shown.Fit(screen);
  EXPECT_FALSE(shown.Differs(screen, 1, 1));
  // As many cells, another width: nothing drawn is where it was.
  const screen::Screen other(20, 2);
  shown.Fit(other);
  EXPECT_TRUE(shown.Differs(other, 1, 1));
}

}  // namespace
}  // namespace terminal
