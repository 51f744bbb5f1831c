// SPDX-License-Identifier: MIT
#include "files/path_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace files {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Builds one folder holding a directory, plain, hidden, read-only and long-named files, a pipe and
// a dangling link, then asks PathExists about each. The table also expects a name that differs
// only in case to count, while a missing name, a path below a plain file and the empty string do
// not.
TEST(PathExistsTest, EveryKindOfEntryCounts) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  WriteFile(dir / "plain", "x");
  WriteFile(dir / ".hidden", "x");
  WriteFile(dir / "readonly", "x");
  chmod((dir / "readonly").c_str(), 0444);
  mkfifo((dir / "pipe").c_str(), 0600);
  // Nothing called "nowhere" is created, so a probe that followed the link would report this entry
  // missing.
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  const std::string long_name = dir / std::string(120, 'n');
  WriteFile(long_name, "x");
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {dir / "folder", true},
      {dir / "plain", true},
      {dir / ".hidden", true},
      {dir / "readonly", true},
      {dir / "pipe", true},
      {dir / "dangling", true},
      {dir / "FOLDER", true},
      {dir / "missing", false},
      {dir / "missing/plain", false},
      {dir / "plain/x", false},
      {long_name, true},
      {"/", true},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathExists(c.path), c.exists) << c.path;
  }
}

}  // namespace
}  // namespace files
