// SPDX-License-Identifier: MIT
#include "batch/batch_records.h"

#include <gtest/gtest.h>

namespace batch {
namespace {

// Pins down, character for character, the lines that report on a batch: a failure, a ticker not
// run, the counts and the progress. Made-up results go straight into the formatting functions, so
// no child process or terminal is needed. End builds such a result; a `how` that is not empty
// takes the place of the status in the record.
process::ChildEnd End(int status, std::string output, std::string errors,
                      std::string how = "") {
  process::ChildEnd end;
  end.status = status;
  end.output = std::move(output);
  end.errors = std::move(errors);
  end.how = std::move(how);
  return end;
}

constexpr char kFrame[] =
    "                     \u250c\u2500\u2510\n"
    "                     \u2502  BAC2STK................Working  \u2502\n";

// The record takes the first line of `output` as the report and adds the reason from `errors` in
// parentheses, without its "bac2stk: " and without any frame lines before it. With no output, the
// first line of `errors` that holds text serves as the report.
TEST(FailureRecord, OneLineOfStatusReportAndReason) {
  const std::string long_folder(3700, 'd');
  struct Case {
    std::string ticker;
    process::ChildEnd end;
    std::string record;
  } cases[] = {
      {"DDD",
       End(5, "Runtime error 005 at 0002:00A7.\r\n",
           std::string(kFrame) + "bac2stk: stk/DDD.STK: Is a directory\n"),
       "DDD: status 5: Runtime error 005 at 0002:00A7. (stk/DDD.STK: Is a "
       "directory)"},
      // A reason as long as the folder is kept whole.
      {"X",
       End(5, "Runtime error 005 at 0002:00A7.\r\n",
           "bac2stk: " + long_folder + "/X.STK: Is a directory\r\n"),
       "X: status 5: Runtime error 005 at 0002:00A7. (" + long_folder +
           "/X.STK: Is a directory)"},
      // The usage report is the screen's first line.
      {"..",
       End(1, "",
           "\n  Incorrect Parameter - NAMED .BAC FILE NOT THERE  \nCorrect "
           "command would be\n"),
       "..: status 1: Incorrect Parameter - NAMED .BAC FILE NOT THERE"},
      // A Ctrl-C gives no report, and the frame is none.
      {"C", End(255, "", kFrame), "C: status 255: Ctrl-C"},
      {"K", End(0, "", kFrame, "died of signal 15 (Terminated)"),
       "K: died of signal 15 (Terminated)"},
      {"W", End(0, "", "", "ended with 0xC000013A"),
       "W: ended with 0xC000013A"},
      // Names and what the children wrote cannot break the line or steer
      // the terminal.
      {"new\nline\x9b\xe2\x80\xae",
       End(2, "Runtime error 002 at 0002:00C4.\r\nmore\n",
           "bac2stk: a\x1b[2Jb: No such file or directory\n"),
       "new\\nline\\x9b\\u202e: status 2: Runtime error 002 at 0002:00C4. "
       "(a\\033[2Jb: No such file or directory)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureRecord(c.ticker, c.end), c.record);
  }
  // Status 0 alone is not enough: a child killed by a signal carries status 0 here too, and only
  // its `how` tells it from a success.
  EXPECT_TRUE(Converted(End(0, "", "")));
  EXPECT_FALSE(Converted(End(0, "", "", "died of signal 9 (Killed)")));
  EXPECT_FALSE(Converted(End(1, "", "")));
}

TEST(NotRunRecord, NamesWhatAndWhy) {
  EXPECT_EQ(NotRunRecord("F\t", "not converted", "a FIFO, not a file"),
            "F\\t: not converted: a FIFO, not a file");
}

TEST(CountLine, ConvertedUpToDateFailedAndWhatCtrlCLeft) {
  // The last two values are left at their defaults here, and the "not started" part goes with
  // them.
  EXPECT_EQ(CountLine({998, 1, 1}), "998 converted, 1 up to date, 1 failed");
  EXPECT_EQ(CountLine({3, 0, 16, 281, true}),
            "3 converted, 0 up to date, 16 failed, 281 not started (Ctrl-C)");
}

TEST(ProgressLine, FitsTheTerminal) {
  struct Case {
    Progress progress;
    int width;
    std::string line;
  } cases[] = {
      {{0, 300, 0, "AAA"}, 80, "0/300, AAA"},
      {{12, 300, 1, "IBM", 42.4}, 80, "12/300, 1 failed, 0:42 left, IBM"},
      {{12, 300, 0, "IBM", 3725}, 80, "12/300, 1:02:05 left, IBM"},
      // Past 2^31 seconds, which a 32-bit long does not hold.
      {{1, 100000, 0, "IBM", 8.64e9}, 80, "1/100000, 2400000:00:00 left, IBM"},
      {{5, 9, 0, "\u5317\u4eac\u5317\u4eac"}, 10, "5/9, \u5317\u4eac"},
      {{5, 9, 0, "caf\u00e9s"}, 10, "5/9, caf\u00e9"},
      {{5, 9, 0, "new\nline"}, 80, "5/9, new\\nline"},
      {{300, 300, 0, ""}, 80, "300/300"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine(c.progress, c.width), c.line);
  }
  EXPECT_EQ(Columns("5/9, \u5317\u4eac"), 9u);
  // Columns are neither bytes nor characters: 4 for the word, 1 for the space and 2 for the emoji
  // make 7, from 10 bytes.
  EXPECT_EQ(Columns("caf\u00e9 \U0001F600"), 7u);
}

}  // namespace
}  // namespace batch
