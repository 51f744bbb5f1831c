// SPDX-License-Identifier: MIT
// The built program on real files in temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Each test lays out .BAC files, and often older .STK files, in the fixture's temporary folders,
// runs the built program on them through Convert, and reads the result back through Stk. Together
// they cover the conversion rules on whole files, devices, names that differ in case, the mode of
// a replaced file, and failures. Success means status 0, while a failed file operation gives its
// error number as the status and a report on standard output.
class ConvertHistoryTest : public testing_support::HistoryFoldersTest {
 protected:
  testing_support::RunResult Convert(const std::string& ticker = "IBM") {
    return RunProgram(Bac2stk(), Args(ticker));
  }
  std::string Stk(const std::string& name = "IBM.STK") {
    return ReadFile(dir_ / ("stk/" + name));
  }
};

TEST_F(ConvertHistoryTest, ConvertsTheSampleHistoryByteForByte) {
  // BAC2STK_EXAMPLES has to be a string literal, since the file name is joined to it by placing
  // the two literals side by side.
  WriteFile(dir_ / "bac/IBM.BAC", ReadFile(BAC2STK_EXAMPLES "/IBM.BAC"));
  const auto result = Convert();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");  // the screen ends cleared
  EXPECT_EQ(Stk(), ReadFile(BAC2STK_EXAMPLES "/IBM.STK"));
}

// In the first case the date 01/02/95 becomes 1995-01-02, the second field is dropped, and 2.50,
// 3.0 and 4.0 lose their trailing zeros. The long line shows that the third to sixth fields are
// kept and a seventh is not.
TEST_F(ConvertHistoryTest, WholeFileRules) {
  struct Case {
    const char* what;
    std::string bac;
    std::string stk;
  } cases[] = {
      {"CR LF", "\"01/02/95\",1,2.50,3.0,4.0,5\r\n\"01/03/95\",1,2.5\r\n",
       "\"1995-01-02\",2.5,3,4,5\r\n\"1995-01-03\",2.5\r\n"},
      {"LF alone", "\"01/02/95\",1,2.50\n\"01/03/95\",1,3.50\n",
       "\"1995-01-02\",2.5\r\n\"1995-01-03\",3.5\r\n"},
      {"CR alone, no end on the last line",
       "\"01/02/95\",1,2.50\r\"01/03/95\",1,3.50",
       "\"1995-01-02\",2.5\r\n\"1995-01-03\",3.5\r\n"},
      {"empty and blank lines are skipped",
       "\"01/02/95\",1,2.50\r\n\r\n \r\n\t\r\n\"01/03/95\",1,3.50\r\n",
       "\"1995-01-02\",2.5\r\n\"1995-01-03\",3.5\r\n"},
      {"Ctrl-Z ends the data", "\"01/02/95\",1,2.50\r\n\x1A\"01/03/95\"\r\n",
       "\"1995-01-02\",2.5\r\n"},
      {"a long line",
       "\"01/02/95\"," + std::string(100000, 'x') + ",1.50,2.50,3.50,4,5\r\n",
       "\"1995-01-02\",1.5,2.5,3.5,4\r\n"},
      {"empty file", "", ""},
      // Bad input converts by position, and never fails.
      {"NUL bytes",
       std::string("\"01/02/95\",1,2.\0"
                   "0,\0\r\n",
                   20),
       std::string("\"1995-01-02\",2.\0,\0\r\n", 20)},
      {"bytes above 127", "\"\xB3\xB3/02/95\",1,\xFF.50\r\n",
       "\"1995-\xB3\xB3-02\",\xFF.5\r\n"},
      {"only commas", ",,,,,,,,\r\n", "\"20,,-,,-,,\",,,,\r\n"},
      {"only Ctrl-Z", "\x1A\x1A\x1A", ""},
      {"no line end at all", std::string(3 << 20, 'a'), "\"19aa-aa-aa\"\r\n"},
      {"megabytes of fields",
       "\"01/02/95\"" + std::string(2 << 20, ',') + "\r\n",
       "\"1995-01-02\",,,,\r\n"},
  };
  for (const Case& c : cases) {
    // The cases share one pair of files, so each run but the first also replaces the output of the
    // one before. An empty result is thus a real replacement by an empty file, not the lack of
    // one.
    WriteFile(dir_ / "bac/IBM.BAC", c.bac);
    const auto result = Convert();
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(Stk(), c.stk) << c.what;
  }
}

// Checks P7.
TEST_F(ConvertHistoryTest, DevicesAreReadAndWrittenInPlace) {
  // Here the device is the input: it gives no bytes, and the run must still succeed and leave an
  // empty NUL.STK.
  ASSERT_EQ(symlink("/dev/null", (dir_ / "bac/NUL.BAC").c_str()), 0);
  EXPECT_EQ(Convert("NUL").status, 0);
  EXPECT_EQ(Stk("NUL.STK"), "");

  WriteFile(dir_ / "bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  ASSERT_EQ(symlink("/dev/null", (dir_ / "stk/IBM.STK").c_str()), 0);
  EXPECT_EQ(Convert("IBM").status, 0);
  // The output name is a link to the device, so a writer that replaced its target would put a
  // regular file in the device's place.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_EQ(ListDir(dir_ / "stk"),
            (std::vector<std::string>{"IBM.STK", "NUL.STK"}));
}

// Checks P8.
TEST_F(ConvertHistoryTest, NamesIgnoreCaseWhereTheExactNameIsMissing) {
  WriteFile(dir_ / "bac/ibm.bac", "\"01/02/95\",1,2.50\r\n");
  WriteFile(dir_ / "stk/ibm.stk", "old");
  const auto result = Convert("IBM");
  EXPECT_EQ(result.status, 0);
  // The old file is replaced under its own spelling; an added IBM.STK would make this list longer.
  EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"ibm.stk"});
  EXPECT_EQ(Stk("ibm.stk"), "\"1995-01-02\",2.5\r\n");
}

TEST_F(ConvertHistoryTest, ArgumentsAreTakenAsTheShellPassesThem) {
  std::filesystem::create_directory(dir_ / "my bac");
  WriteFile(dir_ / "my bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  // The first folder has a blank in its name and must arrive as one argument. The fourth argument
  // is left unused, and the run succeeds all the same.
  const auto result =
      RunProgram(Bac2stk(), {dir_ / "my bac", dir_ / "stk", "IBM", "ignored"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Stk(), "\"1995-01-02\",2.5\r\n");
}

// A failed file operation: the report on standard output, the error number as
// status, an existing .STK untouched and nothing else left behind.
// Checks P6.
TEST_F(ConvertHistoryTest, FailedFileOperations) {
  WriteFile(dir_ / "bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  // A folder named DIR.BAC passes the check that the .BAC file is there, so the run gets past the
  // usage report with its status 1 and fails only when the file is opened.
  std::filesystem::create_directory(dir_ / "bac/DIR.BAC");
  WriteFile(dir_ / "stk/DIR.STK", "old dir\r\n");
  WriteFile(dir_ / "afile", "not a folder");
  std::filesystem::create_directory(dir_ / "stk/FOLDER.STK");
  WriteFile(dir_ / "bac/FOLDER.BAC", "x\r\n");
  // The reports tell the two sides apart: trouble with the .STK file, below a plain file or in the
  // place of a folder, is given at 00A7, and the .BAC that is a folder at 00C4.
  struct Case {
    std::vector<std::string> args;
    std::string report;
  } cases[] = {
      {{dir_ / "bac", dir_ / "afile", "IBM"},
       "Runtime error 003 at 0002:00A7.\r\n"},
      {{dir_ / "bac", dir_ / "stk", "DIR"},
       "Runtime error 005 at 0002:00C4.\r\n"},
      {{dir_ / "bac", dir_ / "stk", "FOLDER"},
       "Runtime error 005 at 0002:00A7.\r\n"},
  };
  for (const Case& c : cases) {
    const auto result = RunProgram(Bac2stk(), c.args);
    EXPECT_EQ(result.out, c.report) << c.args[2];
    // The three digits start after the 14 characters of "Runtime error ", so "003" gives the
    // expected status 3.
    EXPECT_EQ(result.status, std::stoi(c.report.substr(14, 3))) << c.args[2];
    // The progress screen stays: without a terminal it reaches the log.
    EXPECT_NE(result.err.find("BAC2STK................Working"),
              std::string::npos);
  }
  // The .BAC side failed in this case, and the older output must survive that too.
  EXPECT_EQ(Stk("DIR.STK"), "old dir\r\n");
  EXPECT_EQ(ListDir(dir_ / "stk"),
            (std::vector<std::string>{"DIR.STK", "FOLDER.STK"}));
  EXPECT_EQ(ReadFile(dir_ / "afile"), "not a folder");
}

// Checks P9.
TEST_F(ConvertHistoryTest, ReplacedFileKeepsItsMode) {
  WriteFile(dir_ / "bac/IBM.BAC", "\"01/02/95\",1,2.50\r\n");
  WriteFile(dir_ / "stk/IBM.STK", "old");
  // A new file under the common mask 022 would get 0644, so 0604 can be told apart from a mode
  // that was merely the default.
  chmod((dir_ / "stk/IBM.STK").c_str(), 0604);
  ASSERT_EQ(Convert().status, 0);
  struct stat st;
  ASSERT_EQ(stat((dir_ / "stk/IBM.STK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(Stk(), "\"1995-01-02\",2.5\r\n");
}

}  // namespace
