// SPDX-License-Identifier: MIT
// The built program inside a real terminal: a detached tmux session of its
// own, read back cell by cell with its colours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A single quote inside the text closes the quoted part, adds an escaped quote and opens a new
// part, so it's becomes 'it'\''s'. The shell then takes everything else literally, dollar signs
// and backslashes included.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// bac2stk with `args`, as a shell command line.
std::string Command(const std::vector<std::string>& args) {
  // The program's path is quoted like the arguments, so the result can be embedded in a larger
  // script or typed at a prompt, as Start() and the job tests do.
  std::string command = Quote(testing_support::Bac2stk());
  for (const std::string& a : args) {
    command.push_back(' ');
    command.append(Quote(a));
  }
  return command;
}

// Runs the command through the shell and returns its standard output. The exit status is dropped,
// and a pipe that can't be opened gives an empty string, so callers can't tell a failure from no
// output.
std::string Output(const std::string& command) {
  std::string text;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
    text.append(buffer, n);
  pclose(p);
  return text;
}

// One cell as the terminal shows it.
struct Shown {
  // These defaults also fill the cells that Read() adds as padding, so a cell tmux didn't report
  // counts as a blank in the terminal's default colours.
  std::string glyph = " ";
  char colours = '.';  // W white on black, g light grey on black, . default
  bool line_drawing = false;  // drawn from the DEC Special Graphics set
};

// What the line-drawing set's letters show.
std::string LineDrawingGlyph(char c) {
  // Translating the letters lets one expected string such as kTop match a frame drawn either with
  // UTF-8 box characters or with the line-drawing set. Other characters stand for themselves.
  switch (c) {
    case 'l':
      return "┌";
    case 'q':
      return "─";
    case 'k':
      return "┐";
    case 'x':
      return "│";
    case 'm':
      return "└";
    case 'j':
      return "┘";
    default:
      return std::string(1, c);
  }
}

// A snapshot of the screen. Coordinates given to its methods count from 1, as terminals do, while
// the vectors count from 0.
struct Capture {
  std::vector<std::vector<Shown>> rows;  // [row - 1][column - 1]
  // Stays 0, which is no valid column, when tmux's answer about the cursor can't be parsed.
  int cursor_column = 0;
  int cursor_row = 0;
  // Neither coordinate is checked: both must lie between 1 and the size the terminal was made
  // with.
  const Shown& At(int column, int row) const {
    return rows[size_t(row - 1)][size_t(column - 1)];
  }
  // Compares cursor, glyphs, colours and character set. Column counts aren't compared, so both
  // captures must come from terminals of the same width; Read() gives every row that width.
  bool Same(const Capture& other) const {
    if (cursor_column != other.cursor_column ||
        cursor_row != other.cursor_row || rows.size() != other.rows.size()) {
      return false;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t col = 0; col < rows[r].size(); ++col) {
        if (rows[r][col].glyph != other.rows[r][col].glyph ||
            rows[r][col].colours != other.rows[r][col].colours ||
            rows[r][col].line_drawing != other.rows[r][col].line_drawing) {
          return false;
        }
      }
    }
    return true;
  }
  std::string Text(int row) const {
    std::string text;
    for (const Shown& s : rows[size_t(row - 1)]) text += s.glyph;
    // Trailing blanks are cut. On a row of blanks alone the search returns npos, and adding 1
    // wraps it to 0, which gives an empty string; tests therefore compare blank rows with "".
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

// Takes the colour numbers Read() keeps: 0 to 7 for the normal colours, 8 to 15 for the bright
// ones, -1 for the default. A mixture not listed here becomes '?', which no test expects, so it
// shows up as a mismatch.
char ColourKey(int fg, int bg) {
  if (fg == 15 && bg == 0) return 'W';
  if (fg == 7 && bg == 0) return 'g';
  if (fg < 0 && bg < 0) return '.';
  return '?';
}

// One tmux server with one session, called t, on a socket in a temporary folder. A test calls
// Start() or StartShell() once, then works through the files the run leaves in that folder and
// through Read(). The members' order matters: socket_ is built from dir_, so dir_ has to be
// declared first.
class TmuxTerminal {
 public:
  explicit TmuxTerminal(std::string cwd, int width = 80, int height = 25)
      : cwd_(std::move(cwd)),
        width_(width),
        height_(height),
        socket_(dir_ / "socket") {
    // A status line would take one of the rows from the program, and the tests count on the full
    // height.
    WriteFile(dir_ / "tmux.conf", "set -g status off\n");
  }
  // The body runs before the members are destroyed, so the server is gone before its folder and
  // socket are.
  ~TmuxTerminal() { Tmux("kill-server"); }

  // Runs bac2stk with `args` in the terminal, in the foreground, then keeps
  // the terminal as the program left it. `redirect` is appended to the
  // command. Pid() tells the program's process.
  void Start(const std::vector<std::string>& args, const std::string& env = "",
             const std::string& redirect = "") {
    // The shell survives a Ctrl-C meant for the program; a trap, unlike an
    // ignored signal, is not passed on to it. The pid file is written whole
    // before it has its name. tmux hands its own locale on; LANG decides
    // unless `env` says else.
    std::string script =
        "trap : INT\nunset LC_ALL LC_CTYPE\ncd " + Quote(cwd_) +
        "\nexport LANG=C.UTF-8 " + env + "\nstty -a >" +
        Quote(dir_ / "modes.before") +
        "\nsh -c 'echo $$ >\"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec "
        "\"$@\"' " +
        Quote(dir_ / "pid") + " " + Command(args) + " " + redirect;
    // The status has to be saved straight after the program, before another command changes $?. It
    // gets its final name only after modes.after and typed are written, so once WaitForEnd()
    // returns, ModesKept() and TypedAhead() have complete files to read. The closing sleep keeps
    // the session, and with it the screen, alive for Read().
    script += "\necho $? >" + Quote(dir_ / "status.tmp") + "\nstty -a >" +
              Quote(dir_ / "modes.after") +
              // Whatever was typed while the program ran, and kept.
              "\ntimeout --foreground 0.3 head -n 1 >" + Quote(dir_ / "typed") +
              "\nmv " + Quote(dir_ / "status.tmp") + " " +
              Quote(dir_ / "status") + "\nexec sleep 600\n";
    WriteFile(dir_ / "run.sh", script);
    NewSession("sh " + Quote(dir_ / "run.sh"));
  }

  // An interactive shell with job control, as a user has; Type() gives it
  // command lines.
  void StartShell() {
    // Without startup files and with a fixed prompt, the screen is the same for every user.
    // Waiting for the prompt makes sure the shell is up before a test types.
    NewSession("env LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile -i");
    WaitFor(1, "$");
  }
  void Type(const std::string& line) {
    // With -l tmux sends the text as it is, so a word that is also a key name isn't turned into
    // that key. Enter therefore needs a call of its own.
    Tmux("send-keys -t t -l " + Quote(line));
    Tmux("send-keys -t t Enter");
  }
  // A file of this terminal's own folder.
  std::string File(const std::string& name) const { return dir_ / name; }

  // The exit status once the program has ended.
  int WaitForEnd() {
    // On a timeout the failure is already recorded, and -1 can't be mistaken for an exit status.
    if (!WaitForFile("status")) return -1;
    return std::stoi(ReadFile(dir_ / "status"));
  }
  // The program's process.
  int Pid() {
    // The small shell that writes the file then replaces itself with the program through exec, so
    // the number it wrote is the program's own.
    if (!WaitForFile("pid")) return -1;
    return std::stoi(ReadFile(dir_ / "pid"));
  }
  bool WaitForFile(const std::string& name) {
    // Polls every 10 ms, 1000 times, so a missing file is given up after about ten seconds.
    for (int i = 0; i < 1000; ++i) {
      if (access((dir_ / name).c_str(), F_OK) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "timed out waiting for the file " << name;
    return false;
  }
  // What reached the reader that runs after the program; empty when the pending input was
  // discarded. Complete only after WaitForEnd().
  std::string TypedAhead() { return ReadFile(dir_ / "typed"); }
  // Compares two full stty listings as text, so a single changed setting makes them differ. For a
  // program run by StartShell() the test has to write both files itself.
  bool ModesKept() {
    return ReadFile(dir_ / "modes.before") == ReadFile(dir_ / "modes.after");
  }

  // The text is deliberately not quoted: tmux gets each word as a key, so "x y z Enter" is four
  // key presses.
  void SendKeys(const std::string& keys) { Tmux("send-keys -t t " + keys); }

  // Waits until `text` shows on `row` and the terminal has settled, then
  // reads it.
  Capture WaitFor(int row, const std::string& text) {
    Capture c = Read();
    for (int i = 0; i < 500; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const Capture again = Read();
      // Settled means two reads in a row, at least 10 ms apart, were identical. Looking for the
      // text alone could catch a screen that is only half drawn.
      const bool settled = again.Same(c);
      c = again;
      if (settled && c.Text(row).find(text) != std::string::npos) return c;
    }
    ADD_FAILURE() << "timed out waiting for \"" << text << "\" on row " << row
                  << "; it reads \"" << c.Text(row) << "\"";
    // The last capture is returned even after a timeout, so the caller's own checks still run and
    // show what was there.
    return c;
  }

  // Asks tmux for the cursor and then for the screen, and turns the escape sequences in the answer
  // back into a colour and character set for each cell.
  Capture Read() {
    Capture c;
    const std::string cursor =
        Tmux("display -p -t t '#{cursor_x} #{cursor_y}'");
    if (std::sscanf(cursor.c_str(), "%d %d", &c.cursor_column, &c.cursor_row) ==
        2) {
      // tmux counts the cursor's position from 0, the tests from 1.
      ++c.cursor_column;
      ++c.cursor_row;
    }
    // The -e option adds the colour sequences and -N keeps trailing blanks, without which the
    // background of the empty part of a row couldn't be checked.
    const std::string screen = Tmux("capture-pane -p -e -N -t t");
    // These three carry over from cell to cell and across line ends, since tmux writes a sequence
    // only where something changes.
    int fg = -1, bg = -1;
    bool line_drawing = false;  // tmux marks such cells with SO and SI
    c.rows.emplace_back();
    for (size_t i = 0; i < screen.size();) {
      const unsigned char ch = static_cast<unsigned char>(screen[i]);
      if (ch == '\n') {
        c.rows.emplace_back();
        ++i;
      } else if (ch == 0x0E || ch == 0x0F) {
        line_drawing = ch == 0x0E;
        ++i;
      } else if (ch == 0x1b && i + 1 < screen.size() && screen[i + 1] == '[') {
        // Finds the letter that ends the sequence. Only those ending in m set colours; the others
        // are skipped whole.
        const size_t end = screen.find_first_of("mABCDHJK", i + 2);
        std::string params = screen.substr(i + 2, end - i - 2);
        if (screen[end] == 'm') {
          // A sequence without parameters means a reset, the same as 0.
          if (params.empty()) params = "0";
          size_t at = 0;
          // Handles the parameters one by one, in order. For "0;97;40" the colours are reset, then
          // the foreground becomes 97 - 90 + 8 = 15 and the background 0, which ColourKey() calls
          // 'W'. Attributes such as bold are passed over.
          while (at <= params.size()) {
            size_t semi = params.find(';', at);
            if (semi == std::string::npos) semi = params.size();
            const int p = std::stoi(params.substr(at, semi - at));
            if (p == 0) fg = bg = -1;
            if (p >= 30 && p <= 37) fg = p - 30;
            if (p >= 90 && p <= 97) fg = p - 90 + 8;
            if (p == 39) fg = -1;
            if (p >= 40 && p <= 47) bg = p - 40;
            if (p == 49) bg = -1;
            at = semi + 1;
          }
        }
        i = end + 1;
      } else {
        // The first byte gives the length of a UTF-8 character: "─" starts with 0xE2, so its three
        // bytes make one cell.
        size_t len = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
        const std::string glyph = screen.substr(i, len);
        c.rows.back().push_back(
            {line_drawing ? LineDrawingGlyph(glyph[0]) : glyph,
             ColourKey(fg, bg), line_drawing});
        i += len;
      }
    }
    // The newline after the last row has opened one row too many, which is cut here; rows or cells
    // that are lacking are filled with default ones. At() relies on this exact size.
    c.rows.resize(size_t(height_));
    for (auto& row : c.rows) row.resize(size_t(width_));
    return c;
  }

 private:
  void NewSession(const std::string& command) {
    // The first command on a socket starts the server, so this is where the configuration file has
    // to be named.
    Tmux("-f " + Quote(dir_ / "tmux.conf") + " new-session -d -x " +
         std::to_string(width_) + " -y " + std::to_string(height_) + " -s t " +
         command);
  }
  std::string Tmux(const std::string& command) {
    // Each call blocks until tmux has answered. Error messages are dropped, so a failed command
    // reads as empty output. The UTF-8 locale is for tmux itself; the program's locale is set in
    // the session.
    return Output("LC_ALL=C.UTF-8 tmux -u -S " + Quote(socket_) + " " +
                  command + " 2>/dev/null");
  }

  TempDir dir_;
  std::string cwd_;
  int width_;
  int height_;
  std::string socket_;
};

std::string Repeat(const char* glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

// The frame is 36 columns wide and starts after 21 blanks, so it covers columns 22 to 57 and
// leaves 23 free on an 80-column screen. The strings below are built from this one, so it must
// come first.
const std::string kPad(21, ' ');
const std::string kTop = kPad + "┌" + Repeat("─", 34) + "┐";
const std::string kMiddle = kPad + "│  BAC2STK................Working  │";
const std::string kBottom = kPad + "└" + Repeat("─", 34) + "┘";

// Rows 10 to 12 hold the frame in white and the banner in light grey; every
// other cell is a white-on-black blank.
void ExpectProgressScreen(const Capture& c, int width, int height) {
  for (int row = 1; row <= height; ++row) {
    const std::string expected = row == 10   ? kTop
                                 : row == 11 ? kMiddle
                                 : row == 12 ? kBottom
                                             : "";
    EXPECT_EQ(c.Text(row), expected) << "row " << row;
    for (int column = 1; column <= width; ++column) {
      // The left border is in column 22 and two blanks follow; the banner's 7 + 16 + 7 = 30
      // characters then fill columns 25 to 54.
      const bool banner = row == 11 && column >= 25 && column <= 54;
      EXPECT_EQ(c.At(column, row).colours, banner ? 'g' : 'W')
          << "column " << column << ", row " << row;
    }
  }
}

void ExpectAllColours(const Capture& c, char colours, int from_row = 1) {
  // The assertion stops at the first wrong cell, which spares a report for each of the 2000 cells.
  // It leaves only this function; the calling test goes on.
  for (size_t row = size_t(from_row - 1); row < c.rows.size(); ++row) {
    for (size_t column = 0; column < c.rows[row].size(); ++column) {
      ASSERT_EQ(c.rows[row][column].colours, colours)
          << "column " << column + 1 << ", row " << row + 1;
    }
  }
}

using TerminalTest = testing_support::HistoryFoldersTest;

TEST_F(TerminalTest, ProgressScreenWhileConvertingThenAClearedScreen) {
  // The held .BAC keeps the conversion waiting until FeedHeldBac(), so the progress screen can be
  // read at leisure.
  HoldBac();
  TmuxTerminal terminal(dir_.path());
  terminal.Start(Args());
  const Capture during = terminal.WaitFor(11, "Working");
  ExpectProgressScreen(during, 80, 25);
  EXPECT_EQ(during.cursor_column, 1);
  EXPECT_EQ(during.cursor_row, 12);

  FeedHeldBac("\"01/02/95\",1,2.50,3.0,4.0,5\r\n");
  EXPECT_EQ(terminal.WaitForEnd(), 0);
  // Once the program has ended, the screen is blank but keeps light grey on black, with the cursor
  // at the top left.
  const Capture after = terminal.Read();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(after.Text(row), "");
  ExpectAllColours(after, 'g');
  EXPECT_EQ(after.cursor_column, 1);
  EXPECT_EQ(after.cursor_row, 1);
  EXPECT_TRUE(terminal.ModesKept());
  // The date is rewritten as 1995-01-02, the second field is dropped, and the prices lose their
  // trailing zeros: 2.50 becomes 2.5 and 3.0 becomes 3.
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "\"1995-01-02\",2.5,3,4,5\r\n");
}

TEST_F(TerminalTest, CentringAssumes80ColumnsOnALargerTerminal) {
  HoldBac();
  TmuxTerminal terminal(dir_.path(), 100, 30);
  terminal.Start(Args());
  // The expected strings still begin with 21 blanks, so the frame must stay in columns 22 to 57
  // and rows 10 to 12, while the colours must reach all 100 columns and 30 rows.
  ExpectProgressScreen(terminal.WaitFor(11, "Working"), 100, 30);
  FeedHeldBac("");
  EXPECT_EQ(terminal.WaitForEnd(), 0);
}

TEST_F(TerminalTest, UsageReport) {
  TmuxTerminal terminal(dir_.path());
  // The script changes to the fixture's folder first, so the relative names and the file stdout
  // belong there and not to the terminal's own folder.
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

TEST_F(TerminalTest, NamesShowAsTheLocaleSpellsThem) {
  TmuxTerminal terminal(dir_.path());
  terminal.Start({"café", "b", "c"});
  EXPECT_EQ(terminal.WaitForEnd(), 1);
  // The script sets a UTF-8 locale, in which the two bytes of é show as a single cell.
  EXPECT_EQ(terminal.Read().Text(6), "You used.. BAC2STK café b c");
}

TEST_F(TerminalTest, UsageReportWhoseSixthLineWraps) {
  TmuxTerminal terminal(dir_.path());
  // The line is 19 + 76 + 4 = 99 characters long: 80 fill row 6, the other 19 go to row 7, and the
  // cursor ends on row 8 instead of 7.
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
  // An ordinary file given as the .STK folder makes the run fail after the frame has been drawn.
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
  // The report is 31 characters long, so the old border shows again from column 32: 25 dashes up
  // to column 56, then the corner in 57.
  for (int column = 32; column <= 57; ++column)
    bottom += c.At(column, 12).glyph;
  EXPECT_EQ(c.Text(12), report + bottom);
  EXPECT_EQ(bottom, Repeat("─", 25) + "┘");
  EXPECT_EQ(c.At(31, 12).colours, '.');  // written after the reset
  EXPECT_EQ(c.At(32, 12).colours, 'W');
  EXPECT_EQ(c.cursor_column, 1);
  EXPECT_EQ(c.cursor_row, 13);
  EXPECT_TRUE(terminal.ModesKept());
}

// With standard error redirected, the screen is drawn as ever, and the log
// gets the final screen's text and, on a failure, the diagnostic line.
TEST_F(TerminalTest, ReportsReachARedirectedStandardError) {
  {
    TmuxTerminal terminal(dir_.path());
    terminal.Start({"bac", "stk", "MSFT"}, "", "2>usage.log");
    EXPECT_EQ(terminal.WaitForEnd(), 1);
    const Capture c = terminal.Read();
    EXPECT_EQ(c.Text(1), "Incorrect Parameter - NAMED .BAC FILE NOT THERE");
    EXPECT_EQ(c.Text(6), "You used.. BAC2STK bac stk MSFT");
    EXPECT_EQ(c.cursor_row, 7);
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
  // The log holds the frame and the system's reason for the failure; the "Runtime error" line
  // appears on the screen alone.
  EXPECT_EQ(ReadFile(dir_ / "failure.log"),
            kTop + "\n" + kMiddle + "\n" + kBottom + "\nbac2stk: " +
                (dir_ / "afile/IBM.STK") + ": Not a directory\n");
  EXPECT_TRUE(terminal.ModesKept());
}

TEST_F(TerminalTest, CtrlCDuringAConversionTakesEffectWhenItEnds) {
  HoldBac();
  TmuxTerminal terminal(dir_.path());
  terminal.Start(Args());
  terminal.WaitFor(11, "Working");
  terminal.SendKeys("C-c");
  terminal.SendKeys("x y z Enter");  // typed ahead: dropped, never shown
  // Gives the program time to react, so that an unchanged screen shows the interrupt is being held
  // back and not merely late.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ExpectProgressScreen(terminal.Read(), 80, 25);
  FeedHeldBac("\"01/02/95\",1,2.50\r\n\"01/03/95\",1,3.50\r\n");
  EXPECT_EQ(terminal.WaitForEnd(), 255);
  const Capture c = terminal.Read();
  // The cleared screen shows the interrupt on its first row, and the cursor waits below it.
  EXPECT_EQ(c.Text(1), "^C");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(c.Text(row), "");
  ExpectAllColours(c, 'g');
  EXPECT_EQ(c.cursor_column, 1);
  EXPECT_EQ(c.cursor_row, 2);
  EXPECT_TRUE(terminal.ModesKept());
  EXPECT_EQ(terminal.TypedAhead(), "");
  // Both lines are there: the interrupt didn't cut the conversion short.
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"),
            "\"1995-01-02\",2.5\r\n\"1995-01-03\",3.5\r\n");
}

TEST_F(TerminalTest, ASignalDuringAConversionGivesTheTerminalBack) {
  HoldBac();
  // Every run below is ended before it gets any data, so this earlier .STK has to survive all of
  // them.
  WriteFile(dir_ / "stk/IBM.STK", "old\r\n");
  for (int signal_number :
       {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE}) {
    TmuxTerminal terminal(dir_.path());
    terminal.Start(Args());
    terminal.WaitFor(11, "Working");
    kill(terminal.Pid(), signal_number);
    // The shell reports a process ended by a signal as 128 plus the signal's number, such as 128 +
    // 15 = 143 for SIGTERM.
    EXPECT_EQ(terminal.WaitForEnd(), 128 + signal_number);
    EXPECT_TRUE(terminal.ModesKept()) << strsignal(signal_number);
    // A single name in the folder means that no temporary file was left behind either.
    EXPECT_EQ(testing_support::ListDir(dir_ / "stk"),
              std::vector<std::string>{"IBM.STK"});
    EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "old\r\n");
  }
}

// A job in the background leaves the terminal to the shell: it draws
// nothing, changes no mode, and is never stopped for touching it.
TEST_F(TerminalTest, ABackgroundJobCompletesWithoutTheTerminal) {
  WriteFile(dir_ / "bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  TmuxTerminal terminal(dir_.path());
  terminal.StartShell();
  // The test uses the same file names as Start()'s script, so WaitForEnd() and ModesKept() work
  // for a job started by hand too.
  const std::string before = terminal.File("modes.before");
  const std::string status = terminal.File("status");
  // With tostop set, a background job that writes to the terminal is stopped by SIGTTOU. The modes
  // are saved after the change, so it doesn't count as a difference later.
  terminal.Type("stty tostop; stty -a >" + Quote(before));
  terminal.Type(Command(Args()) + " &");
  // wait returns the job's own exit status. As in Start(), the status file gets its name last,
  // when modes.after is complete.
  terminal.Type("wait $!; echo $? >" + Quote(status + ".tmp") + "; stty -a >" +
                Quote(terminal.File("modes.after")) + "; mv " +
                Quote(status + ".tmp") + " " + Quote(status));
  EXPECT_EQ(terminal.WaitForEnd(), 0);  // 128 + SIGTTOU when stopped
  EXPECT_TRUE(terminal.ModesKept());
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "\"1995-01-02\",2.5\r\n");
  const Capture c = terminal.Read();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(c.Text(row).find("Working"), std::string::npos);
  }
}

TEST_F(TerminalTest, AJobMovedToTheBackgroundCompletes) {
  HoldBac();
  TmuxTerminal terminal(dir_.path());
  terminal.StartShell();
  const std::string status = terminal.File("status");
  terminal.Type("stty tostop; stty -a >" +
                Quote(terminal.File("modes.before")));
  terminal.Type(Command(Args()));
  terminal.WaitFor(11, "Working");
  terminal.SendKeys("C-z");
  // Lets the shell notice the stopped job and take the terminal back before the next line is
  // typed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  terminal.Type("bg");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The data comes only after bg, so the conversion has to finish in the background, with tostop
  // still set.
  FeedHeldBac("\"01/02/95\",1,2.50\r\n");
  // %1 is the job resumed above, the first one of this shell.
  terminal.Type("wait %1; echo $? >" + Quote(status + ".tmp") + "; stty -a >" +
                Quote(terminal.File("modes.after")) + "; mv " +
                Quote(status + ".tmp") + " " + Quote(status));
  EXPECT_EQ(terminal.WaitForEnd(), 0);
  EXPECT_TRUE(terminal.ModesKept());
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), "\"1995-01-02\",2.5\r\n");
}

TEST_F(TerminalTest, NoColorKeepsTheTerminalsColours) {
  HoldBac();
  TmuxTerminal terminal(dir_.path());
  // The variable lands on the script's export line and so reaches the program. The frame is still
  // drawn, but every cell must keep the default colours.
  terminal.Start(Args(), "NO_COLOR=1");
  const Capture c = terminal.WaitFor(11, "Working");
  EXPECT_EQ(c.Text(10), kTop);
  EXPECT_EQ(c.Text(11), kMiddle);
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
  // Each run fails on purpose, so one capture shows both the frame and the plain report written
  // over it.
  for (const Case& k : cases) {
    TmuxTerminal terminal(dir_.path());
    terminal.Start({dir_ / "bac", dir_ / "afile", "IBM"}, k.env);
    EXPECT_EQ(terminal.WaitForEnd(), 3) << k.env;
    const Capture c = terminal.Read();
    EXPECT_EQ(c.Text(10), k.top) << k.env;
    EXPECT_EQ(c.Text(11), k.middle) << k.env;
    EXPECT_EQ(c.Text(12), "Runtime error 003 at 0002:00A7." + k.bottom_end)
        << k.env;
    for (int column = 1; column <= 80; ++column) {
      // Row 10 is border from column 22 to 57, row 11 has border only at those two ends, and in
      // row 12 it begins at column 32, after the report's 31 characters.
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
  WriteFile(terminfo / "entry",
            "bac2stk-test|a terminal only terminfo knows,\n"
            "\tam, colors#8, cols#80, lines#25,\n"
            "\tacsc=``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~,\n"
            "\tsmacs=\\E(0, rmacs=\\E(B, sgr0=\\E[0m,\n");
  // The second case needs the compiled entry, so the test stops here if tic fails.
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
    // LANG=C follows the script's own LANG on the export line and replaces it. Without UTF-8 the
    // frame has to rely on the line-drawing set, which is what the cases examine.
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
    // Column 30 lies inside the banner, which is light grey wherever the frame is white and
    // uncoloured wherever the frame is.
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
  // Each turn takes the text up to the next newline and moves one row down, so row ends just below
  // the last line of the help.
  for (size_t start = 0; start < help.size(); ++row) {
    const size_t end = help.find('\n', start);
    EXPECT_EQ(c.Text(row), help.substr(start, end - start)) << "row " << row;
    start = end + 1;
  }
  EXPECT_EQ(c.Text(1), "Usage: bac2stk BACDIR STKDIR TICKER");
  const int end_row = row;
  for (; row <= 25; ++row) EXPECT_EQ(c.Text(row), "");
  // The screen's colours never came.
  ExpectAllColours(c, '.');
  // The help ends with a newline, so the cursor stands on the first row after it.
  EXPECT_EQ(c.cursor_row, end_row);
  EXPECT_TRUE(terminal.ModesKept());
}

}  // namespace
