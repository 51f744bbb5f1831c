// SPDX-License-Identifier: MIT
// Wrong arguments end in the usage report before any file is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::Bac2stk;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

// Runs the built program with wrong arguments and compares its whole error output with a report
// put together here. The folder of .BAC files is checked first, then the folder for .STK files,
// then the .BAC file itself, and the first check to fail picks one of these messages. Each run
// must end with status 1, print nothing on standard output and leave the .STK files already there
// as they were.
constexpr char kBadBac[] = "INCORRECT PATH TO .BAC FILES";
constexpr char kBadStk[] = "INCORRECT PATH TO .STK FILES";
constexpr char kNoBac[] = "NAMED .BAC FILE NOT THERE";

// The report as the log shows the screen: rows of 80 columns, trailing blanks
// not kept.
std::string Report(const std::string& message, const std::string& used) {
  std::string rows;
  // Cuts the echoed command into screen rows: 100 characters become a row of 80 and one of 20,
  // each with its own line end.
  for (size_t at = 0; at < used.size(); at += 80) {
    rows += used.substr(at, 80) + "\n";
  }
  return "Incorrect Parameter - " + message +
         "\n"
         "Correct command would be\n"
         "BAC2STK (path to .BAC files) (path to .STK files) (ticker)\n"
         "EXAMPLE... BAC2STK C:\\HIST\\BACKUP C:\\$STKDATA IBM\n"
         "\n" +
         rows;
}

// Several rows have more than one thing wrong, and the message expected shows which check comes
// first. With no arguments at all, for example, the .BAC folder is blamed.
TEST(ArgumentChecksTest, EachCheckInItsOrder) {
  TempDir dir;
  const std::string bac = dir / "bac";
  const std::string stk = dir / "stk";
  std::filesystem::create_directory(bac);
  std::filesystem::create_directory(stk);
  // IBM has a usable .BAC file, so the rows that name it together with the right folder can fail
  // only on the .STK folder. MSFT has none, which brings on the last message.
  WriteFile(dir / "bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  WriteFile(dir / "stk/IBM.STK", "old\r\n");
  WriteFile(dir / "stk/MSFT.STK", "old msft\r\n");
  WriteFile(dir / "plain", "x");
  const std::string missing = dir / "missing";
  struct Case {
    std::vector<std::string> args;
    const char* message;
    std::string used;  // row 6 without its trailing blanks
  } cases[] = {
      {{}, kBadBac, "You used.. BAC2STK"},
      {{"", stk, "IBM"}, kBadBac, "You used.. BAC2STK  " + stk + " IBM"},
      {{missing, stk, "IBM"},
       kBadBac,
       "You used.. BAC2STK " + missing + " " + stk + " IBM"},
      {{bac}, kBadStk, "You used.. BAC2STK " + bac},
      {{bac, "", "IBM"}, kBadStk, "You used.. BAC2STK " + bac + "  IBM"},
      {{bac, missing, "IBM"},
       kBadStk,
       "You used.. BAC2STK " + bac + " " + missing + " IBM"},
      // The output folder is checked before the .BAC file.
      {{bac, missing, "MSFT"},
       kBadStk,
       "You used.. BAC2STK " + bac + " " + missing + " MSFT"},
      {{bac, stk, "MSFT"},
       kNoBac,
       "You used.. BAC2STK " + bac + " " + stk + " MSFT"},
      {{bac, stk}, kNoBac, "You used.. BAC2STK " + bac + " " + stk},
      {{bac, stk, ""}, kNoBac, "You used.. BAC2STK " + bac + " " + stk},
      // A file passes as a folder; nothing is found below it.
      {{dir / "plain", stk, "IBM"},
       kNoBac,
       "You used.. BAC2STK " + (dir / "plain") + " " + stk + " IBM"},
      // A fourth argument is neither checked nor echoed.
      {{bac, stk, "MSFT", "IBM"},
       kNoBac,
       "You used.. BAC2STK " + bac + " " + stk + " MSFT"},
  };
  for (const Case& c : cases) {
    const auto result = RunProgram(Bac2stk(), c.args);
    const std::string what = testing::PrintToString(c.args);
    EXPECT_EQ(result.status, 1) << what;
    EXPECT_EQ(result.out, "") << what;
    EXPECT_EQ(result.err, Report(c.message, c.used)) << what;
  }
  // Both files stood in the output folder before the first run; their names and contents show that
  // none of the refused commands got as far as writing.
  EXPECT_EQ(ListDir(stk), (std::vector<std::string>{"IBM.STK", "MSFT.STK"}));
  EXPECT_EQ(ReadFile(dir / "stk/IBM.STK"), "old\r\n");
  EXPECT_EQ(ReadFile(dir / "stk/MSFT.STK"), "old msft\r\n");
}

TEST(ArgumentChecksTest, ALongSixthRowWraps) {
  // The argument has 71 characters. With the 19 of "You used.. BAC2STK " before it and the 4 of "
  // b c" after it the row comes to 94, so it is shown as 80 and then 14.
  const std::string long_arg = "/" + std::string(70, 'd');
  const auto result = RunProgram(Bac2stk(), {long_arg, "b", "c"});
  EXPECT_EQ(result.status, 1);
  const std::string row6 = "You used.. BAC2STK " + long_arg + " b c";
  ASSERT_GT(row6.size(), 80u);
  EXPECT_EQ(result.err, Report(kBadBac, row6));
}

}  // namespace
