// SPDX-License-Identifier: MIT
// Trust in shared folders: every part of the .STK's and the .BAC's paths is
// held to the shared-folder rule, what that rule lets through still
// converts, nothing another user plants while a run works is replaced but
// a friend's file, and a user namespace blinds no one to who owns what.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/trust_folders.h"

namespace {

using testing_support::Bac2stk;
using testing_support::Child;
using testing_support::CopyForEveryUser;
using testing_support::FailureReport;
using testing_support::kCloseStkCheck;
using testing_support::kConverted;
using testing_support::kCreateCheck;
using testing_support::kLine;
using testing_support::kNobody;
using testing_support::kOld;
using testing_support::kOpenCheck;
using testing_support::kSecret;
using testing_support::ListDir;
using testing_support::Lstat;
using testing_support::PlantedTest;
using testing_support::ReadFile;
using testing_support::RunAs;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// Checks P1, P5.
TEST_F(PlantedTest, EveryPartOfBothPathsIsHeldToTheSharedFolderRule) {
  // Builds only the argument list; the link is made later, when RunAs runs it as nobody. The
  // target comes first, as in symlink(), while the pairs in own_links hold the link first.
  const auto ln = [](const std::string& target, const std::string& link) {
    return std::vector<std::string>{"/bin/ln", "-s", target, link};
  };
  // Each case must fail with status 5. The planted links are nobody's and lead into places only
  // root may enter or to endless input, so a run as root would get through if the links were
  // followed.
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> plants;                // by nobody
    std::vector<std::pair<std::string, std::string>> own_links;  // root's
    std::string bac, stk;
    // Tells which side refused: kCreateCheck for the .STK's path, kOpenCheck for the .BAC's.
    const char* location;
  } cases[] = {
      {"a folder link as STKDIR",
       {ln(private_ + "/stk", shared_ + "/STKDATA")},
       {},
       bac_,
       shared_ + "/STKDATA",
       kCreateCheck},
      {"a folder link on the way of the runner's own .STK link",
       {ln(private_ + "/stk", shared_ + "/d")},
       {{stk_ + "/IBM.STK", shared_ + "/d/IBM.STK"}},
       bac_,
       stk_,
       kCreateCheck},
      {"the runner's folder link to a folder link",
       {ln(private_ + "/stk", shared_ + "/STKDATA")},
       {{dir_ / "mine", shared_ + "/STKDATA"}},
       bac_,
       dir_ / "mine",
       kCreateCheck},
      {"a folder link as BACDIR",
       {ln(private_ + "/bac", shared_ + "/BACDIR")},
       {},
       shared_ + "/BACDIR",
       stk_,
       kOpenCheck},
      {"a folder link on the way of the runner's own .BAC link",
       {ln(private_ + "/bac", shared_ + "/d")},
       {{dir_ / "mybac/IBM.BAC", shared_ + "/d/IBM.BAC"}},
       dir_ / "mybac",
       stk_,
       kOpenCheck},
      {"a .BAC link to a root-only file",
       {ln(private_ + "/keys.csv", shared_ + "/IBM.BAC")},
       {},
       shared_,
       stk_,
       kOpenCheck},
      {"a .BAC link to a device that never ends",
       {ln("/dev/zero", shared_ + "/IBM.BAC")},
       {},
       shared_,
       stk_,
       kOpenCheck},
      {"a .BAC FIFO",
       {{"/usr/bin/mkfifo", shared_ + "/IBM.BAC"}},
       {},
       shared_,
       stk_,
       kOpenCheck},
  };
  for (const Case& c : cases) {
    // Cases reuse the names STKDATA, d and IBM.BAC, and both ln -s and mkfifo fail on a name that
    // is taken.
    ClearShared();
    for (const auto& plant : c.plants) RunAs(kNobody, plant);
    for (const auto& [link, target] : c.own_links) {
      // Needed for mybac, which no setup step here makes; for a folder that exists it does
      // nothing.
      std::filesystem::create_directories(
          std::filesystem::path(link).parent_path());
      // symlink() fails with EEXIST on a taken name, and stk_/IBM.STK still stands as a plain
      // file. Where nothing stands, remove() just returns false.
      std::filesystem::remove(link);
      ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
    }
    // Taken after the plants and before the run, so the comparison below catches both a planted
    // entry that went away and a new file left behind.
    const std::vector<std::string> planted = ListDir(shared_);
    RunOptions options;
    options.time_limit_seconds = 10;  // a FIFO or /dev/zero would hold it
    const RunResult result = Convert(c.bac, c.stk, options);
    // The status is 5 for a refusal on either side, so only the report shows that the intended
    // check made it.
    EXPECT_EQ(result.out, FailureReport(5, c.location)) << c.what;
    EXPECT_EQ(result.status, 5) << c.what;
    EXPECT_EQ(ListDir(shared_), planted) << c.what;
    ExpectUntouched(c.what);
    for (const auto& [link, target] : c.own_links) {
      std::filesystem::remove(link);
    }
    // In the second case stk_/IBM.STK was the runner's link and is gone by now, so the next case
    // needs a plain file again. The link has to go first: a write through it would land in the
    // private folder.
    WriteFile(stk_ + "/IBM.STK", kOld);
  }
}

// Checks P1, P5.
TEST_F(PlantedTest, WhatTheRuleLetsThroughStillConverts) {
  // An empty plant or an empty own_link means that step is skipped. The result is always looked
  // for in stk_, also where STKDIR is the link MINE, which leads there.
  struct Case {
    const char* what;
    std::vector<std::string> plant;  // by nobody
    std::pair<std::string, std::string> own_link;
    std::string bac, stk;
    const char* converted;
  } cases[] = {
      {"another user's own .BAC",
       {"/bin/cp", bac_ + "/IBM.BAC", shared_ + "/IBM.BAC"},
       {},
       shared_,
       stk_,
       kConverted},
      {"the runner's folder link",
       {},
       {shared_ + "/MINE", stk_},
       bac_,
       shared_ + "/MINE",
       kConverted},
      {"the runner's .BAC link to /dev/null",
       {},
       {shared_ + "/IBM.BAC", "/dev/null"},
       shared_,
       stk_,
       ""},
  };
  for (const Case& c : cases) {
    ClearShared();
    // Two cases in a row expect kConverted, so without this reset the first one's output could
    // pass for the second one's.
    WriteFile(stk_ + "/IBM.STK", kOld);
    // cp runs as nobody, so the copy belongs to nobody, which is the point of the case.
    if (!c.plant.empty()) RunAs(kNobody, c.plant);
    if (!c.own_link.first.empty()) {
      ASSERT_EQ(symlink(c.own_link.second.c_str(), c.own_link.first.c_str()),
                0);
    }
    const RunResult result = Convert(c.bac, c.stk);
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.out;
    // /dev/null reads as an empty history and gives an empty .STK; that differs from kOld, so it
    // proves the file was replaced.
    EXPECT_EQ(ReadFile(stk_ + "/IBM.STK"), c.converted) << c.what;
  }
  // The runner's own FIFO there.
  ClearShared();
  HoldBac(shared_ + "/IBM.BAC");
  // The child has to run before the FIFO is fed, since it is the reader that the writing end waits
  // for.
  Child child(Bac2stk(), {shared_, stk_, "IBM"});
  FeedHeldBac(kLine, shared_ + "/IBM.BAC");
  EXPECT_EQ(child.Wait().status, 0);
  EXPECT_EQ(ReadFile(stk_ + "/IBM.STK"), kConverted);
}

// Checks P12.
TEST_F(PlantedTest, NothingPlantedDuringTheRunIsReplacedButAFriendsFile) {
  WriteFile(dir_ / "victim", "victim\n");
  const std::string plain = dir_ / "plain";  // 0777, not sticky
  std::filesystem::create_directory(plain);
  // The umask cuts the mode that create_directory gives, for example 0777 to 0755 under 022, and
  // nobody could then plant nothing here.
  chmod(plain.c_str(), 0777);
  struct Case {
    const char* what;
    std::string folder;
    int uid;  // who plants
    std::vector<std::string> plant;
    bool replaced;  // else 5, and the entry stays
  } cases[] = {
      {"another's file",
       shared_,
       kNobody,
       {"/bin/cp", dir_ / "victim", shared_ + "/IBM.STK"},
       false},
      {"another's link",
       shared_,
       kNobody,
       {"/bin/ln", "-s", dir_ / "victim", shared_ + "/IBM.STK"},
       false},
      {"another's FIFO",
       shared_,
       kNobody,
       {"/usr/bin/mkfifo", shared_ + "/IBM.STK"},
       false},
      {"the runner's own link",
       shared_,
       0,
       {"/bin/ln", "-s", dir_ / "victim", shared_ + "/IBM.STK"},
       false},
      {"the runner's own file",
       shared_,
       0,
       {"/bin/cp", dir_ / "victim", shared_ + "/IBM.STK"},
       true},
      {"the runner's file in place of the one checked",
       stk_,
       0,
       {"/bin/cp", dir_ / "victim", stk_ + "/IBM.STK.new"},
       true},
      {"another's file where the folder is not shared",
       plain,
       kNobody,
       {"/bin/cp", dir_ / "victim", plain + "/IBM.STK"},
       true},
  };
  // The FIFO takes this name, so the plain file has to make way.
  std::filesystem::remove(bac_ + "/IBM.BAC");
  HoldBac();
  for (const Case& c : cases) {
    ClearShared();
    std::filesystem::remove(plain + "/IBM.STK");
    WriteFile(stk_ + "/IBM.STK", kOld);
    Child child(Bac2stk(), {bac_, c.folder, "IBM"});
    // Once this returns, the child has the FIFO open and waits for data. What is planted now falls
    // after its check of the .STK and before it puts the new file in place.
    const int fd = OpenHeldBac();
    ASSERT_GE(fd, 0);
    RunAs(c.uid, c.plant);
    // A cp straight onto IBM.STK would rewrite the file that was checked and keep its inode; the
    // rename puts a different file under the name.
    if (c.folder == stk_) {
      std::filesystem::rename(stk_ + "/IBM.STK.new", stk_ + "/IBM.STK");
    }
    // Recorded before any data is sent, since the child may finish as soon as it has its input.
    // Lstat sees a planted link itself, not the victim behind it.
    const struct stat planted = Lstat(c.folder + "/IBM.STK");
    // The terminating NUL is not sent. The close after it gives the child its end of file, without
    // which Wait() would not return.
    ASSERT_EQ(write(fd, kLine, sizeof kLine - 1), ssize_t(sizeof kLine - 1));
    close(fd);
    const RunResult result = child.Wait();
    EXPECT_EQ(ListDir(c.folder), std::vector<std::string>{"IBM.STK"}) << c.what;
    if (c.replaced) {
      EXPECT_EQ(result.status, 0) << c.what;
      EXPECT_EQ(ReadFile(c.folder + "/IBM.STK"), kConverted) << c.what;
      continue;
    }
    EXPECT_EQ(result.out, FailureReport(5, kCloseStkCheck)) << c.what;
    EXPECT_EQ(result.status, 5) << c.what;
    // The same inode number shows that the planted entry itself stayed, not a new one under its
    // name.
    EXPECT_EQ(Lstat(c.folder + "/IBM.STK").st_ino, planted.st_ino) << c.what;
  }
  // Two cases plant links to this file, so a write through either would show here.
  EXPECT_EQ(ReadFile(dir_ / "victim"), "victim\n");
}

// A second name of another file, planted as the .BAC of a shared folder
// (protected_hardlinks would have refused it): whoever owns it, nobody can
// tell who made that name, and it is never read.
// Checks P5.
TEST_F(PlantedTest, ASecondNameAsTheBacOfASharedFolderIsRefused) {
  // The link is made by root both times; only the file's owner changes, and the answer must not.
  for (const int owner : {0, kNobody}) {
    // Also drops the second name from the pass before, without which link() would fail with
    // EEXIST.
    ClearShared();
    ASSERT_EQ(chown((private_ + "/keys.csv").c_str(), owner, owner), 0);
    ASSERT_EQ(
        link((private_ + "/keys.csv").c_str(), (shared_ + "/IBM.BAC").c_str()),
        0);
    const RunResult result = Convert(shared_, stk_);
    EXPECT_EQ(result.out, FailureReport(5, kOpenCheck)) << owner;
    EXPECT_EQ(result.status, 5) << owner;
    ExpectUntouched("a second name of " + std::to_string(owner) + "'s file");
  }
  // One name alone is read, whoever owns it.
  ClearShared();
  WriteFile(shared_ + "/IBM.BAC", kLine);
  // WriteFile leaves the file to root, so the owner is changed to show that a foreign file with a
  // single name is accepted.
  ASSERT_EQ(chown((shared_ + "/IBM.BAC").c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(Convert(shared_, stk_).status, 0);
  EXPECT_EQ(ReadFile(stk_ + "/IBM.STK"), kConverted);
}

// In a user namespace that maps only the runner, the shared folder's owner
// and every other user show as the overflow uid: neither vouches for the
// other, so another user's planted link is still not followed, on either
// side.
// Checks P5.
TEST_F(PlantedTest, AUserNamespaceBlindsNoOne) {
  // The chown command below spells this number out, so the two must change together.
  constexpr int kUser = 4321;
  if (RunProgram("/usr/bin/unshare", {"-r", "/bin/true"}).status != 0) {
    GTEST_SKIP() << "no user namespaces here";
  }
  const std::string own = dir_ / "own";  // the user's private files
  std::filesystem::create_directories(own + "/stk");
  std::filesystem::create_directories(own + "/bac");
  WriteFile(own + "/private.STK", kOld);
  WriteFile(own + "/bac/IBM.BAC", kLine);
  WriteFile(own + "/secret.csv", kSecret);
  chmod((own + "/secret.csv").c_str(), 0600);
  chmod((own + "/private.STK").c_str(), 0600);
  ASSERT_EQ(std::system(("chown -R 4321:4321 '" + own + "'").c_str()), 0);
  // Others need search permission here, or the user could not reach own or shared_ beneath it.
  chmod(dir_.path().c_str(), 0755);
  RunOptions as_user;
  as_user.uid = kUser;
  // Asked again as the user, since a system may allow namespaces to root alone.
  if (RunProgram("/usr/bin/unshare", {"-r", "/bin/true"}, as_user).status !=
      0) {
    GTEST_SKIP() << "no user namespaces for users here";
  }
  // Both targets belong to the user who runs the program, so file permissions would let it open
  // them. Only the refusal to follow nobody's link can stop it.
  struct Case {
    const char* what;
    std::string link;
    std::string target;
    std::vector<std::string> args;
    const char* location;
  } cases[] = {
      {"the .STK",
       shared_ + "/IBM.STK",
       own + "/private.STK",
       {own + "/bac", shared_, "IBM"},
       kCreateCheck},
      {"the .BAC",
       shared_ + "/IBM.BAC",
       own + "/secret.csv",
       {shared_, own + "/stk", "IBM"},
       kOpenCheck},
  };
  TempDir bin;
  const std::string program = CopyForEveryUser(Bac2stk(), bin);
  for (const Case& c : cases) {
    ClearShared();
    RunAs(kNobody, {"/bin/ln", "-s", c.target, c.link});
    // With -r the user 4321 shows as root inside, while the real root and nobody are both
    // unmapped.
    std::vector<std::string> argv = {"-r", program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult result = RunProgram("/usr/bin/unshare", argv, as_user);
    EXPECT_EQ(result.out, FailureReport(5, c.location)) << c.what;
    EXPECT_EQ(result.status, 5) << c.what;
    EXPECT_EQ(ReadFile(own + "/private.STK"), kOld) << c.what;
    // Matters for the .BAC case, where a link that was followed would leave an IBM.STK made from
    // the secret here.
    EXPECT_EQ(ListDir(own + "/stk"), std::vector<std::string>{}) << c.what;
  }
}

}  // namespace
