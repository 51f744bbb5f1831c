// SPDX-License-Identifier: MIT
// The built program in folders that others may write to: links, FIFOs and
// files they planted, owners and modes of a replaced file, and names of any
// length.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::Bac2stk;
using testing_support::kNobody;  // also the overflow uid
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr int kOwner = 4321;  // a user the system need not know
constexpr char kLine[] = "\"01/02/95\",1,2.50\r\n";
constexpr char kConverted[] = "\"1995-01-02\",2.5\r\n";
constexpr char kCreateFailed[] = "Runtime error 005 at 0002:00A7.\r\n";

std::string LinkTarget(const std::string& link) {
  char target[4096];
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  return n < 0 ? "<not a link>" : std::string(target, size_t(n));
}

// Root converting into a sticky, world-writable folder, like /tmp, where
// nobody has been before it.
class StickyFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    chmod(dir_.path().c_str(), 0755);
    std::filesystem::create_directory(dir_ / "bac");
    std::filesystem::create_directory(sticky_);
    chmod(sticky_.c_str(), 01777);
    WriteFile(dir_ / "bac/IBM.BAC", kLine);
    WriteFile(victim_, "victim\n");
  }
  // Runs `argv` as nobody, as a user who shares the folder would.
  void AsNobody(const std::vector<std::string>& argv) {
    RunOptions options;
    options.uid = kNobody;
    const RunResult result = RunProgram(
        argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()),
        options);
    ASSERT_EQ(result.status, 0) << argv[0] << ": " << result.err;
  }
  RunResult Convert() {
    return RunProgram(Bac2stk(), {dir_ / "bac", sticky_, "IBM"});
  }
  TempDir dir_;
  const std::string sticky_ = dir_ / "sticky";
  const std::string victim_ = dir_ / "victim";
};

// Checks P5.
TEST_F(StickyFolderTest, WhatOthersPlantedIsNeverFollowedOrWritten) {
  struct Case {
    const char* what;
    std::vector<std::string> plant;
    const char* name;
  } cases[] = {
      {"a link", {"/bin/ln", "-s", victim_, sticky_ + "/IBM.STK"}, "IBM.STK"},
      {"a link to a device",
       {"/bin/ln", "-s", "/dev/null", sticky_ + "/IBM.STK"},
       "IBM.STK"},
      {"a FIFO", {"/usr/bin/mkfifo", sticky_ + "/IBM.STK"}, "IBM.STK"},
      {"a file", {"/bin/cp", victim_, sticky_ + "/IBM.STK"}, "IBM.STK"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(sticky_ + "/IBM.STK");
    std::filesystem::remove(sticky_ + "/ibm.stk");
    AsNobody(c.plant);
    const std::string planted = sticky_ + "/" + c.name;
    struct stat before;
    ASSERT_EQ(lstat(planted.c_str(), &before), 0);
    // A reader on a FIFO would see any write.
    const int reader = S_ISFIFO(before.st_mode)
                           ? open(planted.c_str(), O_RDONLY | O_NONBLOCK)
                           : -1;
    const RunResult result = Convert();
    EXPECT_EQ(result.out, kCreateFailed) << c.what;
    EXPECT_EQ(result.status, 5) << c.what;
    struct stat after;
    ASSERT_EQ(lstat(planted.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(after.st_uid, uid_t(kNobody)) << c.what;
    EXPECT_EQ(ListDir(sticky_), std::vector<std::string>{c.name}) << c.what;
    if (reader >= 0) {
      char byte;
      EXPECT_LE(read(reader, &byte, 1), 0) << c.what;
      close(reader);
    }
  }
  EXPECT_EQ(ReadFile(victim_), "victim\n");
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// Names typed in another case than the folder's: another user's entry
// that matches is never taken, on either side, even where it sorts first.
// Checks P5, P8.
TEST_F(StickyFolderTest, AStrangersCaseTwinIsPassedOver) {
  const std::string mine = "\"01/03/95\",1,3.50\r\n";
  const std::string theirs = "\"01/04/95\",1,4.50\r\n";
  std::filesystem::create_directory(sticky_ + "/stkdata");  // root's
  WriteFile(sticky_ + "/ibm.bac", mine);
  AsNobody({"/bin/mkdir", sticky_ + "/STKData"});
  WriteFile(sticky_ + "/IBM.Bac", theirs);
  ASSERT_EQ(chown((sticky_ + "/IBM.Bac").c_str(), kNobody, kNobody), 0);
  AsNobody({"/bin/ln", "-s", victim_, sticky_ + "/ibm.stk"});
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string written;
  } cases[] = {
      {"a folder on the .STK's side",
       {dir_ / "bac", sticky_ + "/STKDATA", "IBM"},
       sticky_ + "/stkdata/IBM.STK"},
      {"the .STK itself", {dir_ / "bac", sticky_, "IBM"}, sticky_ + "/IBM.STK"},
      {"the .BAC",
       {sticky_, sticky_ + "/stkdata", "IBM"},
       sticky_ + "/stkdata/IBM.STK"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(c.written);
    const RunResult result = RunProgram(Bac2stk(), c.args);
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.out;
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(c.written)))
        << c.what;
  }
  EXPECT_EQ(ReadFile(sticky_ + "/stkdata/IBM.STK"), "\"1995-01-03\",3.5\r\n");
  EXPECT_EQ(ListDir(sticky_ + "/STKData"), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(victim_), "victim\n");
}

// Checks P1, P5.
TEST_F(StickyFolderTest, LinksOfTheRunnerOrTheFolderOwnerAreFollowed) {
  // The runner's own link: the file it points to is replaced, the link kept.
  ASSERT_EQ(symlink(victim_.c_str(), (sticky_ + "/IBM.STK").c_str()), 0);
  ASSERT_EQ(Convert().status, 0);
  EXPECT_EQ(LinkTarget(sticky_ + "/IBM.STK"), victim_);
  EXPECT_EQ(ReadFile(victim_), kConverted);

  // A link of the folder's owner.
  std::filesystem::remove(sticky_ + "/IBM.STK");
  ASSERT_EQ(chown(sticky_.c_str(), kOwner, kOwner), 0);
  testing_support::RunAs(kOwner,
                         {"/bin/ln", "-s", victim_, sticky_ + "/IBM.STK"});
  WriteFile(victim_, "victim\n");
  ASSERT_EQ(Convert().status, 0);
  EXPECT_EQ(ReadFile(victim_), kConverted);

  // The overflow uid, what a user namespace shows for every owner it does
  // not map, vouches for no one even as the folder's owner.
  std::filesystem::remove(sticky_ + "/IBM.STK");
  ASSERT_EQ(chown(sticky_.c_str(), kNobody, kNobody), 0);
  AsNobody({"/bin/ln", "-s", victim_, sticky_ + "/IBM.STK"});
  WriteFile(victim_, "victim\n");
  EXPECT_EQ(Convert().status, 5);
  EXPECT_EQ(ReadFile(victim_), "victim\n");
}

class ConvertIntoTest : public testing_support::HistoryFoldersTest {
 protected:
  ConvertIntoTest() { WriteFile(dir_ / "bac/IBM.BAC", kLine); }
  RunResult Convert(const std::string& ticker = "IBM",
                    const RunOptions& options = {}) {
    return RunProgram(Bac2stk(), Args(ticker), options);
  }
};

// Checks P7.
TEST_F(ConvertIntoTest, AFifoWithoutAReaderFailsAtOnce) {
  ASSERT_EQ(mkfifo((dir_ / "stk/IBM.STK").c_str(), 0600), 0);
  const RunResult result = Convert();
  EXPECT_EQ(result.out, "Runtime error 152 at 0002:00A7.\r\n");
  EXPECT_EQ(result.status, 152);
}

// Checks P7.
TEST_F(ConvertIntoTest, AFifoWithAReaderIsWrittenInPlace) {
  ASSERT_EQ(mkfifo((dir_ / "stk/IBM.STK").c_str(), 0600), 0);
  const int reader =
      open((dir_ / "stk/IBM.STK").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(Convert().status, 0);
  char buffer[64];
  const ssize_t n = read(reader, buffer, sizeof buffer);
  close(reader);
  EXPECT_EQ(std::string(buffer, size_t(std::max<ssize_t>(n, 0))), kConverted);
  EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "stk/IBM.STK"));
}

// Checks P3.
TEST_F(ConvertIntoTest, ALinkLoopIsAMissingPath) {
  // Two links that name each other, and a chain of 41 links: one more than
  // the kernel follows.
  ASSERT_EQ(symlink("B.STK", (dir_ / "stk/IBM.STK").c_str()), 0);
  ASSERT_EQ(symlink("IBM.STK", (dir_ / "stk/B.STK").c_str()), 0);
  for (int i = 1; i <= 40; ++i) {
    char name[8], next[8];
    std::snprintf(name, sizeof name, "L%d", i);
    std::snprintf(next, sizeof next, "L%d", i + 1);
    std::string link = dir_ / "stk/";
    link += name;
    ASSERT_EQ(symlink(next, link.c_str()), 0);
  }
  WriteFile(dir_ / "bac/L0.BAC", kLine);
  ASSERT_EQ(symlink("L1", (dir_ / "stk/L0.STK").c_str()), 0);
  for (const char* ticker : {"IBM", "L0"}) {
    const RunResult result = Convert(ticker);
    EXPECT_EQ(result.out, "Runtime error 003 at 0002:00A7.\r\n") << ticker;
    EXPECT_EQ(result.status, 3) << ticker;
  }
  // One link fewer, and the end of the chain is a new file.
  std::filesystem::remove(dir_ / "stk/L0.STK");
  ASSERT_EQ(symlink("L2", (dir_ / "stk/L0.STK").c_str()), 0);
  EXPECT_EQ(Convert("L0").status, 0);
  EXPECT_EQ(ReadFile(dir_ / "stk/L41"), kConverted);
}

// Checks P2.
TEST_F(ConvertIntoTest, ADanglingLinkGetsTheFileItNames) {
  std::filesystem::create_directory(dir_ / "stk/real");
  ASSERT_EQ(symlink("real/NEW.STK", (dir_ / "stk/IBM.STK").c_str()), 0);
  ASSERT_EQ(Convert().status, 0);
  EXPECT_EQ(LinkTarget(dir_ / "stk/IBM.STK"), "real/NEW.STK");
  EXPECT_EQ(ReadFile(dir_ / "stk/real/NEW.STK"), kConverted);

  // Into a folder that is not there: as for any missing folder.
  std::filesystem::remove(dir_ / "stk/IBM.STK");
  ASSERT_EQ(symlink("gone/NEW.STK", (dir_ / "stk/IBM.STK").c_str()), 0);
  const RunResult result = Convert();
  EXPECT_EQ(result.out, "Runtime error 003 at 0002:00A7.\r\n");
  EXPECT_EQ(ListDir(dir_ / "stk"),
            (std::vector<std::string>{"IBM.STK", "real"}));
}

TEST_F(ConvertIntoTest, ATickerNamesAFileOfTheFolder) {
  // Each of these would reach a .BAC file outside BACDIR.
  WriteFile(dir_ / "X.BAC", kLine);
  WriteFile(dir_ / "..BAC", kLine);
  WriteFile(dir_ / "bac/..BAC", kLine);
  std::filesystem::create_directory(dir_ / "bac/sub");
  WriteFile(dir_ / "bac/sub/IBM.BAC", kLine);
  for (const char* ticker : {"../X", "sub/IBM", ".", "..", "sub\\IBM"}) {
    const RunResult result = Convert(ticker);
    EXPECT_EQ(result.status, 1) << ticker;
    EXPECT_EQ(result.err.substr(0, 47),
              "Incorrect Parameter - NAMED .BAC FILE NOT THERE")
        << ticker;
  }
  EXPECT_TRUE(ListDir(dir_ / "stk").empty());
  EXPECT_EQ(ListDir(dir_.path().string()),
            (std::vector<std::string>{"..BAC", "X.BAC", "bac", "stk"}));
}

TEST_F(ConvertIntoTest, NamesAreNeverCut) {
  // A folder whose name takes the full path past 255 characters: the .STK
  // is written, not the file whose name is the first 255 characters.
  std::string stk = dir_.path().string() + "/";
  stk += std::string(248 - stk.size(), 's');
  ASSERT_EQ(stk.size(), 248u);
  std::filesystem::create_directory(stk);
  WriteFile(stk + "/IBM.ST", "unrelated");
  ASSERT_EQ(RunProgram(Bac2stk(), {dir_ / "bac", stk, "IBM"}).status, 0);
  EXPECT_EQ(ReadFile(stk + "/IBM.STK"), kConverted);
  EXPECT_EQ(ReadFile(stk + "/IBM.ST"), "unrelated");

  // Folders several thousand characters deep.
  std::string bac_deep = dir_ / "deep-bac";
  std::string stk_deep = dir_ / "deep-stk";
  for (int i = 0; i < 14; ++i) {
    bac_deep += "/" + std::string(200, char('a' + i));
    stk_deep += "/" + std::string(200, char('a' + i));
  }
  std::filesystem::create_directories(bac_deep);
  std::filesystem::create_directories(stk_deep);
  ASSERT_GT(stk_deep.size(), 2800u);
  WriteFile(bac_deep + "/IBM.BAC", kLine);
  const RunResult deep = RunProgram(Bac2stk(), {bac_deep, stk_deep, "IBM"});
  EXPECT_EQ(deep.status, 0) << deep.out;
  EXPECT_EQ(ReadFile(stk_deep + "/IBM.STK"), kConverted);

  // A ticker too long for a file name names no file.
  const RunResult too_long = Convert(std::string(300, 'T'));
  EXPECT_EQ(too_long.status, 1);
  EXPECT_TRUE(ListDir(dir_ / "stk").empty());
}

// Checks P9.
TEST_F(ConvertIntoTest, AReplacedFileKeepsItsOwnerAndItsPermissionBits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string stk = dir_ / "stk/IBM.STK";
  WriteFile(stk, "old");
  ASSERT_EQ(chown(stk.c_str(), kNobody, kNobody), 0);
  chmod(stk.c_str(), 06755);
  ASSERT_EQ(Convert().status, 0);
  struct stat st;
  ASSERT_EQ(stat(stk.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_t(kNobody));
  EXPECT_EQ(st.st_gid, gid_t(kNobody));
  EXPECT_EQ(st.st_mode & 07777, 0755u);  // no set-user-ID, no set-group-ID
  EXPECT_EQ(ReadFile(stk), kConverted);

  // Where the runner may not give the owner, it becomes the owner; the
  // permission bits stay.
  ASSERT_EQ(chown(stk.c_str(), 0, 0), 0);
  chmod(stk.c_str(), 0666);
  chmod((dir_ / "stk").c_str(), 0777);
  chmod((dir_ / "bac").c_str(), 0755);
  chmod((dir_ / "bac/IBM.BAC").c_str(), 0644);
  TempDir bin;
  RunOptions options;
  options.uid = kNobody;
  const RunResult result =
      RunProgram(testing_support::CopyForEveryUser(Bac2stk(), bin),
                 {dir_ / "bac", dir_ / "stk", "IBM"}, options);
  ASSERT_EQ(result.status, 0) << result.out;
  ASSERT_EQ(stat(stk.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_t(kNobody));
  EXPECT_EQ(st.st_mode & 07777, 0666u);
}

}  // namespace
