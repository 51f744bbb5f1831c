// SPDX-License-Identifier: MIT
// The main sequence of the built program: the progress screen where no
// terminal shows it, and the options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"
#include "util/printable_name.h"

namespace app {
namespace {

std::string FrameRow(const char* left, const char* fill, const char* right) {
  std::string row = std::string(21, ' ') + left;
  for (int i = 0; i < 34; ++i) row += fill;
  return row + right + "\n";
}

// Without a terminal the screen reaches the log when the program ends, in
// UTF-8 whatever the locale, and then the failed step's file and the
// system's reason.
TEST(MainProgramTest, ProgressScreenStaysWhenAFileOperationFails) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "IBM.BAC", "");
  testing_support::RunOptions in_c;
  in_c.env = {"LANG=C", "LC_ALL=C"};
  for (const auto& options : {testing_support::RunOptions{}, in_c}) {
    const auto result = testing_support::RunProgram(
        testing_support::Bac2stk(),
        {dir.path().string(), dir / "IBM.BAC", "IBM"}, options);
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, FrameRow("┌", "─", "┐") + std::string(21, ' ') +
                              "│  BAC2STK................Working  │\n" +
                              FrameRow("└", "─", "┘") +
                              "bac2stk: " + (dir / "IBM.BAC/IBM.STK") +
                              ": Not a directory\n");
    EXPECT_EQ(result.out, "Runtime error 003 at 0002:00A7.\r\n");
  }
}

// Arguments are shown as the locale's charset spells them, in code page 437
// where it has the character; the files are opened by the bytes given.
TEST(MainProgramTest, NamesOnTheScreenFromTheLocale) {
  struct Case {
    const char* lang;
    const char* used;
  } cases[] = {
      {"LANG=C.UTF-8", "You used.. BAC2STK café ?uro x\n"},
      {"LANG=C", "You used.. BAC2STK caf?? ???uro x\n"},
  };
  for (const Case& c : cases) {
    testing_support::RunOptions options;
    options.env = {c.lang};
    const auto result = testing_support::RunProgram(
        testing_support::Bac2stk(), {"café", "€uro", "x"}, options);
    EXPECT_EQ(result.status, 1) << c.lang;
    EXPECT_THAT(result.err, testing::EndsWith(c.used)) << c.lang;
  }
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "café");
  std::filesystem::create_directories(dir / "stk");
  testing_support::WriteFile(dir / "café/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  testing_support::RunOptions options;
  options.env = {"LANG=C.UTF-8"};
  EXPECT_EQ(
      testing_support::RunProgram(testing_support::Bac2stk(),
                                  {dir / "café", dir / "stk", "IBM"}, options)
          .status,
      0);
  EXPECT_EQ(testing_support::ReadFile(dir / "stk/IBM.STK"),
            "\"1995-01-02\",2.5\r\n");
}

// The diagnostic line names the file of the step that failed, with the
// system's reason or, where the program refused, what the number means.
TEST(MainProgramTest, DiagnosticLineNamesTheFileAndTheReason) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "bac/DIR.BAC");
  std::filesystem::create_directories(dir / "stk/IBM.STK");
  // A folder name that would retitle and clear the terminal showing the log
  // and forge a line of its own.
  const std::string forged = "stk\x1b]2;t\x07\x1b[2J\nRuntime error 000\xff";
  std::filesystem::create_directories(dir / (forged + "/IBM.STK"));
  testing_support::WriteFile(dir / "bac/IBM.BAC", "");
  struct Case {
    const char* ticker;
    std::string stk;
    std::string line;
  } cases[] = {
      {"DIR", "stk", "bac2stk: " + (dir / "bac/DIR.BAC") + ": Is a directory"},
      {"IBM", "stk", "bac2stk: " + (dir / "stk/IBM.STK") + ": Is a directory"},
      {"IBM", forged,
       "bac2stk: " + dir.path().string() +
           "/stk\\033]2;t\\a\\033[2J\\nRuntime error 000\\xff/IBM.STK: "
           "Is a directory"},
  };
  for (const Case& c : cases) {
    const auto result = testing_support::RunProgram(
        testing_support::Bac2stk(), {dir / "bac", dir / c.stk, c.ticker});
    EXPECT_EQ(result.status, 5) << c.ticker;
    const std::string last =
        result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1);
    EXPECT_EQ(last, c.line + "\n") << c.ticker;
  }
}

// Everything written to a log is lines of printable UTF-8, whatever the
// names hold: the screen's text as well as the diagnostic line, for a usage
// report and for a failure.
TEST(MainProgramTest, NamesReachALogAsPrintableLines) {
  testing_support::TempDir dir;
  const std::string nasty =
      "x\x1b]2;t\x07\x1b[2J\nbac2stk: forged\r\x7f\xc2\x9b\xe2\x80\xae\xff";
  std::filesystem::create_directories(dir / "bac");
  std::filesystem::create_directories(dir / (nasty + "/IBM.STK"));
  testing_support::WriteFile(dir / "bac/IBM.BAC", "");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"a usage report", {dir / "bac", dir / "stk", nasty}, 1},
      {"a failure", {dir / "bac", dir / nasty, "IBM"}, 5},
  };
  for (const Case& c : cases) {
    const auto result =
        testing_support::RunProgram(testing_support::Bac2stk(), c.args);
    EXPECT_EQ(result.status, c.status) << c.what;
    ASSERT_FALSE(result.err.empty()) << c.what;
    EXPECT_EQ(result.err.back(), '\n') << c.what;
    int diagnostic_lines = 0;
    for (size_t at = 0, end;
         (end = result.err.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = result.err.substr(at, end - at);
      EXPECT_EQ(util::PrintableName(line), line) << c.what;
      if (line.rfind("bac2stk:", 0) == 0) ++diagnostic_lines;
    }
    // The screen's rows wrap where they may: only a failure's count is
    // fixed.
    if (c.status != 1) {
      EXPECT_EQ(diagnostic_lines, 1) << c.what;
    }
  }
}

TEST(MainProgramTest, HelpAndVersionAsTheOnlyArgument) {
  for (const char* option : {"--help", "-h", "--version"}) {
    const auto result =
        testing_support::RunProgram(testing_support::Bac2stk(), {option});
    EXPECT_EQ(result.status, 0) << option;
    EXPECT_EQ(result.err, "") << option;  // no screen, not even in the log
    if (std::string_view(option) == "--version") {
      EXPECT_EQ(result.out,
                "bac2stk " BAC2STK_VERSION "\nCopyright (C) " BAC2STK_COPYRIGHT
                "\nLicense MIT: "
                "<https://opensource.org/licenses/MIT>\n");
      continue;
    }
    // The GNU form: usage line first, the options, where the statuses are
    // told; nothing a shell would mangle when pasted.
    EXPECT_THAT(result.out,
                testing::StartsWith("Usage: bac2stk BACDIR STKDIR TICKER\n"));
    EXPECT_THAT(result.out, testing::HasSubstr("\n  -h, --help "));
    EXPECT_THAT(result.out, testing::HasSubstr("\n      --version "));
    EXPECT_THAT(result.out, testing::HasSubstr("man bac2stk"));
    EXPECT_THAT(result.out, testing::Not(testing::HasSubstr("\\")));
    EXPECT_THAT(result.out, testing::EndsWith("\n"));
  }
  // A failed write is not a success.
  const std::string command = std::string(testing_support::Bac2stk()) +
                              " --version >/dev/full 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 101);
}

// Beside other arguments an option is an argument like any other.
TEST(MainProgramTest, OptionsAmongOtherArgumentsAreFolders) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir / "--help");
  std::filesystem::create_directory(dir / "stk");
  testing_support::WriteFile(dir / "--help/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  testing_support::RunOptions in_dir;
  in_dir.cwd = dir.path();
  auto result = testing_support::RunProgram(testing_support::Bac2stk(),
                                            {"--help", "stk", "IBM"}, in_dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(testing_support::ReadFile(dir / "stk/IBM.STK"),
            "\"1995-01-02\",2.5\r\n");
  result = testing_support::RunProgram(testing_support::Bac2stk(),
                                       {"--help", "--version"}, in_dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
            "Incorrect Parameter - INCORRECT PATH TO .STK FILES");
  result = testing_support::RunProgram(testing_support::Bac2stk(),
                                       {"--version", "stk"}, in_dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
            "Incorrect Parameter - INCORRECT PATH TO .BAC FILES");
}

}  // namespace
}  // namespace app
