// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "files/folder_names_posix.h"
#include "files/pending_file_posix.h"
#include "tests/support/test_support.h"

namespace files {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// What an early end does at each point of the new file's life: it removes
// the hidden name while the name is this run's (the file not yet in place,
// or what its exchange displaced), and nothing once the name is left to
// others or the file is in place.
TEST(PendingFileTest, AnEarlyEndRemovesOnlyWhatTheRunStillOwns) {
  struct Case {
    const char* life;
    void (*changes)();
    bool removed;
  };
  const Case cases[] = {
      {"hidden", [] {}, true},
      {"exchanged", [] { MarkExchanged(); }, true},
      {"swapped back",
       [] {
         MarkExchanged();
         MarkSwappedBack();
       },
       true},
      {"in place", [] { MarkInPlace(); }, false},
      {"exchanged, then in place",
       [] {
         MarkExchanged();
         MarkInPlace();
       },
       false},
      {"name taken by another",
       [] {
         MarkExchanged();
         MarkGone();
       },
       false},
      {"unnamed again", [] { MarkUnnamed(); }, false},
  };
  TempDir dir;
  const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  for (const Case& c : cases) {
    const std::string name = ".bac2stk-00000000-IBM.STK";
    WriteFile(dir / name, "x");
    {
      process::EndSignalsBlocked blocked;
      MarkUnnamed();
      MarkHidden(folder, name);
    }
    EXPECT_STREQ(PendingName(), name.c_str()) << c.life;
    c.changes();
    const NewFileLife before = PendingLife();
    RemovePending();
    EXPECT_EQ(!std::filesystem::exists(dir / name), c.removed) << c.life;
    EXPECT_EQ(PendingLife(), c.removed ? NewFileLife::kGone : before) << c.life;
    MarkGone();
    std::filesystem::remove(dir / name);
  }
  close(folder);
}

// The folder reader sees every name but "." and "..", stops when asked, and
// tells a failed listing from the end of one.
TEST(FolderNamesTest, EveryNameOnceAndAFailureIsNoEnd) {
  TempDir dir;
  for (const char* name : {"A.BAC", "B.BAC", ".hidden"})
    WriteFile(dir / name, "x");
  std::vector<std::string> seen;
  EXPECT_EQ(ForEachName(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY),
                        [&](const char* name) {
                          seen.emplace_back(name);
                          return true;
                        }),
            0);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{".hidden", "A.BAC", "B.BAC"}));

  int visits = 0;
  EXPECT_EQ(ForEachName(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY),
                        [&](const char*) { return ++visits < 2; }),
            0);
  EXPECT_EQ(visits, 2);

  // A file where a folder should be, and a descriptor that a failed open
  // left.
  EXPECT_EQ(ForEachName(open((dir / "A.BAC").c_str(), O_RDONLY),
                        [](const char*) { return true; }),
            ENOTDIR);
  EXPECT_EQ(ForEachName(open((dir / "missing").c_str(), O_RDONLY),
                        [](const char*) { return true; }),
            ENOENT);
}

}  // namespace
}  // namespace files
