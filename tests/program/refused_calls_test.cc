// SPDX-License-Identifier: MIT
// A system whose policy refuses calls the program prefers (seccomp in a
// container): each refusal takes the same way round as a file system that
// lacks the call.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::Bac2stk;
using testing_support::FailureReport;
using testing_support::kCloseStkCheck;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::WriteFile;

constexpr char kOld[] = "\"1990-01-01\",1,2,3,4\r\n";

class RefusedCallsTest : public testing_support::HistoryFoldersTest {
 protected:
  RefusedCallsTest() {
    // Past one buffer of a plain copy.
    for (int line = 0; line < 5000; ++line) {
      bac_ += "\"01/02/95\",1," + std::to_string(line) + ".50,2.0\r\n";
      converted_ += "\"1995-01-02\"," + std::to_string(line) + ".5,2\r\n";
    }
    WriteFile(dir_ / "bac/IBM.BAC", bac_);
  }
  std::string bac_;
  std::string converted_;
};

// Checks P12, P13.
TEST_F(RefusedCallsTest, EachRefusalTakesTheWayRound) {
#ifndef BAC2STK_REFUSE_CALLS
  GTEST_SKIP() << "built without libseccomp";
#else
  const auto refuse = [](const char* call, int error) {
    return std::string(call) + "=" + std::to_string(error);
  };
  struct Case {
    std::vector<std::string> rules;
  } cases[] = {
      {{refuse("renameat2-flags", EPERM)}},
      {{refuse("renameat2-flags", ENOSYS)}},
      {{refuse("linkat-empty-path", EPERM)}},
      {{refuse("linkat-empty-path", ENOSYS)}},
      {{refuse("linkat", EPERM), refuse("copy_file_range", EPERM)}},
      {{refuse("linkat", EPERM), refuse("copy_file_range", ENOSYS)}},
      {{refuse("renameat2-flags", EPERM), refuse("linkat", EPERM),
        refuse("copy_file_range", EPERM)}},
  };
  for (const Case& c : cases) {
    for (const bool replaces : {true, false}) {
      std::filesystem::remove(dir_ / "stk/IBM.STK");
      if (replaces) WriteFile(dir_ / "stk/IBM.STK", kOld);
      std::vector<std::string> argv = c.rules;
      argv.push_back("--");
      argv.push_back(Bac2stk());
      for (const std::string& arg : Args()) argv.push_back(arg);
      const RunResult result = RunProgram(BAC2STK_REFUSE_CALLS, argv);
      std::string what;
      for (const std::string& rule : c.rules) what += rule + " ";
      what += replaces ? "replacing" : "new";
      EXPECT_EQ(result.status, 0) << what << ": " << result.out << result.err;
      EXPECT_TRUE(ReadFile(dir_ / "stk/IBM.STK") == converted_) << what;
      EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"})
          << what;
    }
  }
  // The filter bites: another error from the same call is a failure. (A
  // build without Linux's own calls never asks for renameat2.)
  if (!testing_support::kLinuxCalls) return;
  WriteFile(dir_ / "stk/IBM.STK", kOld);
  std::vector<std::string> argv = {refuse("renameat2-flags", EIO), "--",
                                   Bac2stk()};
  for (const std::string& arg : Args()) argv.push_back(arg);
  const RunResult result = RunProgram(BAC2STK_REFUSE_CALLS, argv);
  EXPECT_EQ(result.out, FailureReport(160, kCloseStkCheck));
  EXPECT_TRUE(ReadFile(dir_ / "stk/IBM.STK") == kOld);
  EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"});
#endif
}

}  // namespace
