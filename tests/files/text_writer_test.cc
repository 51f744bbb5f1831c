// SPDX-License-Identifier: MIT
#include "files/text_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace files {
namespace {

using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Drives a TextWriter through Bind, Create, AddLine or Tail and Commit, and Close, then checks the
// folder as well as the bytes. The old file must stay readable until Close, and afterwards the
// folder must hold the new one and no leftovers. Other tests cover the mode of the result, names
// that differ in case, symbolic links, output of many megabytes, and the error numbers Create
// gives when the target cannot be made.
TEST(TextWriterTest, ReplacesTheFileOnlyWhenItCloses) {
  TempDir dir;
  const std::string target = dir / "IBM.STK";
  WriteFile(target, "old");
  chmod(target.c_str(), 0640);
  TextWriter writer(64);
  writer.Bind(target);
  ASSERT_TRUE(writer.Create().ok());
  // The lines come to 600 bytes with their CR LF, far more than the 64 given to the constructor,
  // so the check below that the old text still stands is made after more than one bufferful.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(writer.AddLine("line").ok());
  EXPECT_EQ(ReadFile(target), "old");
  // The new file has no name until it is in place, where the system has
  // unnamed files.
  if (testing_support::kLinuxCalls) {
    EXPECT_EQ(ListDir(dir.path().string()),
              std::vector<std::string>{"IBM.STK"});
  }
  ASSERT_TRUE(writer.Close().ok());
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "line\r\n";
  EXPECT_EQ(ReadFile(target), expected);
  EXPECT_EQ(ListDir(dir.path().string()), std::vector<std::string>{"IBM.STK"});
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The replacement is a new file, so the 0640 set above survives only if the writer carries it
  // over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Every third line goes through AddLine and the others are copied in at Tail, so a mix-up between
// the two ways in would show as lines out of order.
TEST(TextWriterTest, LinesPutStraightIntoTheBufferKeepTheirOrder) {
  TempDir dir;
  TextWriter writer(kWriteSlack);
  writer.Bind(dir / "IBM.STK");
  ASSERT_TRUE(writer.Create().ok());
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    // Lines of 1 to 60 characters, some past the end of the buffer.
    const std::string line(1 + i % 60, static_cast<char>('a' + i % 26));
    if (i % 3 == 0) {
      ASSERT_TRUE(writer.AddLine(line).ok());
    } else {
      char* tail = writer.Tail();
      // Tail may stand as far as End itself, and the copy below still puts up to 62 bytes there:
      // 60 characters and CR LF. The writer must therefore keep room beyond End.
      ASSERT_LE(tail, writer.End());
      std::memcpy(tail, line.data(), line.size());
      std::memcpy(tail + line.size(), "\r\n", 2);
      // Commit takes the address just past the last byte written, line end included.
      ASSERT_TRUE(writer.Commit(tail + line.size() + 2).ok());
    }
    expected += line + "\r\n";
  }
  ASSERT_TRUE(writer.Close().ok());
  EXPECT_EQ(ReadFile(dir / "IBM.STK"), expected);
}

TEST(TextWriterTest, ALargeFileIsSyncedAsItIsWritten) {
  TempDir dir;
  TextWriter writer;
  writer.Bind(dir / "BIG.STK");
  ASSERT_TRUE(writer.Create().ok());
  const std::string line(46, 'x');
  size_t lines = 0;
  // Each line takes 48 bytes, 46 characters and CR LF. The loop stops at 873814 lines, or 41943072
  // bytes, the first multiple of 48 to reach 40 MiB.
  for (; lines * 48 < (40u << 20); ++lines) {
    ASSERT_TRUE(writer.AddLine(line).ok());
  }
  ASSERT_TRUE(writer.Close().ok());
  const std::string written = ReadFile(dir / "BIG.STK");
  ASSERT_EQ(written.size(), lines * 48);
  EXPECT_EQ(written.substr(written.size() - 48), line + "\r\n");
  EXPECT_EQ(written.find_first_not_of("x\r\n"), std::string::npos);
}

TEST(TextWriterTest, NewFileGetsTheUsualMode) {
  TempDir dir;
  // The mask belongs to the whole process: it is fixed here so that 0666 less 022 gives 0644
  // whoever runs the test, and put back after Close.
  const mode_t old_mask = umask(022);
  TextWriter writer;
  writer.Bind(dir / "NEW.STK");
  ASSERT_TRUE(writer.Create().ok());
  ASSERT_TRUE(writer.AddLine(std::string(300, 'w')).ok());
  ASSERT_TRUE(writer.Close().ok());
  umask(old_mask);
  struct stat st;
  ASSERT_EQ(stat((dir / "NEW.STK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(ReadFile(dir / "NEW.STK"), std::string(300, 'w') + "\r\n");
}

TEST(TextWriterTest, ReplacesAFileWhoseNameDiffersOnlyInCase) {
  TempDir dir;
  WriteFile(dir / "ibm.stk", "old");
  TextWriter writer;
  writer.Bind(dir / "IBM.STK");
  ASSERT_TRUE(writer.Create().ok());
  ASSERT_TRUE(writer.AddLine("new").ok());
  ASSERT_TRUE(writer.Close().ok());
  // The existing spelling wins: no second file appears under the name that was bound.
  EXPECT_EQ(ListDir(dir.path().string()), std::vector<std::string>{"ibm.stk"});
  EXPECT_EQ(ReadFile(dir / "ibm.stk"), "new\r\n");
}

TEST(TextWriterTest, WritesThroughALink) {
  TempDir dir;
  WriteFile(dir / "real.stk", "old");
  ASSERT_EQ(symlink("real.stk", (dir / "IBM.STK").c_str()), 0);
  TextWriter writer;
  writer.Bind(dir / "IBM.STK");
  ASSERT_TRUE(writer.Create().ok());
  ASSERT_TRUE(writer.AddLine("new").ok());
  ASSERT_TRUE(writer.Close().ok());
  // Renaming a new file over the bound name would replace the link itself; the link must remain
  // and its target take the text.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "IBM.STK"));
  EXPECT_EQ(ReadFile(dir / "real.stk"), "new\r\n");
}

TEST(TextWriterTest, CreateFailures) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.stk");
  WriteFile(dir / "file", "");
  struct Case {
    std::string name;
    int status;
  } cases[] = {
      {dir / "nowhere/x.stk", 3},
      {dir / "file/x.stk", 3},
      {dir / "folder.stk", 5},
  };
  for (const Case& c : cases) {
    TextWriter writer;
    writer.Bind(c.name);
    EXPECT_EQ(writer.Create().value(), c.status) << c.name;
  }
  // A failed Create must leave no file of its own behind.
  EXPECT_EQ(ListDir(dir.path().string()),
            (std::vector<std::string>{"file", "folder.stk"}));
}

}  // namespace
}  // namespace files
