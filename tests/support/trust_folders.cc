// SPDX-License-Identifier: MIT
#include "tests/support/trust_folders.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

namespace testing_support {

// Lays out the folders and files of the trust tests and tells whether a conversion changed them.
// The set-up writes known texts, and the later check compares against those same texts, so it
// means something only after the set-up has run. Another helper counts exit statuses while a
// second thread keeps moving a path away and back.
struct stat Lstat(const std::string& path) {
  struct stat st = {};
  lstat(path.c_str(), &st);
  return st;
}

void TrustTest::SetUp() {
  WriteFile(dir_ / "bac/IBM.BAC", kLine);
  WriteFile(dir_ / "stk/IBM.STK", kOld);
  std::filesystem::create_directory(shared_);
  // The umask does not cut a mode set by chmod; the sticky bit keeps users from removing each
  // other's entries.
  chmod(shared_.c_str(), 01777);
  std::filesystem::create_directories(private_ + "/stk");
  std::filesystem::create_directories(private_ + "/bac");
  chmod(private_.c_str(), 0700);
  WriteFile(private_ + "/stk/IBM.STK", kOld);
  WriteFile(private_ + "/bac/IBM.BAC", kSecret);
  WriteFile(private_ + "/keys.csv", kSecret);
  chmod((private_ + "/keys.csv").c_str(), 0600);
}

void TrustTest::ExpectUntouched(const std::string& what) {
  EXPECT_EQ(ReadFile(private_ + "/stk/IBM.STK"), kOld) << what;
  EXPECT_EQ(ReadFile(private_ + "/keys.csv"), kSecret) << what;
  // The listing also catches a file left beside an unchanged IBM.STK.
  EXPECT_EQ(ListDir(private_ + "/stk"), std::vector<std::string>{"IBM.STK"})
      << what;
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), kOld) << what;
  EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"}) << what;
}

std::map<int, int> TrustTest::StatusesWhileComingAndGoing(
    const std::string& path, int runs, int pause_us) {
  const std::string away = dir_ / "away";
  std::atomic<bool> stop{false};
  std::thread toggler([&] {
    while (!stop) {
      rename(path.c_str(), away.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
      // Each round ends with the move back, so the path stands again after the join.
      rename(away.c_str(), path.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
    }
  });
  std::map<int, int> statuses;
  // A new status starts at zero: runs ending 0, 0, 1 give {0: 2, 1: 1}.
  for (int i = 0; i < runs; ++i) ++statuses[Convert(bac_, stk_).status];
  stop = true;
  toggler.join();
  return statuses;
}

// Empties the folder but keeps it, and so its mode.
void TrustTest::ClearShared() {
  for (const std::string& name : ListDir(shared_)) {
    std::filesystem::remove_all(shared_ + "/" + name);
  }
}

void PlantedTest::SetUp() {
  // The skip returns at once, so without root neither the set-up below nor the test body runs.
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  TrustTest::SetUp();
}

}  // namespace testing_support
