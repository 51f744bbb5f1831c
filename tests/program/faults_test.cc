// SPDX-License-Identifier: MIT
// Real faults, from the kernel where it gives them on demand and from the
// fault harness where it does not: each gives its error number at the place of
// its check, leaves an existing .STK as it was and no new file behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/cpu_quota.h"
#include "files/processors.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Bac2stk;
using testing_support::FailureReport;
using testing_support::kCloseBacCheck;
using testing_support::kCloseStkCheck;
using testing_support::kCreateCheck;
using testing_support::kOpenCheck;
using testing_support::kReadCheck;
using testing_support::kWriteCheck;
using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// Lines whose .STK form takes `bytes` or more.
std::string History(size_t bytes) {
  std::string bac;
  for (size_t out = 0; out < bytes; out += 31) {
    bac += "\"01/02/95\",1234,12.500,12.000,0.000,5600\r\n";
  }
  return bac;
}

// The output of a history well past the threaded size (9 MB).
constexpr size_t kThreadedOutput = 6'500'000;

class FaultsTest : public testing_support::HistoryFoldersTest {
 protected:
  FaultsTest() {
    WriteFile(dir_ / "bac/IBM.BAC", History(100));
    WriteFile(dir_ / "stk/IBM.STK", kOld);
  }

  void ExpectFailure(const RunResult& result, int number, const char* location,
                     const std::string& what) {
    EXPECT_EQ(result.out, FailureReport(number, location)) << what;
    EXPECT_EQ(result.status, number) << what;
    EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), kOld) << what;
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"})
        << what;
  }

  static constexpr char kOld[] = "\"1990-01-01\",1,2,3,4\r\n";
};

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

class FaultHarnessTest : public FaultsTest {
 protected:
  RunResult RunWithFault(long n, int errno_value) {
    return RunWithRule(std::to_string(n) + " " + std::to_string(errno_value));
  }
  // `call` as "write 2".
  RunResult RunWithFault(const std::string& call, int errno_value) {
    return RunWithRule(call + " " + std::to_string(errno_value));
  }
  RunResult RunWithRule(const std::string& rule, int uid = -1) {
    RunOptions options;
    options.env = {"BAC2STK_FAULT=" + rule};
    options.uid = uid;
    // Another user may not reach the build folder (a clone in a 0700 home,
    // a build under umask 077): that user runs a copy.
    if (uid >= 0 && harness_.empty()) {
      harness_ = testing_support::CopyForEveryUser(BAC2STK_FAULT_HARNESS, bin_);
    }
    return RunProgram(uid >= 0 ? harness_ : BAC2STK_FAULT_HARNESS, Args(),
                      options);
  }
  // One call of a run, as the harness logs it.
  struct LoggedCall {
    std::string key;              // "rename 1": its name and number
    std::string name;             // "rename"
    std::vector<std::string> on;  // what it acts on: ".bac2stk-…", "IBM.STK"
  };
  // Every call of a run without a fault (or with `rule`'s, which let it
  // go on), in order. The .STK folder is left as it was.
  std::vector<LoggedCall> Log(const std::string& rule = "") {
    const std::string log = dir_ / "calls";
    std::filesystem::remove(log);
    const std::string stk = dir_ / "stk";
    const std::string saved = dir_ / "stk.saved";
    // Owners count: a copy must keep them.
    const std::string copy = "cp -a '" + stk + "' '" + saved + "'";
    EXPECT_EQ(std::system(copy.c_str()), 0);
    RunOptions options;
    options.env = {"BAC2STK_CALL_LOG=" + log};
    if (!rule.empty()) options.env.push_back("BAC2STK_FAULT=" + rule);
    const RunResult result = RunProgram(BAC2STK_FAULT_HARNESS, Args(), options);
    EXPECT_EQ(result.status, 0);
    std::filesystem::remove_all(stk);
    std::filesystem::rename(saved, stk);
    std::vector<LoggedCall> calls;
    const std::string text = ReadFile(log);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
         at = end + 1) {
      std::istringstream line(text.substr(at, end - at));
      LoggedCall call;
      std::string number;
      line >> call.name >> number;
      call.key = call.name + " " + number;
      for (std::string word; line >> word;) call.on.push_back(word);
      calls.push_back(call);
    }
    return calls;
  }
  // The same calls as "open 1".
  std::vector<std::string> Calls(const std::string& rule = "") {
    std::vector<std::string> keys;
    for (const LoggedCall& call : Log(rule)) keys.push_back(call.key);
    return keys;
  }
  // The calls that read or write data, or change a file or a folder; the
  // others only look at entries, and their number depends on the folders'
  // depth.
  static bool Acts(const std::string& call) {
    const std::string name = call.substr(0, call.find(' '));
    for (const char* acting :
         {"open", "read", "write", "fsync", "fdatasync", "syncfs", "close",
          "fchown", "fchmod", "link", "rename", "unlink"}) {
      if (name == acting) return true;
    }
    return false;
  }
  // The steps of a run into an existing .STK, each found in the run's log
  // by what it acts on, not by its place among the calls: an index into
  // `log`, or log.size() where the run has no such step (the link of an
  // unnamed file and the removal of the old file after an exchange are only
  // where the system has them).
  struct Steps {
    std::vector<LoggedCall> log;
    size_t folder_open;  // the .STK folder
    size_t look_open;    // the .STK, to see that it may be written
    size_t look_close;   // that look at it
    size_t new_open;     // the new file, unnamed or at a hidden name
    size_t new_mode;     // the old file's mode given to it
    size_t bac_open;
    std::vector<size_t> bac_reads;  // the last finds the end
    size_t bac_close;
    size_t new_write;   // the first
    size_t new_sync;    // of the new file
    size_t link;        // of the unnamed file, under a hidden name
    size_t new_close;   // of the new file's first descriptor
    size_t old_open;    // the old file, held under the lock
    size_t rename;      // into place
    size_t old_unlink;  // the old file, under the hidden name
    size_t old_close;
    size_t folder_sync;
    std::string Key(size_t i) const {
      return i < log.size() ? log[i].key : "(none)";
    }
  };
  Steps FindSteps() {
    Steps s;
    s.log = Log();
    const std::vector<LoggedCall>& log = s.log;
    // The first call from `from` on that `is`, or log.size().
    const auto find = [&](size_t from, auto is) {
      while (from < log.size() && !is(log[from])) ++from;
      return from;
    };
    // The last call before `end` that `is`, or log.size().
    const auto find_last = [&](size_t end, auto is) {
      for (size_t i = std::min(end, log.size()); i-- > 0;) {
        if (is(log[i])) return i;
      }
      return log.size();
    };
    // A call of `name` whose `arg`-th argument is `what`.
    const auto on = [](const char* name, const std::string& what,
                       size_t arg = 0) {
      return [=](const LoggedCall& c) {
        return c.name == name && c.on.size() > arg && c.on[arg] == what;
      };
    };
    s.look_open = find(0, on("open", "IBM.STK"));
    s.folder_open = find_last(s.look_open, on("open", "stk"));
    s.look_close = find(s.look_open, on("close", "IBM.STK"));
    s.new_open = find(s.look_open, [](const LoggedCall& c) {
      return c.name == "open" && !c.on.empty() &&
             (c.on[0] == "(unnamed)" || c.on[0].rfind(".bac2stk-", 0) == 0);
    });
    const std::string new_file =
        s.new_open < log.size() ? log[s.new_open].on[0] : "";
    s.new_mode = find(s.new_open, on("fchmod", new_file));
    s.bac_open = find(0, on("open", "IBM.BAC"));
    for (size_t i = find(0, on("read", "IBM.BAC")); i < log.size();
         i = find(i + 1, on("read", "IBM.BAC"))) {
      s.bac_reads.push_back(i);
    }
    s.bac_close = find(s.bac_open, on("close", "IBM.BAC"));
    s.new_write = find(s.new_open, on("write", new_file));
    s.new_sync = find(s.new_open, on("fsync", new_file));
    s.link = find(s.new_open, on("link", new_file));
    s.new_close = find(s.new_sync, on("close", new_file));
    s.rename = find(0, on("rename", "IBM.STK", 1));
    s.old_open = find_last(s.rename, on("open", "IBM.STK"));
    if (s.old_open == s.look_open) s.old_open = log.size();
    const std::string hidden = s.rename < log.size() ? log[s.rename].on[0] : "";
    s.old_unlink = find(s.rename, on("unlink", hidden));
    s.old_close = find(s.rename, on("close", "IBM.STK"));
    s.folder_sync = find(s.rename, on("fsync", "stk"));
    return s;
  }
  // The number of `call` (as "write 1") among the calls of a run.
  long FindCall(const std::string& call) {
    const std::vector<std::string> calls = Calls();
    const auto it = std::find(calls.begin(), calls.end(), call);
    return it == calls.end() ? 0 : long(it - calls.begin()) + 1;
  }
  // The call the harness failed, as "read 2".
  static std::string FailedCall(const RunResult& result) {
    if (result.err.rfind("fault: ", 0) != 0) return "";
    return result.err.substr(7, result.err.find('\n') - 7);
  }
  TempDir bin_;
  std::string harness_;
};

// Each step of a conversion into an existing .STK fails in turn, found in
// the run's calls by what it acts on: the file is synced before it is
// named and the folder after the rename, each failure ends the run at its
// check with the old file kept, and a few steps only lose a speed-up.
TEST_F(FaultHarnessTest, EachCallOfAConversionFailsInTurn) {
  const Steps s = FindSteps();
  const size_t none = s.log.size();
  ASSERT_LT(s.new_open, none);
  ASSERT_LT(s.rename, none);
  ASSERT_LT(s.folder_sync, none);
  EXPECT_LT(s.new_write, s.new_sync);
  EXPECT_LT(s.new_sync, s.rename);
  if (s.link < none) {
    EXPECT_LT(s.new_sync, s.link);
  }
  EXPECT_LT(s.rename, s.folder_sync);
  // Nothing but closes once the folder is synced.
  for (size_t i = s.folder_sync + 1; i < none; ++i) {
    if (Acts(s.log[i].key)) {
      EXPECT_EQ(s.log[i].name, "close") << s.log[i].key;
    }
  }
  struct Step {
    const char* what;
    size_t at;
    int number;  // for EIO; 0 where the run goes on unharmed
    const char* location;
    bool everywhere = true;  // or only where the system has the step
  };
  std::vector<Step> steps = {
      {"the open of the .STK folder", s.folder_open, 160, kCreateCheck},
      {"the look at the .STK", s.look_open, 160, kCreateCheck},
      {"the close of that look", s.look_close, 0, ""},
      {"the open of the new file", s.new_open, 160, kCreateCheck},
      {"the old file's mode given", s.new_mode, 160, kCreateCheck},
      {"the open of the .BAC", s.bac_open, 161, kOpenCheck},
      {"the close of the .BAC", s.bac_close, 161, kCloseBacCheck},
      // The close writes out what is held.
      {"the write of the new file", s.new_write, 160, kCloseStkCheck},
      {"the sync of the new file", s.new_sync, 160, kCloseStkCheck},
      {"the link of the unnamed file", s.link, 160, kCloseStkCheck, false},
      {"the close of the new file", s.new_close, 160, kCloseStkCheck},
      {"the open of the old file", s.old_open, 0, ""},
      {"the rename into place", s.rename, 160, kCloseStkCheck},
      {"the removal of the exchanged old file", s.old_unlink, 160,
       kCloseStkCheck, false},
      {"the close of the old file", s.old_close, 0, ""},
  };
  ASSERT_GE(s.bac_reads.size(), 2u);
  for (const size_t read : s.bac_reads) {
    steps.push_back({"a read of the .BAC", read, 161, kReadCheck});
  }
  for (const Step& step : steps) {
    if (step.at == none && !step.everywhere && !testing_support::kLinuxCalls) {
      continue;
    }
    ASSERT_LT(step.at, none) << step.what;
    const std::string call = s.Key(step.at);
    const std::string what = std::string(step.what) + " (" + call + ")";
    const RunResult result = RunWithFault(call, EIO);
    EXPECT_EQ(FailedCall(result), call) << what;
    if (step.number == 0) {
      EXPECT_EQ(result.status, 0) << what;
      EXPECT_NE(ReadFile(dir_ / "stk/IBM.STK"), kOld) << what;
      WriteFile(dir_ / "stk/IBM.STK", kOld);
    } else {
      ExpectFailure(result, step.number, step.location, what);
    }
  }
  // A failed sync of the folder: the new file is in place, but it may not
  // stay there after a power cut.
  const RunResult result = RunWithFault(s.Key(s.folder_sync), EIO);
  EXPECT_EQ(FailedCall(result), s.Key(s.folder_sync));
  EXPECT_EQ(result.out, FailureReport(160, kCloseStkCheck));
  EXPECT_EQ(result.status, 160);
  EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"});
}

// Every call of a run, whatever it does, fails without a wrong result: the
// run goes on to the right file, or ends in a usage report or a failure
// report with the old file kept and nothing left behind.
TEST_F(FaultHarnessTest, NoFailedCallGivesAWrongResult) {
  const std::vector<std::string> calls = Calls();
  ASSERT_TRUE(RunProgram(Bac2stk(), Args()).status == 0);
  const std::string converted = ReadFile(dir_ / "stk/IBM.STK");
  WriteFile(dir_ / "stk/IBM.STK", kOld);
  for (const std::string& call : calls) {
    const RunResult result = RunWithFault(call, EIO);
    ASSERT_EQ(FailedCall(result), call);
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"})
        << call;
    if (result.status == 0) {
      EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), converted) << call;
      WriteFile(dir_ / "stk/IBM.STK", kOld);
      continue;
    }
    if (result.status != 1) {
      EXPECT_EQ(result.out.rfind("Runtime error ", 0), 0u) << call;
    }
    // Only the folder's sync comes after the new file is in place.
    if (call != "fsync 2") {
      EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), kOld) << call;
    }
    WriteFile(dir_ / "stk/IBM.STK", kOld);
  }
}

TEST_F(FaultHarnessTest, WhatEachErrorBecomes) {
  WriteFile(dir_ / "bac/IBM.BAC", History(400000));
  const Steps s = FindSteps();
  struct Case {
    int errno_value;
    size_t at;
    int number;
    const char* location;
  } cases[] = {
      {EROFS, s.new_open, 150, kCreateCheck},
      {ENOSPC, s.new_open, 101, kCreateCheck},
      {EPERM, s.new_mode, 5, kCreateCheck},
      {ENFILE, s.bac_open, 4, kOpenCheck},
      {EACCES, s.bac_open, 5, kOpenCheck},
      {EBADF, s.bac_reads.empty() ? s.log.size() : s.bac_reads[0], 6,
       kReadCheck},
      {EINVAL, s.bac_reads.empty() ? s.log.size() : s.bac_reads[0], 162,
       kReadCheck},
      {EIO, s.new_write, 160, kWriteCheck},
      {ENOSPC, s.new_write, 101, kWriteCheck},
      {EDQUOT, s.new_write, 101, kWriteCheck},
      {EPIPE, s.new_write, 160, kWriteCheck},
      {EINVAL, s.new_sync, 162, kCloseStkCheck},
      {EROFS, s.rename, 150, kCloseStkCheck},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.at, s.log.size()) << c.errno_value;
    const std::string call = s.Key(c.at);
    const RunResult result = RunWithFault(call, c.errno_value);
    EXPECT_EQ(FailedCall(result), call) << c.errno_value;
    ExpectFailure(result, c.number, c.location,
                  call + " " + std::to_string(c.errno_value));
  }
}

// Past the threaded size the new file is first given its room, a hint
// whose failure changes nothing, and cut to what was written before the
// file sync, a step whose failure is the close's like the sync's.
TEST_F(FaultHarnessTest, TheRoomIsAHintTheCutAStep) {
  if (!testing_support::kLinuxCalls) GTEST_SKIP() << "no fallocate here";
  WriteFile(dir_ / "bac/IBM.BAC", History(kThreadedOutput));
  const std::vector<std::string> calls = Calls();
  const auto at = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  ASSERT_LT(at("fallocate 1"), at("write 1"));
  ASSERT_LT(at("ftruncate 1"), at("fsync 1"));
  ASSERT_LT(at("write 1"), at("ftruncate 1"));
  std::filesystem::remove(dir_ / "stk/IBM.STK");
  ASSERT_EQ(RunProgram(Bac2stk(), Args()).status, 0);
  const std::string converted = ReadFile(dir_ / "stk/IBM.STK");
  for (const int error : {ENOSPC, EFBIG, EOPNOTSUPP, EIO}) {
    WriteFile(dir_ / "stk/IBM.STK", kOld);
    const RunResult result = RunWithFault("fallocate 1", error);
    EXPECT_EQ(FailedCall(result), "fallocate 1");
    EXPECT_EQ(result.status, 0) << error;
    EXPECT_TRUE(ReadFile(dir_ / "stk/IBM.STK") == converted) << error;
  }
  WriteFile(dir_ / "stk/IBM.STK", kOld);
  for (const auto& [error, number] :
       {std::pair{EIO, 160}, std::pair{EPERM, 5}, std::pair{EINVAL, 162}}) {
    const RunResult result = RunWithFault("ftruncate 1", error);
    EXPECT_EQ(FailedCall(result), "ftruncate 1");
    ExpectFailure(result, number, kCloseStkCheck,
                  "ftruncate " + std::to_string(error));
  }
}

// The owner of another user's file is given to the new one, and a failure
// other than a refusal (see the trust tests) ends the run with the old file
// kept.
// Checks P9.
TEST_F(FaultHarnessTest, AFailedOwnerChangeIsAFailure) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  ASSERT_EQ(chown((dir_ / "stk/IBM.STK").c_str(), 65534, 65534), 0);
  const long n = FindCall("fchown 1");
  ASSERT_NE(n, 0);
  const RunResult result = RunWithFault(n, EIO);
  EXPECT_EQ(FailedCall(result), "fchown 1");
  ExpectFailure(result, 160, kCreateCheck, "fchown");
}

// Where the exact name is missing, a folder that cannot be listed is a
// failure: a file that differs only in case may be there.
// Checks P8.
TEST_F(FaultHarnessTest, AFailedNameSearchIsAFailure) {
  std::filesystem::rename(dir_ / "stk/IBM.STK", dir_ / "stk/ibm.stk");
  for (const char* call : {"opendir 1", "readdir 1", "readdir 2"}) {
    const long n = FindCall(call);
    ASSERT_NE(n, 0) << call;
    const RunResult result = RunWithFault(n, EIO);
    EXPECT_EQ(FailedCall(result), call);
    EXPECT_EQ(result.out, FailureReport(161, kCreateCheck)) << call;
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"ibm.stk"});
    EXPECT_EQ(ReadFile(dir_ / "stk/ibm.stk"), kOld);
  }
}

// A history large enough for the worker threads, and the same on one
// thread (none can be started): every read and every write of a run fails
// in turn, at a chunk's boundary each, and gives the same status and
// location on both ways, with the old file kept. The last write is the
// close's, which writes out what is held.
TEST_F(FaultHarnessTest, ReadsAndWritesFailAlikeWithAndWithoutWorkers) {
  WriteFile(dir_ / "bac/IBM.BAC", History(kThreadedOutput));  // 70 reads
  for (const std::string no_threads : {"", "thread 1 11"}) {
    std::vector<std::string> data_calls;
    const std::vector<std::string> calls = Calls(no_threads);
    for (const std::string& call : calls) {
      if (call.rfind("read ", 0) == 0 || call.rfind("write ", 0) == 0) {
        data_calls.push_back(call);
      }
    }
    // Workers where the process has processors for them.
    if (files::UsableProcessors() >= 2) {
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "thread 2"),
                no_threads.empty() ? 1 : 0);
    }
    ASSERT_GT(data_calls.size(), 20u);
    for (const std::string& call : data_calls) {
      const bool read = call[0] == 'r';
      const bool last_write = !read && call == data_calls.back();
      const RunResult result =
          RunWithRule(call + " " + std::to_string(EIO) +
                      (no_threads.empty() ? "" : "," + no_threads));
      EXPECT_NE(result.err.find("fault: " + call + "\n"), std::string::npos)
          << result.err;
      ExpectFailure(result, read ? 161 : 160,
                    read         ? kReadCheck
                    : last_write ? kCloseStkCheck
                                 : kWriteCheck,
                    call + no_threads);
    }
  }
}

// Bound to one processor (taskset, a container's cpuset), a run starts no
// worker: they would only take turns with the main thread.
TEST_F(FaultHarnessTest, BoundToOneProcessorARunStartsNoWorker) {
#if defined(__linux__)
  WriteFile(dir_ / "bac/IBM.BAC", History(kThreadedOutput));
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const std::vector<std::string> calls = Calls();
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(std::find_if(calls.begin(), calls.end(),
                         [](const std::string& c) {
                           return c.rfind("thread ", 0) == 0;
                         }),
            calls.end());
#else
  GTEST_SKIP() << "no affinity here";
#endif
}

// Under a CPU quota of one processor (docker --cpus=1), a run starts no
// worker either. The quota is made with a control group of version 1's cpu
// hierarchy, where this machine has one to write to.
TEST_F(FaultHarnessTest, UnderAQuotaOfOneProcessorARunStartsNoWorker) {
  if (!testing_support::kLinuxCalls) GTEST_SKIP() << "no quotas here";
  // The group this process is in, to come back to.
  std::string home;
  for (const std::string& folder :
       files::QuotaFolders(ReadFile("/proc/self/cgroup"))) {
    if (folder.rfind("/sys/fs/cgroup/cpu", 0) == 0) {
      home = folder;
      break;
    }
  }
  const std::filesystem::path group =
      "/sys/fs/cgroup/cpu/bac2stk-test-" + std::to_string(getpid());
  std::error_code error;
  if (home.empty() || !std::filesystem::create_directory(group, error)) {
    GTEST_SKIP() << "no cgroup v1 cpu hierarchy to write to";
  }
  WriteFile(dir_ / "bac/IBM.BAC", History(kThreadedOutput));
  std::vector<std::string> calls;
  try {
    WriteFile(group / "cpu.cfs_period_us", "100000");
    WriteFile(group / "cpu.cfs_quota_us", "100000");
    WriteFile(group / "cgroup.procs", std::to_string(getpid()));
    calls = Calls();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  WriteFile(home + "/cgroup.procs", std::to_string(getpid()));
  std::filesystem::remove(group, error);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(std::find_if(calls.begin(), calls.end(),
                         [](const std::string& c) {
                           return c.rfind("thread ", 0) == 0;
                         }),
            calls.end());
}

// Where the new file is unnamed until it goes in place, a leftover of a
// run like it stands at the few names such a run links its file under, and
// a run looks there alone: it lists no folder, however large, unless one
// of those names holds a file of the runner's (runs met, or one died), or
// by chance (never in the harness). Another user's entry there hints at
// nothing. Where the file is named from the start, the folder is listed.
// Checks P16.
TEST_F(FaultHarnessTest, WhenARunListsTheFolder) {
  const auto lists = [&](const std::string& rule) {
    const std::vector<std::string> calls = Calls(rule);
    return std::find(calls.begin(), calls.end(), "opendir 1") != calls.end();
  };
  if (!testing_support::kLinuxCalls) {
    EXPECT_TRUE(lists(""));  // no unnamed files at all
    return;
  }
  EXPECT_FALSE(lists(""));
  EXPECT_TRUE(lists("open 3 " + std::to_string(EOPNOTSUPP)));
  const std::string probed = dir_ / "stk/.bac2stk-00000003-IBM.STK";
  WriteFile(probed, "a dead run's\n");
  EXPECT_TRUE(lists(""));
  if (geteuid() == 0) {
    ASSERT_EQ(chown(probed.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(lists(""));
  }
  std::filesystem::remove(probed);
}

// A large old .STK has its cached pages let go while the new one is
// written, and goes with its last close beside the folder's sync; where no
// thread starts for either, or it cannot be opened for that, it goes as a
// small one does. Each way nothing of it is left.
TEST_F(FaultHarnessTest, ALargeOldFileGoesBesideTheFolderSync) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP() << "the old file is held open only after an exchange";
  }
  ASSERT_EQ(RunProgram(Bac2stk(), Args()).status, 0);
  const std::string converted = ReadFile(dir_ / "stk/IBM.STK");
  const auto starts = [](const std::string& prefix) {
    return [prefix](const std::string& c) { return c.rfind(prefix, 0) == 0; };
  };
  const std::vector<std::string> small = Calls();
  EXPECT_EQ(std::find_if(small.begin(), small.end(), starts("fadvise")),
            small.end());
  const std::string large(9 << 20, 'x');
  WriteFile(dir_ / "stk/IBM.STK", large);
  // The pages go before the exchange, and so does the open that holds the
  // old file while it is displaced.
  const std::vector<std::string> calls = Calls();
  const auto renamed = std::find(calls.begin(), calls.end(), "rename 1");
  ASSERT_NE(renamed, calls.end());
  EXPECT_NE(std::find(calls.begin(), renamed, "fadvise 1"), renamed);
  const auto open_old = std::find_if(std::make_reverse_iterator(renamed),
                                     calls.rend(), starts("open "));
  ASSERT_NE(open_old, calls.rend());
  const auto aside = std::find_if(renamed, calls.end(), starts("thread "));
  ASSERT_NE(aside, calls.end());
  for (const std::string& rule :
       {std::string(), std::string("thread 1 11"), *aside + " 11",
        "fadvise 1 " + std::to_string(EIO),
        *open_old + " " + std::to_string(EACCES)}) {
    WriteFile(dir_ / "stk/IBM.STK", large);
    const RunResult result = RunWithRule(rule);
    EXPECT_EQ(result.status, 0) << rule << ": " << result.out;
    EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), converted) << rule;
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"})
        << rule;
  }
}

// What some systems lack is no failure: renameat2's flags (FUSE, NFS, older
// kernels), links (FAT, exFAT), locks, the right to link an open file by
// itself (before Linux 6.10), a thread to spare.
// Checks P9, P12.
TEST_F(FaultHarnessTest, WhatASystemLacksIsNoFailure) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP()
        << "takes away what only Linux has, which this build lacks anyway";
  }
  struct Case {
    const char* what;
    const char* call;
    int errno_value;
    std::string more;  // further rules
    bool existing;
  } cases[] = {
      {"no exchange", "rename 1", EINVAL, "", true},
      {"no exclusive rename", "rename 1", EINVAL, "", false},
      {"no exclusive rename, no links", "rename 1", EINVAL,
       ",link 2 " + std::to_string(EPERM), false},
      {"no locks", "flock 1", EOPNOTSUPP, "", true},
      {"no link of an open file by itself", "link 1", ENOENT, "", true},
      {"no thread", "thread 1", EAGAIN, "", true},
  };
  WriteFile(dir_ / "bac/IBM.BAC", History(20 << 20));  // past the thread's size
  ASSERT_EQ(RunProgram(Bac2stk(), Args()).status, 0);
  const std::string converted = ReadFile(dir_ / "stk/IBM.STK");
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "stk/IBM.STK");
    if (c.existing) WriteFile(dir_ / "stk/IBM.STK", kOld);
    const RunResult result = RunWithRule(
        std::string(c.call) + " " + std::to_string(c.errno_value) + c.more);
    EXPECT_EQ(FailedCall(result), c.call) << c.what;
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.out;
    EXPECT_TRUE(ReadFile(dir_ / "stk/IBM.STK") == converted) << c.what;
    EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"})
        << c.what;
  }
}

// Without unnamed files the new file has a hidden name while it is written,
// and a failure removes it.
// Checks P16.
TEST_F(FaultHarnessTest, WithoutUnnamedFilesAHiddenNameIsRemovedOnFailure) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP() << "counts the calls of a run with unnamed files and O_PATH";
  }
  struct Case {
    const char* call;
    const char* location;
  } cases[] = {{"fchmod 1", kCreateCheck},
               {"write 1", kCloseStkCheck},
               {"rename 1", kCloseStkCheck}};
  for (const Case& c : cases) {
    RunOptions options;
    options.env = {"BAC2STK_FAULT=open 3 " + std::to_string(EOPNOTSUPP) + "," +
                   c.call + " " + std::to_string(EIO)};
    ExpectFailure(RunProgram(BAC2STK_FAULT_HARNESS, Args(), options), 160,
                  c.location, c.call);
  }
}

// A history large enough to be synced as it is written: a failed sync on the
// thread beside the conversion ends the run at the next write or at the
// close, with the old file kept.
TEST_F(FaultHarnessTest, AFailedBackgroundSyncIsAFailure) {
  WriteFile(dir_ / "bac/IBM.BAC", History(40 << 20));
  const RunResult result = RunWithFault("fdatasync 1", EIO);
  EXPECT_EQ(FailedCall(result), "fdatasync 1");
  EXPECT_EQ(result.status, 160);
  EXPECT_TRUE(result.out == FailureReport(160, kWriteCheck) ||
              result.out == FailureReport(160, kCloseStkCheck))
      << result.out;
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), kOld);
  EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"});
}

// A folder that may be written but not read takes the new file, and is
// synced through its file system; a failure there is a failure.
TEST_F(FaultHarnessTest, AFolderThatCannotBeReadIsSyncedThroughItsFileSystem) {
  if (!testing_support::kLinuxCalls) {
    GTEST_SKIP() << "without O_PATH and syncfs such a folder is refused";
  }
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::string stk = dir_ / "stk";
  chmod((dir_ / "bac").c_str(), 0755);
  chmod((dir_ / "bac/IBM.BAC").c_str(), 0644);
  ASSERT_EQ(chown(stk.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown((stk + "/IBM.STK").c_str(), 65534, 65534), 0);
  chmod(stk.c_str(), 0333);
  const std::string rule = "syncfs 1 " + std::to_string(EIO);
  const RunResult result = RunWithRule(rule, 65534);
  EXPECT_EQ(FailedCall(result), "syncfs 1");
  EXPECT_EQ(result.out, FailureReport(160, kCloseStkCheck));
  EXPECT_EQ(result.status, 160);
  // Without the fault, the same run succeeds.
  EXPECT_EQ(RunWithRule("syncfs 2 5", 65534).status, 0);
  chmod(stk.c_str(), 0755);
  EXPECT_EQ(ListDir(stk), std::vector<std::string>{"IBM.STK"});
  EXPECT_NE(ReadFile(stk + "/IBM.STK"), kOld);
}

}  // namespace
