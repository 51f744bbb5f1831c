// SPDX-License-Identifier: MIT
#include "files/file_names.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace files {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Checks how ResolveName finds a path whose letter case may differ from the names on disk, and
// which of three states it reports. Real files in a temporary folder differ only in case, so the
// test needs a file system that tells such names apart. The path returned has the spelling found
// on disk but keeps the caller's separators, doubled or closing ones included.
TEST(ResolveNameTest, IgnoresAsciiCaseOnlyWhereTheExactNameIsMissing) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Hist");
  WriteFile(dir / "Hist/ibm.bac", "");
  WriteFile(dir / "Hist/IBM.bac", "");
  WriteFile(dir / "Hist/iBm.BAC", "");
  WriteFile(dir / "Hist/a*b?", "");
  const std::string root = dir.path().string() + "/";
  struct Case {
    std::string name;
    NameState state;
    std::string path;
  } cases[] = {
      {root + "Hist/ibm.bac", NameState::kFound, root + "Hist/ibm.bac"},
      // First of the matches in byte order.
      {root + "HIST/IBM.BAC", NameState::kFound, root + "Hist/IBM.bac"},
      {root + "hist/Ibm.Bac", NameState::kFound, root + "Hist/IBM.bac"},
      {root + "hist//IBM.BAC", NameState::kFound, root + "Hist//IBM.bac"},
      {root + "hist/", NameState::kFound, root + "Hist/"},
      {root + "hist/MSFT.BAC", NameState::kLeafMissing, root + "Hist/MSFT.BAC"},
      {root + "nowhere/IBM.BAC", NameState::kPathMissing, ""},
      {root + "Hist/ibm.bac/x", NameState::kPathMissing, ""},
      // Wildcards are ordinary characters.
      {root + "Hist/A*B?", NameState::kFound, root + "Hist/a*b?"},
      {root + "Hist/*", NameState::kLeafMissing, root + "Hist/*"},
      {"", NameState::kPathMissing, ""},
  };
  for (const Case& c : cases) {
    std::string path;
    EXPECT_EQ(ResolveName(c.name, &path), c.state) << c.name;
    // For kPathMissing the table promises nothing about the path, so only the state is compared.
    if (c.state != NameState::kPathMissing) {
      EXPECT_EQ(path, c.path) << c.name;
    }
  }
}

// "ABC" sorts before "abc", so a search that ignored case from the start would return the wrong
// file here.
TEST(ResolveNameTest, ExactMatchWinsOverOthers) {
  TempDir dir;
  WriteFile(dir / "ABC", "");
  WriteFile(dir / "abc", "");
  std::string path;
  EXPECT_EQ(ResolveName(dir / "abc", &path), NameState::kFound);
  EXPECT_EQ(path, dir / "abc");
}

}  // namespace
}  // namespace files
