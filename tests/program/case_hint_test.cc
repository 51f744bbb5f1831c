// SPDX-License-Identifier: MIT
// A run that bac2stk-all starts for a .STK that is missing is told whether
// a name in another case can be there, and lists no folder of its own; the
// case promise is kept all the same: a twin that was there before, or was
// made after bac2stk-all looked, is found and replaced, and without one
// the exact name is made. A forged hint is only ever the caller's loss.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "util/ascii.h"

namespace {

using testing_support::Bac2stk;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kBac[] = "\"01/02/95\",1,2.50\r\n";
constexpr char kConverted[] = "\"1995-01-02\",2.5\r\n";
constexpr char kOld[] = "old\r\n";

std::string Bac2stkAll() {
  return std::filesystem::path(Bac2stk()).parent_path() / "bac2stk-all";
}

// The entries of `folder` that match `name` ignoring case.
std::vector<std::string> Twins(const std::string& folder,
                               const std::string& name) {
  std::vector<std::string> twins;
  for (const std::string& entry : ListDir(folder)) {
    if (util::EqualsIgnoringAsciiCase(entry, name)) twins.push_back(entry);
  }
  return twins;
}

class CaseHintTest : public testing::Test {
 protected:
  CaseHintTest() {
    chmod(dir_.path().c_str(), 0755);
    std::filesystem::create_directory(dir_ / "bac");
    for (const char* ticker : {"AAA", "DDD", "ZZZ"}) {
      WriteFile(dir_ / "bac" + "/" + ticker + ".BAC", kBac);
    }
    // A stand-in for bac2stk that makes the twin `TWIN` names in the
    // folder `STK` (after bac2stk-all has looked, before the run does),
    // then is the run.
    wrapper_ = dir_ / "bac2stk";
    WriteFile(wrapper_,
              "#!/bin/sh\n"
              "[ $# -eq 3 ] && [ -n \"$TWIN\" ] && [ \"$3\" = DDD ] &&\n"
              "  printf 'old\\r\\n' > \"$2/$TWIN\"\n"
              "exec \"$REAL\" \"$@\"\n");
    chmod(wrapper_.c_str(), 0755);
  }

  RunResult RunAll(const std::string& stk, const std::string& twin_later,
                   const std::string& log = "", const std::string& fault = "") {
    RunOptions options;
    options.env = {"BAC2STK=" + wrapper_, "REAL=" + real_,
                   "TWIN=" + twin_later};
    if (!log.empty()) options.env.push_back("BAC2STK_CALL_LOG=" + log);
    if (!fault.empty()) options.env.push_back("BAC2STK_FAULT=" + fault);
    return RunProgram(Bac2stkAll(), {"-q", "-j", "2", dir_ / "bac", stk},
                      options);
  }

  TempDir dir_;
  std::string wrapper_;
  std::string real_ = Bac2stk();
};

// On ext4 (the test's own folder) and on FAT through FUSE, where the file
// system matches names ignoring case itself.
TEST_F(CaseHintTest, ATwinBeforeOrAfterTheBatchLookedIsFoundNoneIsMade) {
  struct Place {
    const char* what;
    bool fuse;
  } places[] = {{"the test's folder", false}, {"FAT through FUSE", true}};
  int tried = 0;
  for (const Place& place : places) {
    const std::string stk = dir_ / (place.fuse ? "fat" : "stk");
    std::optional<testing_support::FuseMount> mount;
    if (place.fuse) {
      mount.emplace(testing_support::FuseMount::Kind::kFat, stk);
      if (!mount->error().empty()) continue;
    } else {
      std::filesystem::create_directory(stk);
    }
    ++tried;
    struct Case {
      const char* what;
      const char* twin_before;  // made before bac2stk-all starts
      const char* twin_later;   // made after it listed the folder
    } cases[] = {
        {"no twin", "", ""},
        {"a twin there before", "ddd.stk", ""},
        {"a twin made after the batch looked", "", "dDd.Stk"},
    };
    for (const Case& c : cases) {
      const std::string what = std::string(place.what) + ", " + c.what;
      for (const std::string& entry : ListDir(stk)) {
        std::filesystem::remove(stk + "/" + entry);
      }
      if (*c.twin_before != '\0') WriteFile(stk + "/" + c.twin_before, kOld);
      const RunResult result = RunAll(stk, c.twin_later);
      EXPECT_EQ(result.status, 0) << what << ": " << result.out << result.err;
      const std::vector<std::string> twins = Twins(stk, "DDD.STK");
      ASSERT_EQ(twins.size(), 1u) << what;
      std::string expected = "DDD.STK";
      if (*c.twin_before != '\0') expected = c.twin_before;
      if (*c.twin_later != '\0') expected = c.twin_later;
      // FAT keeps the name of the file it replaced, or takes the new one.
      if (!place.fuse) {
        EXPECT_EQ(twins[0], expected) << what;
      }
      EXPECT_EQ(ReadFile(stk + "/" + twins[0]), kConverted) << what;
      EXPECT_EQ(ReadFile(stk + "/AAA.STK"), kConverted) << what;
    }
  }
  if (tried < 2) std::printf("no FUSE FAT here\n");
}

// Where the system can watch a folder, the runs bac2stk-all starts list
// none: each was told what its own look would have found.
TEST_F(CaseHintTest, TheBatchsRunsListNoFolder) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP() << "no folder watch, and a named new file lists the folder";
  }
  const std::string stk = dir_ / "stk";
  std::filesystem::create_directory(stk);
  const std::string log = dir_ / "calls";
  real_ = BAC2STK_FAULT_HARNESS;
  ASSERT_EQ(RunAll(stk, "", log).status, 0);
  const std::string calls = ReadFile(log);
  EXPECT_NE(calls.find("open 1"), std::string::npos);
  EXPECT_EQ(calls.find("opendir"), std::string::npos) << calls;
  EXPECT_EQ(ReadFile(stk + "/DDD.STK"), kConverted);
  // A twin there before: that run alone lists the folder, and finds it.
  std::filesystem::remove(stk + "/DDD.STK");
  WriteFile(stk + "/ddd.stk", kOld);
  std::filesystem::remove(log);
  ASSERT_EQ(RunAll(stk, "", log).status, 0);
  const std::string again = ReadFile(log);
  EXPECT_NE(again.find("opendir 1"), std::string::npos);
  EXPECT_EQ(again.find("opendir 2"), std::string::npos);
  EXPECT_EQ(ReadFile(stk + "/ddd.stk"), kConverted);
  // A watch that cannot be read vouches for nothing: the run lists.
  std::filesystem::remove(stk + "/ddd.stk");
  std::filesystem::remove(log);
  ASSERT_EQ(RunAll(stk, "", log, "watch 1 5").status, 0);
  EXPECT_NE(ReadFile(log).find("opendir 1"), std::string::npos);
}

// A hint a caller made up, for the right folder and name, with descriptor 3
// something other than a watch: the run leaves that descriptor alone,
// lists the folder and finds the twin.
TEST_F(CaseHintTest, AForgedHintIsNotTaken) {
  const std::string stk = dir_ / "stk";
  std::filesystem::create_directory(stk);
  WriteFile(stk + "/ddd.stk", kOld);
  struct stat st;
  ASSERT_EQ(stat(stk.c_str(), &st), 0);
  const std::string hint =
      std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " DDD.STK";
  const std::string data = dir_ / "data";
  WriteFile(data, "not a watch");
  RunOptions options;
  options.env = {"BAC2STK_CASE_HINT=" + hint, "DATA=" + data};
  const RunResult result = RunProgram(
      "/bin/sh",
      {"-c", "exec 3<\"$DATA\"; \"$0\" \"$@\"; s=$?; cat <&3; exit $s",
       Bac2stk(), dir_ / "bac", stk, "DDD"},
      options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "not a watch");
  EXPECT_EQ(ListDir(stk), std::vector<std::string>{"ddd.stk"});
  EXPECT_EQ(ReadFile(stk + "/ddd.stk"), kConverted);
}

}  // namespace
