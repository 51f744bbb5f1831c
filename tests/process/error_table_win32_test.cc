// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "process/error_table.h"

namespace process {
namespace {

// Feeds Windows error codes to ErrorNumberFor and expects the same number for reads and writes.
// Some codes keep their value, others move to a fixed number, such as 19 to 150, and a mixed
// group, 0 among them, ends as 162.
TEST(ErrorNumberForWindowsTest, KeepsTheDosCodes) {
  const struct {
    int code;
    int number;
  } cases[] = {
      {2, 2},     {3, 3},     {4, 4},     {5, 5},     {6, 6},      {19, 150},
      {20, 151},  {21, 152},  {25, 156},  {29, 160},  {30, 161},   {31, 162},
      {32, 5},    {33, 5},    {39, 101},  {112, 101}, {1295, 101}, {223, 101},
      {109, 160}, {232, 160}, {0, 162},   {1, 162},   {7, 162},    {18, 162},
      {34, 162},  {87, 162},  {123, 162}, {183, 162}, {1450, 162},
  };
  for (const auto& c : cases) {
    for (IoSide side : {IoSide::kRead, IoSide::kWrite}) {
      EXPECT_EQ(static_cast<int>(ErrorNumberFor(c.code, side)), c.number)
          << c.code;
    }
  }
}

}  // namespace
}  // namespace process
