// SPDX-License-Identifier: MIT
// Helpers for tests that work on real files and run the built program.
#ifndef BAC2STK_TESTS_SUPPORT_TEST_SUPPORT_H_
#define BAC2STK_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Whether the program runs under AddressSanitizer, which reads its options
// from /proc and reserves much address space.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BAC2STK_TESTS_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(BAC2STK_TESTS_SANITIZED)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// Whether the program was built with the calls only Linux has (unnamed
// files, renameat2's flags, O_PATH, /proc); the portable POSIX build has
// none, and the tests of what only they give are skipped there.
#if BAC2STK_LINUX_CALLS
inline constexpr bool kLinuxCalls = true;
#else
inline constexpr bool kLinuxCalls = false;
#endif

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// Every entry name of a folder, sorted.
std::vector<std::string> ListDir(const std::string& path);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // file descriptor 1
  std::string err;  // file descriptor 2
};

struct RunOptions {
  std::vector<std::string> env;  // extra NAME=value entries
  std::string stdin_path = "/dev/null";
  std::string cwd;  // the working folder, when not the test's
  // Run as this user and group (a test as root drops its rights this way).
  int uid = -1;
  // Limits applied in the child before it starts the program.
  long file_size_limit = -1;  // bytes
  long open_files_limit = -1;
  long process_limit = -1;  // processes and threads of the user
  int umask = -1;
  // Standard descriptors the program starts without.
  std::vector<int> closed_fds;
  // Signals the program inherits as ignored, as under nohup.
  std::vector<int> ignored_signals;
  // Standard output or error a pipe whose reader is gone.
  bool stdout_broken = false;
  bool stderr_broken = false;
  // A program still running after this long is ended by SIGALRM, so that a
  // hang fails its test instead of stopping the run.
  unsigned time_limit_seconds = 60;
};

// A program started in a session of its own, so without a controlling
// terminal.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& args,
        const RunOptions& options = {});
  int pid() const { return pid_; }
  RunResult Wait();

 private:
  TempDir capture_;
  int pid_ = -1;
};

// Starts `program` as a Child and waits for it.
RunResult RunProgram(const std::string& program,
                     const std::vector<std::string>& args,
                     const RunOptions& options = {});

// The built bac2stk.
const char* Bac2stk();

// Where the failure report says each check stands.
inline constexpr char kCreateCheck[] = "0002:00A7";
inline constexpr char kOpenCheck[] = "0002:00C4";
inline constexpr char kReadCheck[] = "0002:00E9";
inline constexpr char kWriteCheck[] = "0002:01B6";
inline constexpr char kCloseBacCheck[] = "0002:01D3";
inline constexpr char kCloseStkCheck[] = "0002:01F0";

// The failure report for error `number` at `location`, as "0002:00A7".
std::string FailureReport(int number, const char* location);

// The user who shares folders with the runner in tests as root.
inline constexpr int kNobody = 65534;

// Runs `argv` as the user `uid`: what another user of a shared folder would
// do. The status is checked.
void RunAs(int uid, const std::vector<std::string>& argv);

// A copy of `program` in `dir` that every user may run.
std::string CopyForEveryUser(const std::string& program, const TempDir& dir);

// A FAT or exFAT file system through FUSE, mounted on `mount_point` for as
// long as this lives. `error()` says why where this machine cannot mount
// one (no /dev/fuse, no driver, not root); nothing is mounted then.
class FuseMount {
 public:
  enum class Kind { kFat, kExfat };
  FuseMount(Kind kind, const std::string& mount_point);
  ~FuseMount();
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;
  const std::string& error() const { return error_; }

 private:
  TempDir image_dir_;
  std::string mount_point_;
  std::string loop_device_;
  std::string error_;
};

// A fresh folder that every user may reach, holding an empty `bac` and `stk`
// folder: the place of one conversion.
class HistoryFoldersTest : public testing::Test {
 protected:
  HistoryFoldersTest();
  // The three arguments of a conversion of `ticker` from bac into stk.
  std::vector<std::string> Args(const std::string& ticker = "IBM") const;

  // Makes bac/IBM.BAC (or `path`) a FIFO, so that a conversion waits at its
  // first read until the test writes to it.
  void HoldBac(const std::string& path = "");
  // The writing end of that FIFO, once the conversion has it open; -1 when
  // it never opens it.
  int OpenHeldBac(const std::string& path = "");
  // Writes `bytes` to that FIFO and closes it, which ends the data.
  void FeedHeldBac(const std::string& bytes, const std::string& path = "");

  TempDir dir_;
};

}  // namespace testing_support

#endif  // BAC2STK_TESTS_SUPPORT_TEST_SUPPORT_H_
