// SPDX-License-Identifier: MIT
// Real faults the kernel gives on demand (limits, small or roomless file
// systems, missing entries, refused access): each gives its error number at
// the place of its check, leaves an existing .STK as it was and no new file
// behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fault_runs.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Bac2stk;
using testing_support::FailureReport;
using testing_support::FaultsTest;
using testing_support::History;
using testing_support::kCloseStkCheck;
using testing_support::kCreateCheck;
using testing_support::kOpenCheck;
using testing_support::kThreadedOutput;
using testing_support::kWriteCheck;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST_F(FaultsTest, FileSizeLimitIsADiskFull) {
  struct Case {
    size_t output;
    const char* location;
  } cases[] = {
      {20000, kCloseStkCheck},  // all of it held until the close writes it out
      {400000, kWriteCheck},    // written out while lines are written
  };
  for (const Case& c : cases) {
    WriteFile(dir_ / "bac/IBM.BAC", History(c.output));
    RunOptions options;
    options.file_size_limit = 8192;
    ExpectFailure(RunProgram(Bac2stk(), Args(), options), 101, c.location,
                  std::to_string(c.output));
  }
}

// The workers are only a speed-up: with the address space for one thread's
// buffers but not for the workers' chunks, a history past the threaded
// size converts on the main thread, to the same bytes.
TEST_F(FaultsTest, ChunksThatCannotBeHadLeaveTheMainThreadToConvert) {
  if (testing_support::kSanitized) {
    GTEST_SKIP() << "the sanitizers need more address space";
  }
  WriteFile(dir_ / "bac/IBM.BAC", History(kThreadedOutput));
  std::filesystem::remove(dir_ / "stk/IBM.STK");
  ASSERT_EQ(RunProgram(Bac2stk(), Args()).status, 0);
  const std::string expected = ReadFile(dir_ / "stk/IBM.STK");
  // Wherever a short history converts on the main thread alone (from 3.5
  // MB where the C++ run time is linked in, more where it is shared), and
  // for the megabyte and a half above: room for the program, not for its
  // chunks.
  WriteFile(dir_ / "bac/SHORT.BAC", History(1000));
  const auto under = [this](long limit, const std::string& ticker) {
    std::vector<std::string> args = {"--as=" + std::to_string(limit),
                                     Bac2stk()};
    for (const std::string& arg : Args(ticker)) args.push_back(arg);
    return RunProgram("/usr/bin/prlimit", args);
  };
  int started = 0;
  for (long limit = 2'000'000; limit <= 16'000'000 && started < 7;
       limit += 250'000) {
    if (started == 0 && under(limit, "SHORT").status != 0) continue;
    ++started;
    WriteFile(dir_ / "stk/IBM.STK", kOld);
    const RunResult result = under(limit, "IBM");
    EXPECT_EQ(result.status, 0) << limit << ": " << result.out;
    EXPECT_TRUE(ReadFile(dir_ / "stk/IBM.STK") == expected) << limit;
  }
  EXPECT_EQ(started, 7);
  EXPECT_EQ(ListDir(dir_ / "stk"),
            (std::vector<std::string>{"IBM.STK", "SHORT.STK"}));
}

// A new file past the threaded size is given the .BAC's size of room
// first, and cut to what was written before it is synced: the bytes, the
// status and the place of a failure are those of a file that grows write
// by write, where the room is there, where a file-size limit or a small
// file system refuses it and where the output itself does not fit; and no
// block is left past the end.
TEST_F(FaultsTest, RoomGivenFirstChangesNoEndOfARun) {
  // 9 MB in, 6 MB out.
  WriteFile(dir_ / "bac/IBM.BAC", History(kThreadedOutput));
  std::filesystem::remove(dir_ / "stk/IBM.STK");
  ASSERT_EQ(RunProgram(Bac2stk(), Args()).status, 0);
  const std::string expected = ReadFile(dir_ / "stk/IBM.STK");
  const auto no_block_past_the_end = [](const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    return st.st_blocks * 512 <= (st.st_size + 65535) / 65536 * 65536;
  };
  EXPECT_TRUE(no_block_past_the_end(dir_ / "stk/IBM.STK"));
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    long file_size_limit;    // or -1
    const char* tmpfs_size;  // a file system of this size, or none
    int status;
  } cases[] = {
      {"a file-size limit under the .BAC's size", 8'000'000, nullptr, 0},
      {"a file-size limit under the output", 4'000'000, nullptr, 101},
      {"a file system too small for the .BAC", -1, "8000k", 0},
      {"a file system too small for the output", -1, "4000k", 101},
  };
  for (const Case& c : cases) {
    std::string stk = dir_ / "stk";
    const std::string small = dir_ / "small";
    if (c.tmpfs_size != nullptr) {
      if (!root) continue;
      std::filesystem::create_directory(small);
      ASSERT_EQ(
          std::system(("mount -t tmpfs -o size=" + std::string(c.tmpfs_size) +
                       " none '" + small + "'")
                          .c_str()),
          0);
      stk = small;
    }
    WriteFile(stk + "/IBM.STK", kOld);
    RunOptions options;
    options.file_size_limit = c.file_size_limit;
    const RunResult result =
        RunProgram(Bac2stk(), {dir_ / "bac", stk, "IBM"}, options);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.out;
    EXPECT_EQ(ListDir(stk), std::vector<std::string>{"IBM.STK"}) << c.what;
    if (c.status == 0) {
      EXPECT_TRUE(ReadFile(stk + "/IBM.STK") == expected) << c.what;
      EXPECT_TRUE(no_block_past_the_end(stk + "/IBM.STK")) << c.what;
    } else {
      EXPECT_EQ(result.out, FailureReport(c.status, kWriteCheck)) << c.what;
      EXPECT_EQ(ReadFile(stk + "/IBM.STK"), kOld) << c.what;
    }
    if (c.tmpfs_size != nullptr) {
      EXPECT_EQ(std::system(("umount '" + small + "'").c_str()), 0);
    }
  }
  if (!root) GTEST_SKIP() << "needs root to mount a small file system";
}

// FAT and exFAT through FUSE give no room and refuse a change of size: a
// large history converts there as before.
TEST_F(FaultsTest, WhereNoRoomCanBeGivenALargeHistoryConvertsAsBefore) {
  WriteFile(dir_ / "bac/IBM.BAC", History(kThreadedOutput));
  std::filesystem::remove(dir_ / "stk/IBM.STK");
  ASSERT_EQ(RunProgram(Bac2stk(), Args()).status, 0);
  const std::string expected = ReadFile(dir_ / "stk/IBM.STK");
  int mounted = 0;
  for (const auto& [what, kind] :
       {std::pair{"FAT", testing_support::FuseMount::Kind::kFat},
        std::pair{"exFAT", testing_support::FuseMount::Kind::kExfat}}) {
    const std::string mount_point = dir_ / what;
    testing_support::FuseMount mount(kind, mount_point);
    if (!mount.error().empty()) continue;
    ++mounted;
    WriteFile(mount_point + "/IBM.STK", kOld);
    const RunResult result =
        RunProgram(Bac2stk(), {dir_ / "bac", mount_point, "IBM"});
    EXPECT_EQ(result.status, 0) << what << ": " << result.out;
    EXPECT_TRUE(ReadFile(mount_point + "/IBM.STK") == expected) << what;
    EXPECT_EQ(ListDir(mount_point), std::vector<std::string>{"IBM.STK"});
  }
  if (mounted == 0) GTEST_SKIP() << "no FUSE file system here";
}

TEST_F(FaultsTest, NoFreeFileDescriptor) {
  RunOptions options;
  // 0 to 2, the .STK folder and the new .STK: nothing left for the .BAC.
  options.open_files_limit = 5;
  // A leak check at exit needs descriptors of its own.
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  ExpectFailure(RunProgram(Bac2stk(), Args(), options), 4, kOpenCheck,
                "EMFILE");
}

// Checks P6, P15.
TEST_F(FaultsTest, MissingEntriesAndADirectoryWhereAFileIsExpected) {
  ASSERT_EQ(symlink("nowhere", (dir_ / "bac/GONE.BAC").c_str()), 0);
  std::filesystem::create_directory(dir_ / "bac/sub");
  WriteFile(dir_ / "bac/sub/IBM.BAC", History(100));
  std::filesystem::create_directory(dir_ / "bac/DIR.BAC");
  ExpectFailure(RunProgram(Bac2stk(), {dir_ / "bac", dir_ / "stk", "GONE"}), 2,
                kOpenCheck, "dangling link");
  ExpectFailure(RunProgram(Bac2stk(), {dir_ / "bac", dir_ / "stk", "DIR"}), 5,
                kOpenCheck, "a folder as .BAC");
}

// Root passes every permission check, so the program runs as nobody.
class UnprivilegedTest : public FaultsTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      uid_ = -1;  // an ordinary user already meets the permission bits
    }
    chmod((dir_ / "bac").c_str(), 0755);
    chmod((dir_ / "bac/IBM.BAC").c_str(), 0644);
    chmod((dir_ / "stk").c_str(), 0777);
    chmod((dir_ / "stk/IBM.STK").c_str(), 0666);
    // nobody must be able to reach the program itself.
    program_ = bin_ / "bac2stk";
    chmod(bin_.path().c_str(), 0755);
    std::filesystem::copy_file(Bac2stk(), program_);
    chmod(program_.c_str(), 0755);
  }
  RunResult Run() {
    RunOptions options;
    options.uid = uid_;
    return RunProgram(program_, Args(), options);
  }
  int uid_ = 65534;
  TempDir bin_;
  std::string program_;
};

// Checks P4.
TEST_F(UnprivilegedTest, AccessRefused) {
  ASSERT_EQ(Run().status, 0);  // nobody can convert when nothing stops it
  WriteFile(dir_ / "stk/IBM.STK", kOld);

  chmod((dir_ / "stk").c_str(), 0555);
  ExpectFailure(Run(), 5, kCreateCheck, "folder without write permission");
  chmod((dir_ / "stk").c_str(), 0777);

  chmod((dir_ / "bac/IBM.BAC").c_str(), 0200);
  ExpectFailure(Run(), 5, kOpenCheck, ".BAC without read permission");
  chmod((dir_ / "bac/IBM.BAC").c_str(), 0644);

  chmod((dir_ / "stk/IBM.STK").c_str(), 0444);
  ExpectFailure(Run(), 5, kCreateCheck, ".STK without write permission");
}

}  // namespace
