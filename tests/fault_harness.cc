// bac2stk with failing system calls, for tests of what the kernel will not
// fail on demand. BAC2STK_FAULT holds rules separated by commas: "N ERRNO"
// makes the N-th call of the text files and the name search (counted
// together) fail with the errno value ERRNO, and "NAME K ERRNO" the K-th
// call of that name ("write 2"). The harness says on standard error which
// call it failed, as "fault: read 2". BAC2STK_CALL_LOG=PATH appends the name
// of every call, in order, to the file PATH.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/main_program.h"
#include "platform/file_calls.h"

namespace {

platform::FileCalls g_real;
struct Rule {
  char name[16];  // empty: counted over all calls
  long at;
  int errno_value;
};
Rule g_rules[4];
int g_rule_count = 0;
long g_count = 0;
int g_log_fd = -1;

void ParseRules(const char* text) {
  while (*text != '\0' && g_rule_count < 4) {
    Rule& rule = g_rules[g_rule_count];
    if (std::sscanf(text, "%ld %d", &rule.at, &rule.errno_value) == 2 ||
        std::sscanf(text, "%15s %ld %d", rule.name, &rule.at,
                    &rule.errno_value) == 3) {
      ++g_rule_count;
    }
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr) break;
    text = comma + 1;
  }
}

// Counts the call under its name; true when this is the one to fail.
bool Fail(const char* name) {
  static struct {
    const char* name;
    int count;
  } counts[16];
  int n = 0;
  for (auto& c : counts) {
    if (c.name == nullptr) c.name = name;
    if (std::strcmp(c.name, name) == 0) {
      n = ++c.count;
      break;
    }
  }
  char note[64];
  if (g_log_fd >= 0) {
    const int length = std::snprintf(note, sizeof note, "%s %d\n", name, n);
    if (write(g_log_fd, note, size_t(length)) < 0) return false;
  }
  ++g_count;
  for (int i = 0; i < g_rule_count; ++i) {
    const Rule& rule = g_rules[i];
    const bool hit = rule.name[0] == '\0'
                         ? rule.at == g_count
                         : std::strcmp(rule.name, name) == 0 && rule.at == n;
    if (!hit) continue;
    const int length =
        std::snprintf(note, sizeof note, "fault: %s %d\n", name, n);
    if (write(STDERR_FILENO, note, size_t(length)) < 0) return true;
    errno = rule.errno_value;
    return true;
  }
  return false;
}

int OpenAt(int dir, const char* path, int flags, mode_t mode) {
  return Fail("open") ? -1 : g_real.openat(dir, path, flags, mode);
}
ssize_t Read(int fd, void* buffer, size_t size) {
  return Fail("read") ? -1 : g_real.read(fd, buffer, size);
}
ssize_t Write(int fd, const void* buffer, size_t size) {
  return Fail("write") ? -1 : g_real.write(fd, buffer, size);
}
int Fsync(int fd) { return Fail("fsync") ? -1 : g_real.fsync(fd); }
int Close(int fd) {
  if (Fail("close")) {
    const int error = errno;
    g_real.close(fd);  // the descriptor is gone, as after a real failure
    errno = error;
    return -1;
  }
  return g_real.close(fd);
}
int Fchown(int fd, uid_t owner, gid_t group) {
  return Fail("fchown") ? -1 : g_real.fchown(fd, owner, group);
}
int Fchmod(int fd, mode_t mode) {
  return Fail("fchmod") ? -1 : g_real.fchmod(fd, mode);
}
int LinkAt(int from_dir, const char* from, int to_dir, const char* to,
           int flags) {
  return Fail("link") ? -1 : g_real.linkat(from_dir, from, to_dir, to, flags);
}
int RenameAt(int from_dir, const char* from, int to_dir, const char* to) {
  return Fail("rename") ? -1 : g_real.renameat(from_dir, from, to_dir, to);
}
DIR* FdOpenDir(int fd) {
  return Fail("opendir") ? nullptr : g_real.fdopendir(fd);
}
dirent* ReadDir(DIR* dir) {
  return Fail("readdir") ? nullptr : g_real.readdir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* fault = std::getenv("BAC2STK_FAULT")) ParseRules(fault);
  if (const char* log = std::getenv("BAC2STK_CALL_LOG")) {
    g_log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  platform::FileCalls& calls = platform::ActiveFileCalls();
  g_real = calls;
  calls = {OpenAt, Read,   Write,    Fsync,     Close,  Fchown,
           Fchmod, LinkAt, RenameAt, FdOpenDir, ReadDir};
  app::RunProgram(argc, argv);
}
