// SPDX-License-Identifier: MIT
// What the built program shows in a real terminal (tests/support/
// tmux_terminal.h): the progress screen and the cleared screen after it,
// the usage and failure reports, a redirected standard error, and the
// frame and colours each locale, terminal kind and NO_COLOR give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/tmux_terminal.h"

namespace {

using testing_support::Capture;
using testing_support::ExpectAllColours;
using testing_support::ExpectProgressScreen;
using testing_support::kBottom;
using testing_support::kMiddle;
using testing_support::kPad;
using testing_support::kTop;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::Repeat;
using testing_support::TempDir;
using testing_support::TmuxTerminal;
using testing_support::WriteFile;

using TerminalTest = testing_support::HistoryFoldersTest;

using TerminalTest = testing_support::HistoryFoldersTest;

// The .BAC is held before the program starts, so the conversion waits for input and the progress
// screen stands still for as long as the capture needs. FeedHeldBac then lets the run finish, and
// a second capture shows what it leaves behind.
TEST_F(TerminalTest, ProgressScreenWhileConvertingThenAClearedScreen) {
  HoldBac();
  TmuxTerminal terminal(dir_.path());
  terminal.Start(Args());
  const Capture during = terminal.WaitFor(11, "Working");
  ExpectProgressScreen(during, 80, 25);
  // The cursor rests at the left end of row 12, which is also the row of the frame's bottom line.
  // A failure report that starts at the cursor therefore lands on that line.
  EXPECT_EQ(during.cursor_column, 1);
  EXPECT_EQ(during.cursor_row, 12);

  FeedHeldBac("\"01/02/95\",1,2.50,3.0,4.0,5\r\n");
  EXPECT_EQ(terminal.WaitForEnd(), 0);
  const Capture after = terminal.Read();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(after.Text(row), "");
  // Blank text alone would not tell a screen cleared in the program's colours from one reset to
  // the terminal's own. The 'g' in each cell shows that the colours stay after a conversion that
  // succeeds.
  ExpectAllColours(after, 'g');
  EXPECT_EQ(after.cursor_column, 1);
  EXPECT_EQ(after.cursor_row, 1);
  EXPECT_TRUE(terminal.ModesKept());
  // The date turns from month/day/two-digit year into 1995-01-02, the field after it (1) is
  // dropped, and the prices lose their trailing zeros: 2.50 becomes 2.5 and 3.0 becomes 3.
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "\"1995-01-02\",2.5,3,4,5\r\n");
}

TEST_F(TerminalTest, CentringAssumes80ColumnsOnALargerTerminal) {
  HoldBac();
  TmuxTerminal terminal(dir_.path(), 100, 30);
  terminal.Start(Args());
  // The word is awaited in row 11 although the terminal has 30 rows, the same row as on one of 25.
  // The larger size is passed on so that the check covers the whole of the bigger screen.
  ExpectProgressScreen(terminal.WaitFor(11, "Working"), 100, 30);
  // Feeding nothing still ends the wait: an empty .BAC counts as converted, with status 0.
  FeedHeldBac("");
  EXPECT_EQ(terminal.WaitForEnd(), 0);
}

TEST_F(TerminalTest, UsageReport) {
  TmuxTerminal terminal(dir_.path());
  // The folders are given as relative names, so the last line of the report can be compared with a
  // fixed text that holds no temporary path.
  terminal.Start({"bac", "stk", "MSFT"}, "", ">stdout");
  EXPECT_EQ(terminal.WaitForEnd(), 1);
  const Capture c = terminal.Read();
  const std::string used = "You used.. BAC2STK bac stk MSFT";
  const std::vector<std::string> expected = {
      "Incorrect Parameter - NAMED .BAC FILE NOT THERE",
      "Correct command would be",
      "BAC2STK (path to .BAC files) (path to .STK files) (ticker)",
      "EXAMPLE... BAC2STK C:\\HIST\\BACKUP C:\\$STKDATA IBM",
      "",
      used};
  // Row r is compared with expected[r - 1] for the six lines of the report, the fifth of which is
  // blank. Rows 7 to 25 must be empty, so nothing from before the report may remain below it.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(c.Text(row), row <= 6 ? expected[size_t(row - 1)] : "");
  }
  ExpectAllColours(c, 'g');
  EXPECT_EQ(c.cursor_column, 1);
  EXPECT_EQ(c.cursor_row, 7);
  // Redirected standard output captures none of the screen.
  EXPECT_EQ(ReadFile(dir_ / "stdout"), "");
  EXPECT_TRUE(terminal.ModesKept());
}

// In UTF-8 the é takes two bytes but fills one cell. Row 6 must show it as that one letter, not as
// two stray characters or an escape.
TEST_F(TerminalTest, NamesShowAsTheLocaleSpellsThem) {
  TmuxTerminal terminal(dir_.path());
  terminal.Start({"café", "b", "c"});
  EXPECT_EQ(terminal.WaitForEnd(), 1);
  EXPECT_EQ(terminal.Read().Text(6), "You used.. BAC2STK café b c");
}

TEST_F(TerminalTest, UsageReportWhoseSixthLineWraps) {
  TmuxTerminal terminal(dir_.path());
  // "You used.. BAC2STK " takes 19 characters, this argument 76 and " b c" 4, which makes 99. On
  // 80 columns that fills row 6 and puts 19 characters in row 7, so the cursor ends in row 8, not
  // 7.
  const std::string long_arg = "/" + std::string(75, 'n');
  terminal.Start({long_arg, "b", "c"});
  EXPECT_EQ(terminal.WaitForEnd(), 1);
  const Capture c = terminal.Read();
  const std::string used = "You used.. BAC2STK " + long_arg + " b c";
  EXPECT_EQ(c.Text(6), used.substr(0, 80));
  EXPECT_EQ(c.Text(7), used.substr(80));
  EXPECT_EQ(c.cursor_column, 1);
  EXPECT_EQ(c.cursor_row, 8);
}

TEST_F(TerminalTest, FailureReportStartsAtTheCursorOverTheFrame) {
  WriteFile(dir_ / "bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  // A plain file stands where the .STK folder should be. The .BAC is there, so the run gets past
  // the usage report and draws its frame, then fails with status 3 when it needs afile/IBM.STK.
  WriteFile(dir_ / "afile", "");
  TmuxTerminal terminal(dir_.path());
  terminal.Start({dir_ / "bac", dir_ / "afile", "IBM"});
  EXPECT_EQ(terminal.WaitForEnd(), 3);
  const Capture c = terminal.Read();
  EXPECT_EQ(c.Text(10), kTop);
  EXPECT_EQ(c.Text(11), kMiddle);
  const std::string report = "Runtime error 003 at 0002:00A7.";
  // The report overwrites the left end of the bottom line; the rest stays.
  std::string bottom;
  // The report is 31 characters long and covers columns 1 to 31. The frame ends at column 57, so
  // 26 cells of its bottom line survive: 25 dashes and the corner. They are gathered by cell
  // because a box character is several bytes long, and a byte offset into the row's text would not
  // be a column.
  for (int column = 32; column <= 57; ++column)
    bottom += c.At(column, 12).glyph;
  EXPECT_EQ(c.Text(12), report + bottom);
  EXPECT_EQ(bottom, Repeat("─", 25) + "┘");
  EXPECT_EQ(c.At(31, 12).colours, '.');  // written after the reset
  // The first cell after the report still has the frame's 'W', so the reset before the report
  // changes the colours of new text only.
  EXPECT_EQ(c.At(32, 12).colours, 'W');
  EXPECT_EQ(c.cursor_column, 1);
  EXPECT_EQ(c.cursor_row, 13);
  EXPECT_TRUE(terminal.ModesKept());
}

// With standard error redirected, the screen is drawn as ever, and the log
// gets the final screen's text and, on a failure, the diagnostic line.
TEST_F(TerminalTest, ReportsReachARedirectedStandardError) {
  {
    // The inner block destroys this terminal before the second one is made for the same folder.
    TmuxTerminal terminal(dir_.path());
    terminal.Start({"bac", "stk", "MSFT"}, "", "2>usage.log");
    EXPECT_EQ(terminal.WaitForEnd(), 1);
    const Capture c = terminal.Read();
    EXPECT_EQ(c.Text(1), "Incorrect Parameter - NAMED .BAC FILE NOT THERE");
    EXPECT_EQ(c.Text(6), "You used.. BAC2STK bac stk MSFT");
    EXPECT_EQ(c.cursor_row, 7);
    // The whole log is compared, so one escape sequence or cursor movement in it would fail the
    // test. The blank fifth line is kept.
    EXPECT_EQ(ReadFile(dir_ / "usage.log"),
              "Incorrect Parameter - NAMED .BAC FILE NOT THERE\n"
              "Correct command would be\n"
              "BAC2STK (path to .BAC files) (path to .STK files) (ticker)\n"
              "EXAMPLE... BAC2STK C:\\HIST\\BACKUP C:\\$STKDATA IBM\n"
              "\n"
              "You used.. BAC2STK bac stk MSFT\n");
  }
  WriteFile(dir_ / "bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  WriteFile(dir_ / "afile", "");
  TmuxTerminal terminal(dir_.path());
  terminal.Start({dir_ / "bac", dir_ / "afile", "IBM"}, "", "2>failure.log");
  EXPECT_EQ(terminal.WaitForEnd(), 3);
  const Capture c = terminal.Read();
  EXPECT_EQ(c.Text(10), kTop);
  EXPECT_EQ(c.Text(11), kMiddle);
  EXPECT_EQ(c.Text(12).substr(0, 31), "Runtime error 003 at 0002:00A7.");
  EXPECT_EQ(c.cursor_row, 13);
  // The log holds the bottom line whole, since nothing overwrites it there as the report does on
  // the screen. The runtime error line is not in the log; the diagnostic with the path and the
  // system's reason is.
  EXPECT_EQ(ReadFile(dir_ / "failure.log"),
            kTop + "\n" + kMiddle + "\n" + kBottom + "\nbac2stk: " +
                (dir_ / "afile/IBM.STK") + ": Not a directory\n");
  EXPECT_TRUE(terminal.ModesKept());
}

TEST_F(TerminalTest, NoColorKeepsTheTerminalsColours) {
  HoldBac();
  TmuxTerminal terminal(dir_.path());
  terminal.Start(Args(), "NO_COLOR=1");
  const Capture c = terminal.WaitFor(11, "Working");
  EXPECT_EQ(c.Text(10), kTop);
  EXPECT_EQ(c.Text(11), kMiddle);
  // Only the colours go: the frame is drawn as usual, but no cell may have 'g' or 'W', not even
  // the blank ones.
  ExpectAllColours(c, '.');
  FeedHeldBac("");
  EXPECT_EQ(terminal.WaitForEnd(), 0);
}

TEST_F(TerminalTest, DumbTerminalGetsPlainText) {
  TmuxTerminal terminal(dir_.path());
  terminal.Start(Args("MSFT"), "TERM=dumb");
  EXPECT_EQ(terminal.WaitForEnd(), 1);
  const Capture c = terminal.Read();
  EXPECT_EQ(c.Text(1), "Incorrect Parameter - NAMED .BAC FILE NOT THERE");
  ExpectAllColours(c, '.');
}

// Where the locale's charset has no box characters, the frame comes from the
// terminal's line-drawing set, or from ASCII look-alikes where the terminal
// has no such set; the failure report after it is plain text again.
TEST_F(TerminalTest, FrameOutsideUtf8) {
  // A run that fails leaves its frame on the screen, while one that succeeds clears it. The frame
  // can thus be read after the end, without holding the .BAC.
  WriteFile(dir_ / "bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  WriteFile(dir_ / "afile", "");
  struct Case {
    const char* env;
    bool line_drawing;
    std::string top, middle, bottom_end;
  } cases[] = {
      {"LANG=C", true, kTop, kMiddle, Repeat("─", 25) + "┘"},
      {"LANG=C TERM=sun", false, kPad + "+" + std::string(34, '-') + "+",
       kPad + "|  BAC2STK................Working  |",
       std::string(25, '-') + "+"},
  };
  for (const Case& k : cases) {
    TmuxTerminal terminal(dir_.path());
    terminal.Start({dir_ / "bac", dir_ / "afile", "IBM"}, k.env);
    EXPECT_EQ(terminal.WaitForEnd(), 3) << k.env;
    const Capture c = terminal.Read();
    EXPECT_EQ(c.Text(10), k.top) << k.env;
    EXPECT_EQ(c.Text(11), k.middle) << k.env;
    EXPECT_EQ(c.Text(12), "Runtime error 003 at 0002:00A7." + k.bottom_end)
        << k.env;
    // The captured text is the same for line drawing as for UTF-8 box characters, so each cell's
    // flag has to tell them apart. The frame spans columns 22 to 57: all of them in row 10, only
    // the two sides in row 11, and 32 to 57 in row 12, where the report took the rest. A flag on
    // column 31 or before would mean that the report was written with line drawing still on.
    for (int column = 1; column <= 80; ++column) {
      const bool frame = column >= 22 && column <= 57;
      EXPECT_EQ(c.At(column, 10).line_drawing, k.line_drawing && frame)
          << k.env << ", column " << column;
      EXPECT_EQ(c.At(column, 11).line_drawing,
                k.line_drawing && (column == 22 || column == 57))
          << k.env << ", column " << column;
      EXPECT_EQ(c.At(column, 12).line_drawing,
                k.line_drawing && column >= 32 && frame)
          << k.env << ", column " << column;
    }
    EXPECT_TRUE(terminal.ModesKept());
  }
}

// The terminal's terminfo entry decides the line-drawing set and the
// colours; the list of names stands in only for a TERM it lacks.
TEST_F(TerminalTest, TerminfoDecidesLineDrawingAndColours) {
  if (!BAC2STK_TERMINFO) GTEST_SKIP() << "built without terminfo";
  WriteFile(dir_ / "bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  WriteFile(dir_ / "afile", "");
  // An entry of a name in no list: the switches of the xterm, eight colours.
  TempDir terminfo;
  // The entry gives a colour count but no strings that set a colour, and the case that uses it
  // still expects the frame in 'W'.
  WriteFile(terminfo / "entry",
            "bac2stk-test|a terminal only terminfo knows,\n"
            "\tam, colors#8, cols#80, lines#25,\n"
            "\tacsc=``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~,\n"
            "\tsmacs=\\E(0, rmacs=\\E(B, sgr0=\\E[0m,\n");
  // The entry is compiled into the temporary folder, which the case below names in TERMINFO, so
  // the system's own database is not touched.
  ASSERT_EQ(std::system(("tic -x -o " + Quote(terminfo.path()) + " " +
                         Quote(terminfo / "entry"))
                            .c_str()),
            0);
  struct Case {
    std::string env;
    char frame_colours;
  } cases[] = {
      {"TERM=vt100", '.'},  // line drawing through SO and SI, no colours
      {"TERM=bac2stk-test TERMINFO=" + Quote(terminfo.path()), 'W'},
      {"TERM=xterm-no-such-entry", 'W'},  // the list's xterm kind
  };
  for (const Case& k : cases) {
    TmuxTerminal terminal(dir_.path());
    // LANG=C rules out UTF-8 box characters, which leaves the frame to the line-drawing set.
    terminal.Start({dir_ / "bac", dir_ / "afile", "IBM"}, "LANG=C " + k.env);
    EXPECT_EQ(terminal.WaitForEnd(), 3) << k.env;
    const Capture c = terminal.Read();
    EXPECT_EQ(c.Text(10), kTop) << k.env;
    EXPECT_EQ(c.Text(11), kMiddle) << k.env;
    for (int column = 22; column <= 57; ++column) {
      EXPECT_TRUE(c.At(column, 10).line_drawing) << k.env << " " << column;
      EXPECT_EQ(c.At(column, 10).colours, k.frame_colours)
          << k.env << " " << column;
    }
    // Column 30 lies inside the box, on the T of BAC2STK, where the text has the screen's 'g' and
    // not the frame's 'W'.
    EXPECT_EQ(c.At(30, 11).colours, k.frame_colours == 'W' ? 'g' : '.')
        << k.env;
    EXPECT_TRUE(terminal.ModesKept()) << k.env;
  }
}

TEST_F(TerminalTest, HelpIsPlainTextWithoutTheScreen) {
  TmuxTerminal terminal(dir_.path());
  terminal.Start({"--help"});
  EXPECT_EQ(terminal.WaitForEnd(), 0);
  const Capture c = terminal.Read();
  // Line by line what it writes to a pipe, from the top row.
  const std::string help =
      testing_support::RunProgram(testing_support::Bac2stk(), {"--help"}).out;
  int row = 1;
  for (size_t start = 0; start < help.size(); ++row) {
    // For the first line, 35 characters long, end is 35 and the next start is 36, just past the
    // newline. The last newline brings start to help.size() and ends the loop.
    const size_t end = help.find('\n', start);
    EXPECT_EQ(c.Text(row), help.substr(start, end - start)) << "row " << row;
    start = end + 1;
  }
  // A fixed first line, because the loop above would compare nothing if the help were empty.
  EXPECT_EQ(c.Text(1), "Usage: bac2stk BACDIR STKDIR TICKER");
  // Saved before the next loop moves row on to 26: this is the row after the last line of help,
  // where the cursor must stand.
  const int end_row = row;
  for (; row <= 25; ++row) EXPECT_EQ(c.Text(row), "");
  // The screen's colours never came.
  ExpectAllColours(c, '.');
  EXPECT_EQ(c.cursor_row, end_row);
  EXPECT_TRUE(terminal.ModesKept());
}

}  // namespace
