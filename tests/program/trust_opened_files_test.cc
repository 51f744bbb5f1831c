// SPDX-License-Identifier: MIT
// Trust in what a run opens: never a closed standard descriptor's place,
// never the source, a link of /proc as the kernel opens it, and a name that
// comes and goes gives a status of its own, never a usage report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/trust_folders.h"

namespace {

using testing_support::Bac2stk;
using testing_support::FailureReport;
using testing_support::kConverted;
using testing_support::kLine;
using testing_support::kOpenCheck;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TrustTest;
using testing_support::WriteFile;

// What a nonblocking reader of a FIFO finds there.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, size_t(n));
  }
  return text;
}

TEST_F(TrustTest, ClosedStandardDescriptorsAreNeverTheFiles) {
  const std::string fifo = stk_ + "/IBM.STK";
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  struct Case {
    std::vector<int> closed;
    bool bac_is_a_folder;  // a failure, whose report goes to descriptor 1
    int status;
    const char* received;
  } cases[] = {
      {{0, 1}, true, 5, ""},  // the report
      {{0, 2}, true, 5, ""},  // the screen's text
      {{0, 1, 2}, false, 0, kConverted},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(bac_ + "/IBM.BAC");
    if (c.bac_is_a_folder) {
      std::filesystem::create_directory(bac_ + "/IBM.BAC");
    } else {
      WriteFile(bac_ + "/IBM.BAC", kLine);
    }
    RunOptions options;
    options.closed_fds = c.closed;
    options.env = {"TERM=dumb"};
    const std::string what = "closed " + std::to_string(c.closed[1]) +
                             (c.closed.size() > 2 ? " and 2" : "");
    EXPECT_EQ(Convert(bac_, stk_, options).status, c.status) << what;
    EXPECT_EQ(Drain(reader), c.received) << what;
  }
  close(reader);
}

// Checks P14.
TEST_F(TrustTest, ALinkToTheStandardOutputIsOpenedAsTheKernelOpensIt) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP() << "links of /proc are Linux's";
  }
  const std::string stk = stk_ + "/IBM.STK";
  const std::string out = dir_ / "out";
  std::filesystem::remove(stk);
  ASSERT_EQ(symlink("/dev/stdout", stk.c_str()), 0);
  struct Case {
    const char* what;
    const char* script;
    int status;
    const char* piped;  // what the pipe receives
    const char* file;   // what the file receives
  } cases[] = {
      {"a pipe", "\"$0\" \"$@\" | cat; exit ${PIPESTATUS[0]}", 0, kConverted,
       "<missing>"},
      {"a file, replaced", "\"$0\" \"$@\" >\"$OUT\"", 0, "", kConverted},
      {"a file that has no name", "exec >\"$OUT\"; rm \"$OUT\"; \"$0\" \"$@\"",
       5, "", "<missing>"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    RunOptions options;
    options.env = {"OUT=" + out};
    const RunResult result = RunProgram(
        "/bin/bash", {"-c", c.script, Bac2stk(), bac_, stk_, "IBM"}, options);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.out;
    EXPECT_EQ(result.out, c.piped) << c.what;
    EXPECT_EQ(ReadFile(out), c.file) << c.what;
    EXPECT_TRUE(std::filesystem::is_symlink(stk)) << c.what;
    EXPECT_EQ(ListDir(stk_), std::vector<std::string>{"IBM.STK"}) << c.what;
  }
}

// Checks P11.
TEST_F(TrustTest, NeverTheSource) {
  const std::string bac = bac_ + "/IBM.BAC";
  const std::string stk = stk_ + "/IBM.STK";
  struct Case {
    const char* what;
    int (*make)(const char* target, const char* name);
    std::string target;
  } cases[] = {
      {"a link to the .BAC", symlink, "../bac/IBM.BAC"},
      {"a second name of the .BAC", link, bac},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(stk);
    ASSERT_EQ(c.make(c.target.c_str(), stk.c_str()), 0) << c.what;
    const RunResult result = Convert(bac_, stk_);
    EXPECT_EQ(result.out, FailureReport(5, kOpenCheck)) << c.what;
    EXPECT_EQ(result.status, 5) << c.what;
    EXPECT_EQ(ReadFile(bac), kLine) << c.what;
    EXPECT_EQ(ListDir(stk_), std::vector<std::string>{"IBM.STK"}) << c.what;
    EXPECT_EQ(ListDir(bac_), std::vector<std::string>{"IBM.BAC"}) << c.what;
  }
}

// The exact name comes and goes while the user's own twin of it in another
// case stands all along: never a usage report. Checks P8.
TEST_F(TrustTest, ANameThatFlickersBesideItsTwinIsNoUsageReport) {
  WriteFile(bac_ + "/ibm.bac", kLine);
  // Converted, or the exact name missing at the open.
  for (const auto& [status, count] :
       StatusesWhileComingAndGoing(bac_ + "/IBM.BAC", 500, 50)) {
    EXPECT_TRUE(status == 0 || status == 2)
        << "status " << status << " in " << count << " runs";
  }
}

// Checks P8, P15.
TEST_F(TrustTest, ABacThatGoesMissingAfterTheChecksGives2) {
  // Found ignoring case, which takes a search of the folder.
  const std::string bac = bac_ + "/ibm.bac";
  std::filesystem::rename(bac_ + "/IBM.BAC", bac);
  // Converted, missing at the argument check, or missing at the open.
  for (const auto& [status, count] :
       StatusesWhileComingAndGoing(bac, 300, 100)) {
    EXPECT_TRUE(status == 0 || status == 1 || status == 2)
        << "status " << status << " in " << count << " runs";
  }
}

}  // namespace
