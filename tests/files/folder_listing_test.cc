// SPDX-License-Identifier: MIT
#include "files/folder_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace files {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Checks P5.
TEST(FolderListingTest, ASharedFoldersEntriesSayWhoseTheyAre) {
  // Giving a file to another owner takes root, and the chown and lchown calls below depend on it.
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // Any id but 0 will do: the skip above leaves only runs whose effective user is 0.
  constexpr unsigned kStranger = 65534;
  TempDir dir;
  for (const bool shared : {true, false}) {
    const std::string folder = dir / (shared ? "shared" : "own");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // The umask can clear bits of the mode given to mkdir, so chmod sets it exactly; 01777 lets
    // everyone write and adds the sticky bit.
    ASSERT_EQ(chmod(folder.c_str(), shared ? 01777 : 0755), 0);
    WriteFile(folder + "/OWN.STK", "x");
    WriteFile(folder + "/THEIRS.STK", "x");
    ASSERT_EQ(chown((folder + "/THEIRS.STK").c_str(), kStranger, kStranger), 0);
    for (const char* name : {"/OWNLINK.STK", "/THEIRLINK.STK"}) {
      ASSERT_EQ(symlink("/etc/hostname", (folder + name).c_str()), 0);
    }
    // Unlike chown, lchown changes the link itself; chown would follow it and give /etc/hostname
    // away.
    ASSERT_EQ(lchown((folder + "/THEIRLINK.STK").c_str(), kStranger, kStranger),
              0);
    std::vector<FolderEntry> entries;
    // The suffix is in small letters and the names in capitals, so finding all four also shows
    // that case is ignored.
    ASSERT_TRUE(ListFolder(folder, ".stk", &entries).ok());
    ASSERT_EQ(entries.size(), 4u);
    struct Expected {
      const char* name;
      bool link;
      // Expected only in the shared folder: THEIRS.STK has the same other owner in both, yet is
      // not foreign in "own".
      bool foreign;
      EntryKind kind;
    } expected[] = {
        {"OWN.STK", false, false, EntryKind::kFile},
        {"THEIRS.STK", false, shared, EntryKind::kFile},
        {"OWNLINK.STK", true, false, EntryKind::kFile},
        // A stranger's link in a shared folder is never followed.
        {"THEIRLINK.STK", true, shared,
         shared ? EntryKind::kUnknown : EntryKind::kFile},
    };
    for (const Expected& e : expected) {
      // Entries are looked up by name, so the test relies on no listing order.
      const auto it =
          std::find_if(entries.begin(), entries.end(),
                       [&](const auto& x) { return x.name == e.name; });
      ASSERT_NE(it, entries.end()) << e.name;
      EXPECT_EQ(it->shared, shared) << e.name;
      EXPECT_EQ(it->link, e.link) << e.name << " shared " << shared;
      EXPECT_EQ(it->foreign, e.foreign) << e.name << " shared " << shared;
      EXPECT_EQ(it->kind, e.kind) << e.name << " shared " << shared;
      if (e.kind == EntryKind::kFile) {
        EXPECT_GT(it->modified, 0) << e.name;
      }
    }
  }
}

}  // namespace
}  // namespace files
