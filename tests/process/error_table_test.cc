// SPDX-License-Identifier: MIT
#include "process/error_table.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace process {
namespace {

TEST(ErrorTableTest, Table) {
  struct Case {
    int errno_value, on_read, on_write;
  } cases[] = {
      {ENOENT, 2, 2},    {ENOTDIR, 3, 3},     {EMFILE, 4, 4},
      {ENFILE, 4, 4},    {EACCES, 5, 5},      {EPERM, 5, 5},
      {EISDIR, 5, 5},    {EBADF, 6, 6},       {ENOSPC, 101, 101},
      {EFBIG, 101, 101}, {EDQUOT, 101, 101},  {EROFS, 150, 150},
      {EIO, 161, 160},   {EINVAL, 162, 162},  {ENXIO, 152, 152},
      {EPIPE, 160, 160}, {ENOEXEC, 162, 162},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(ErrorNumberFor(c.errno_value, IoSide::kRead)),
              c.on_read)
        << c.errno_value;
    EXPECT_EQ(static_cast<int>(ErrorNumberFor(c.errno_value, IoSide::kWrite)),
              c.on_write)
        << c.errno_value;
  }
}

// The diagnostic line's reason: the system's text where the system gave a
// code, what the number means where the program refused by itself.
TEST(ErrorTableTest, TextOfAFailure) {
  const process::Status from_system = StatusFor(ENOTDIR, IoSide::kWrite);
  EXPECT_EQ(from_system.value(), 3);
  EXPECT_EQ(ErrorText(from_system), "Not a directory");
  EXPECT_EQ(ErrorText(process::ErrorNumber::kDiskFull), "Disk full");
  EXPECT_EQ(ErrorText(process::ErrorNumber::kAccessDenied), "Access denied");
}

}  // namespace
}  // namespace process
