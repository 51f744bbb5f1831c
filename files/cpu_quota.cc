// SPDX-License-Identifier: MIT
#include "files/cpu_quota.h"

#include <charconv>
#include <cstdint>

namespace files {
namespace {

// Turns the kernel's control group text into a processor count in three steps, without opening a
// file itself. QuotaFolders makes folder names from the text of /proc/self/cgroup, QuotaFiles
// names the files to read in one of them, and ProcessorsOfQuota parses what the caller read there.
// The two mount points tie the first two steps together: QuotaFiles tells the version from the
// prefix that QuotaFolders put on.
constexpr std::string_view kV2Mount = "/sys/fs/cgroup";
constexpr std::string_view kV1CpuMount = "/sys/fs/cgroup/cpu";

// The whole text has to be a number that fits: "-1" parses, while "max", "100x" and an empty text
// fail.
bool ParseNumber(std::string_view text, int64_t* value) {
  const char* const end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *value);
  return error == std::errc() && at == end;
}

bool IsBlank(char c) { return c == ' ' || c == '\n'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The folders of `path` and of each one above it, under `mount`.
void AddFolders(std::string_view mount, std::string_view path,
                std::vector<std::string>* folders) {
  // Without its trailing slashes the root "/" becomes empty and gives the mount alone. "/a/b"
  // gives the mount with "/a/b", with "/a" and then by itself.
  std::string folder(path);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  for (;;) {
    folders->push_back(std::string(mount) + folder);
    if (folder.empty()) return;
    // The path must start with a slash, as QuotaFolders checks; otherwise rfind could find none
    // and erase would throw.
    folder.erase(folder.rfind('/'));
  }
}

}  // namespace

int ProcessorsOfQuota(std::string_view quota_and_period) {
  const std::string_view text = Trimmed(quota_and_period);
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return 0;
  int64_t quota = 0;
  int64_t period = 0;
  if (!ParseNumber(Trimmed(text.substr(0, space)), &quota) ||
      !ParseNumber(Trimmed(text.substr(space + 1)), &period) || quota <= 0 ||
      period <= 0) {
    return 0;  // "max", -1, or nothing understood
  }
  // Rounds up, so 150000 over 100000 gives 2 and a small quota still gives 1.
  const int64_t processors = (quota + period - 1) / period;
  // The cap keeps the value within an int.
  return processors > 1 << 20 ? 1 << 20 : static_cast<int>(processors);
}

std::vector<std::string> QuotaFolders(std::string_view proc_cgroup) {
  std::vector<std::string> folders;
  while (!proc_cgroup.empty()) {
    const size_t end = proc_cgroup.find('\n');
    const std::string_view line = proc_cgroup.substr(0, end);
    // A last line without a newline empties the view, which ends the loop.
    proc_cgroup.remove_prefix(end == std::string_view::npos ? proc_cgroup.size()
                                                            : end + 1);
    // "ID:CONTROLLERS:PATH"; v2's has no controllers.
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos
                              ? std::string_view::npos
                              : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers =
        line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (path.empty() || path[0] != '/') continue;
    if (controllers.empty()) {
      AddFolders(kV2Mount, path, &folders);
      continue;
    }
    for (std::string_view rest = controllers; !rest.empty();) {
      const size_t comma = rest.find(',');
      // Whole names are compared, so "cpu,cpuacct" matches and "cpuset" does not.
      if (rest.substr(0, comma) == "cpu") {
        AddFolders(kV1CpuMount, path, &folders);
        break;
      }
      rest.remove_prefix(comma == std::string_view::npos ? rest.size()
                                                         : comma + 1);
    }
  }
  return folders;
}

std::vector<std::string> QuotaFiles(std::string_view folder) {
  const std::string f(folder);
  // The prefix must end at a slash or at the end of the text, or a folder such as
  // "/sys/fs/cgroup/cpuset" would count as v1.
  const bool v1 = folder.substr(0, kV1CpuMount.size()) == kV1CpuMount &&
                  (folder.size() == kV1CpuMount.size() ||
                   folder[kV1CpuMount.size()] == '/');
  // Quota comes first, the order in which ProcessorsOfQuota reads them.
  if (v1) return {f + "/cpu.cfs_quota_us", f + "/cpu.cfs_period_us"};
  return {f + "/cpu.max"};
}

}  // namespace files
