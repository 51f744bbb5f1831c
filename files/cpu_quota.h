// SPDX-License-Identifier: MIT
// How many processors a control group's CPU quota amounts to, from the
// kernel's own text: a container started with a share of the machine's
// processors sees all of them online, and threads beyond its share only
// take turns.
#ifndef BAC2STK_FILES_CPU_QUOTA_H_
#define BAC2STK_FILES_CPU_QUOTA_H_

#include <string>
#include <string_view>
#include <vector>

namespace files {

// Returns the quota in whole processors, rounded up, from cgroup v2's
// cpu.max ("QUOTA PERIOD", or "max PERIOD" for none), or from v1's
// cpu.cfs_quota_us and cpu.cfs_period_us joined by a space (-1 for none);
// 0 where there is none, or the text is not understood.
int ProcessorsOfQuota(std::string_view quota_and_period);

// Returns where the quota files may be, from the text of /proc/self/cgroup: the
// folders of the process's CPU control group and of each one above it,
// under the usual mount points of both versions, nearest first.
std::vector<std::string> QuotaFolders(std::string_view proc_cgroup);

// Returns the files of one of those folders whose texts, joined by a space, are
// what ProcessorsOfQuota() reads: v2's cpu.max, or v1's quota and period.
std::vector<std::string> QuotaFiles(std::string_view folder);

}  // namespace files

#endif  // BAC2STK_FILES_CPU_QUOTA_H_
