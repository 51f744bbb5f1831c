// SPDX-License-Identifier: MIT
#include "files/cpu_quota.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace files {
namespace {

TEST(CpuQuotaTest, ProcessorsOfQuota) {
  const struct {
    const char* text;
    int processors;
  } cases[] = {
      {"max 100000\n", 0},     // v2, no quota
      {"100000 100000\n", 1},  // docker --cpus=1
      {"150000 100000\n", 2},  // a part of a processor counts as one
      {"50000 100000", 1},     // less than one is still one
      {"400000 100000\n", 4},
      {"-1\n 100000\n", 0},      // v1, no quota
      {"200000\n 100000\n", 2},  // v1's two files
      {"", 0},
      {" ", 0},
      {"0 100000", 0},
      {"100000 0", 0},
      {"abc 100000", 0},
      {"99999999999999999999 1", 0},  // beyond any number
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessorsOfQuota(c.text), c.processors) << c.text;
  }
}

TEST(CpuQuotaTest, QuotaFolders) {
  using Folders = std::vector<std::string>;
  // v2 alone, as in most containers now.
  EXPECT_EQ(QuotaFolders("0::/\n"), Folders{"/sys/fs/cgroup"});
  EXPECT_EQ(QuotaFolders("0::/user.slice/run-1.scope\n"),
            (Folders{"/sys/fs/cgroup/user.slice/run-1.scope",
                     "/sys/fs/cgroup/user.slice", "/sys/fs/cgroup"}));
  // v1, where cpu may share its hierarchy with others.
  EXPECT_EQ(
      QuotaFolders("4:memory:/x\n3:cpu,cpuacct:/docker/ab\n0::/\n"),
      (Folders{"/sys/fs/cgroup/cpu/docker/ab", "/sys/fs/cgroup/cpu/docker",
               "/sys/fs/cgroup/cpu", "/sys/fs/cgroup"}));
  EXPECT_EQ(QuotaFolders("2:cpuacct:/a\n1:cpuset:/b\n"), Folders{});
  EXPECT_EQ(QuotaFolders(""), Folders{});
  EXPECT_EQ(QuotaFolders("garbage\n1:cpu:relative\n"), Folders{});
}

TEST(CpuQuotaTest, QuotaFiles) {
  using Files = std::vector<std::string>;
  EXPECT_EQ(QuotaFiles("/sys/fs/cgroup/a"), Files{"/sys/fs/cgroup/a/cpu.max"});
  EXPECT_EQ(QuotaFiles("/sys/fs/cgroup/cpu/docker"),
            (Files{"/sys/fs/cgroup/cpu/docker/cpu.cfs_quota_us",
                   "/sys/fs/cgroup/cpu/docker/cpu.cfs_period_us"}));
  EXPECT_EQ(QuotaFiles("/sys/fs/cgroup/cpu"),
            (Files{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us",
                   "/sys/fs/cgroup/cpu/cpu.cfs_period_us"}));
  // v2's own folder of that name is not v1's mount.
  EXPECT_EQ(QuotaFiles("/sys/fs/cgroup/cpuset.x"),
            Files{"/sys/fs/cgroup/cpuset.x/cpu.max"});
}

}  // namespace
}  // namespace files
