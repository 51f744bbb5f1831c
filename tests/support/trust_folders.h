// SPDX-License-Identifier: MIT
// The fixtures of the trust tests (tests/program/trust_*_test.cc): the
// history folders of one conversion beside a shared and a private folder,
// and the other user who plants entries in the shared one.
#ifndef BAC2STK_TESTS_SUPPORT_TRUST_FOLDERS_H_
#define BAC2STK_TESTS_SUPPORT_TRUST_FOLDERS_H_

#include <sys/stat.h>

#include <map>
#include <string>

#include "tests/support/test_support.h"

namespace testing_support {

inline constexpr char kLine[] = "\"01/02/95\",1,2.50\r\n";
inline constexpr char kConverted[] = "\"1995-01-02\",2.5\r\n";
inline constexpr char kOld[] = "\"1990-01-01\",1,2,3,4\r\n";
inline constexpr char kSecret[] = "\"01/01/99\",pin,1234,5678,0000,9999\r\n";

// The entry at `path` itself, a link not followed; zeros where there is
// none.
struct stat Lstat(const std::string& path);

// The history folders of one conversion, and beside them a sticky folder
// that everyone may write to (shared/) and one that only root may enter
// (private/, with a history, a .STK and a secret of its own).
class TrustTest : public HistoryFoldersTest {
 protected:
  void SetUp() override;
  RunResult Convert(const std::string& bac, const std::string& stk,
                    const RunOptions& options = {}) {
    return RunProgram(Bac2stk(), {bac, stk, "IBM"}, options);
  }
  // Neither the private files nor the .STK folder changed.
  void ExpectUntouched(const std::string& what);
  // The statuses of `runs` conversions while `path` goes away and comes
  // back every `pause_us` microseconds.
  std::map<int, int> StatusesWhileComingAndGoing(const std::string& path,
                                                 int runs, int pause_us);
  void ClearShared();

  const std::string bac_ = dir_ / "bac";
  const std::string stk_ = dir_ / "stk";
  const std::string shared_ = dir_ / "shared";
  const std::string private_ = dir_ / "private";
};

// Another user plants entries: the test must be root to become them.
class PlantedTest : public TrustTest {
 protected:
  void SetUp() override;
};

}  // namespace testing_support

#endif  // BAC2STK_TESTS_SUPPORT_TRUST_FOLDERS_H_
