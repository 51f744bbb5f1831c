// SPDX-License-Identifier: MIT
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

// Runs programs as child processes and prepares what they work on: temporary folders, file system
// images and FIFOs. Child starts a program with its output going to files in a capture folder;
// Wait collects the exit status and reads those files, and RunProgram does both at once. FuseMount
// keeps its reason for failing as text, and that text also tells the destructor whether there is a
// mount to undo. For a held BAC file the FIFO comes first, then the conversion that reads it, then
// the bytes.
extern char** environ;

namespace testing_support {
namespace {

// The modes the tests expect are those the usual umask gives, whatever the
// caller's: a package build may run them under 077.
[[maybe_unused]] const mode_t kCallersUmask = umask(022);

}  // namespace

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "bac2stk-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Folders a test made unreadable must be opened again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied,
           ignored);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    // This has to precede ++it, which is what descends into the folder: its contents are reached
    // only once the owner may read it.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives this text instead of an exception, so a test can compare
  // for it; an empty file gives an empty string.
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator promises no order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const RunOptions& options) {
  const std::string out_path = capture_ / "out";
  const std::string err_path = capture_ / "err";
  std::vector<std::string> env_strings;
  // An extra entry takes the place of one of the same name.
  auto overridden = [&](std::string_view entry) {
    for (const std::string& extra : options.env) {
      const size_t eq = extra.find('=');
      // Only the part before '=' is compared: an extra TZ=UTC drops an inherited TZ=CET but keeps
      // TZDIR=/x.
      if (entry.substr(0, entry.find('=')) == extra.substr(0, eq)) return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) env_strings.emplace_back(*e);
  }
  for (const std::string& extra : options.env) env_strings.push_back(extra);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // Pointers are taken only now that env_strings is complete, since a later push_back could move
  // the strings and leave them dangling.
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    // A session of its own keeps the child away from the terminal and from signals sent to the
    // test's process group.
    setsid();
    const int in = open(options.stdin_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd : {1, 2}) {
      if (fd == 1 ? options.stdout_broken : options.stderr_broken) {
        int ends[2];
        if (pipe(ends) != 0) _exit(127);
        // With the read end closed nobody can read the pipe, so a write to it raises SIGPIPE, or
        // fails with EPIPE where that signal is ignored.
        close(ends[0]);
        dup2(ends[1], fd);
      }
    }
    for (int s : options.ignored_signals) signal(s, SIG_IGN);
    // A pending alarm survives execve, so a program that hangs is ended by SIGALRM and Wait
    // reports 128 + 14 = 142.
    alarm(options.time_limit_seconds);
    close_range(3, ~0U, 0);  // the program starts with 0, 1 and 2 alone
    // Negative means no limit of its own, which leaves 0 usable as a real limit. Soft and hard
    // limits are equal, so an ordinary user's program cannot raise them again.
    if (options.file_size_limit >= 0) {
      const rlimit limit = {rlim_t(options.file_size_limit),
                            rlim_t(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.open_files_limit >= 0) {
      const rlimit limit = {rlim_t(options.open_files_limit),
                            rlim_t(options.open_files_limit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Counted against the user the child becomes: the program alone is there.
    if (options.process_limit >= 0) {
      const rlimit limit = {rlim_t(options.process_limit),
                            rlim_t(options.process_limit)};
      setrlimit(RLIMIT_NPROC, &limit);
    }
    if (options.umask >= 0) umask(mode_t(options.umask));
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    if (options.uid >= 0) {
      // The user goes last: once setuid has given up root, the groups could no longer be changed.
      if (setgroups(0, nullptr) != 0 || setgid(options.uid) != 0 ||
          setuid(options.uid) != 0) {
        _exit(127);
      }
    }
    // Closed after every open above, because open takes the lowest free number and would fill the
    // gap again.
    for (int fd : options.closed_fds) close(fd);
    execve(program.c_str(), argv.data(), envp.data());
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise be written twice. 127 is also what a shell gives for a command it cannot find.
    _exit(127);
  }
}

// Call it once per child, as waitpid reaps the process. The output is read only after the program
// has ended.
RunResult Child::Wait() {
  int wait_status = 0;
  waitpid(pid_, &wait_status, 0);
  RunResult result;
  // An exit with 3 gives 3, a death by signal 9 gives 137, as in a shell.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                         : 128 + WTERMSIG(wait_status);
  result.out = ReadFile(capture_ / "out");
  result.err = ReadFile(capture_ / "err");
  return result;
}

RunResult RunProgram(const std::string& program,
                     const std::vector<std::string>& args,
                     const RunOptions& options) {
  // The temporary Child lives until the end of this expression, so the capture files still exist
  // while Wait reads them.
  return Child(program, args, options).Wait();
}

const char* Bac2stk() { return BAC2STK_BINARY; }

// argv needs at least the program's path. A failure is recorded but does not stop the test.
void RunAs(int uid, const std::vector<std::string>& argv) {
  RunOptions options;
  options.uid = uid;
  const RunResult result = RunProgram(
      argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), options);
  EXPECT_EQ(result.status, 0) << argv[0] << ": " << result.err;
}

std::string CopyForEveryUser(const std::string& program, const TempDir& dir) {
  // mkdtemp creates the folder with mode 0700, which would keep other users from reaching the
  // copy.
  chmod(dir.path().c_str(), 0755);
  const std::string copy = dir / std::filesystem::path(program).filename();
  std::filesystem::copy_file(program, copy);
  chmod(copy.c_str(), 0755);
  return copy;
}

namespace {

// Runs a command of the shell with its output dropped; true when it succeeds.
bool Shell(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[256];
  // Read to the end even when the caller wants no output: closing the pipe early could end the
  // command with SIGPIPE and make it look failed.
  std::string text;
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  if (output != nullptr) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    *output = text;
  }
  return pclose(pipe) == 0;
}

}  // namespace

FuseMount::FuseMount(Kind kind, const std::string& mount_point)
    : mount_point_(mount_point) {
  if (geteuid() != 0) {
    error_ = "needs root";
    return;
  }
  const int fuse = open("/dev/fuse", O_RDWR);
  if (fuse < 0) {
    error_ = "no /dev/fuse";
    return;
  }
  close(fuse);
  std::filesystem::create_directories(mount_point);
  const std::string image = image_dir_ / "image";
  const std::string quoted = "'" + image + "' '" + mount_point + "'";
  if (kind == Kind::kFat) {
    // mkfs.vfat counts in blocks of 1024 bytes, so the image has 8 MiB.
    if (!Shell("mkfs.vfat -C '" + image + "' 8192") ||
        !Shell("fusefat -o rw+ " + quoted)) {
      error_ = "no fusefat";
    }
  } else {
    // The driver wants a block device, as root.
    if (!Shell("truncate -s 16M '" + image + "' && mkfs.exfat '" + image +
               "'") ||
        !Shell("losetup -f --show '" + image + "'", &loop_device_)) {
      error_ = "no mkfs.exfat or loop device";
    } else if (!Shell("mount.exfat-fuse '" + loop_device_ + "' '" +
                      mount_point + "'")) {
      error_ = "no exfat-fuse";
    }
  }
}

FuseMount::~FuseMount() {
  if (error_.empty()) Shell("umount '" + mount_point_ + "'");
  // Follows the unmount, which still needs the device. It also runs when losetup succeeded but the
  // mount failed, so the loop device is not left attached.
  if (!loop_device_.empty()) Shell("losetup -d '" + loop_device_ + "'");
}

HistoryFoldersTest::HistoryFoldersTest() {
  chmod(dir_.path().c_str(), 0755);
  std::filesystem::create_directory(dir_ / "bac");
  std::filesystem::create_directory(dir_ / "stk");
}

std::vector<std::string> HistoryFoldersTest::Args(
    const std::string& ticker) const {
  return {dir_ / "bac", dir_ / "stk", ticker};
}

void HistoryFoldersTest::HoldBac(const std::string& path) {
  const std::string fifo = path.empty() ? dir_ / "bac/IBM.BAC" : path;
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
}

int HistoryFoldersTest::OpenHeldBac(const std::string& path) {
  const std::string fifo = path.empty() ? dir_ / "bac/IBM.BAC" : path;
  for (int i = 0; i < 500; ++i) {
    // Without a reader a non-blocking open for writing fails with ENXIO, so success proves that
    // the other side has opened the FIFO. 500 tries 10 ms apart wait about 5 seconds.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the conversion never opened " << fifo;
  return -1;
}

void HistoryFoldersTest::FeedHeldBac(const std::string& bytes,
                                     const std::string& path) {
  const int fd = OpenHeldBac(path);
  ASSERT_GE(fd, 0);
  // The descriptor is non-blocking, so bytes beyond what the pipe can hold make a short write and
  // fail the test.
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
}

std::string FailureReport(int number, const char* location) {
  char report[64];
  // The number is padded to three digits, 5 becoming 005, and a location too long for the buffer
  // is cut off.
  std::snprintf(report, sizeof report, "Runtime error %03d at %s.\r\n", number,
                location);
  return report;
}

}  // namespace testing_support
