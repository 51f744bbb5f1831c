// SPDX-License-Identifier: MIT
#include "files/hidden_name.h"

#include <gtest/gtest.h>

#include <string>

namespace files {
namespace {

TEST(HiddenNameTest, TellsTheStkItWasMadeFor) {
  EXPECT_EQ(HiddenName<char>(0x1234abcd, "IBM.STK", NameCase::kExact),
            ".bac2stk-1234abcd-IBM.STK");
  EXPECT_EQ(HiddenName<wchar_t>(7, L"IBM.STK", NameCase::kIgnored),
            L".bac2stk-00000007-IBM.STK");
  const struct {
    const char* entry;
    NameCase name_case;
    bool hidden;
  } cases[] = {
      {".bac2stk-0000abcd-IBM.STK", NameCase::kExact, true},
      {".bac2stk-0000ABCD-IBM.STK", NameCase::kExact, true},
      {".bac2stk-0000abcd-ibm.stk", NameCase::kExact, false},
      {".bac2stk-0000abcd-ibm.stk", NameCase::kIgnored, true},
      {".BAC2STK-0000abcd-IBM.STK", NameCase::kIgnored, false},
      {".bac2stk-0000abcx-IBM.STK", NameCase::kExact, false},
      {".bac2stk-0000abcd+IBM.STK", NameCase::kExact, false},
      {".bac2stk-0000abc-IBM.STK", NameCase::kExact, false},
      {".bac2stk-0000abcd-IBM.STK.old", NameCase::kExact, false},
      {".bac2stk-0000abcd-", NameCase::kExact, false},
      {"IBM.STK", NameCase::kExact, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsHiddenNameFor<char>(c.entry, "IBM.STK", c.name_case), c.hidden)
        << c.entry;
  }
}

// A name too long to follow the prefix stands as a hash, the same one that
// every earlier run gave it, so that their leftovers are still known.
TEST(HiddenNameTest, ALongNameStandsAsItsHash) {
  const std::string leaf(250, 'A');
  const std::string name = HiddenName<char>(1, leaf, NameCase::kExact);
  EXPECT_EQ(name, ".bac2stk-00000001-#a86c5eaef2675d8f");
  EXPECT_LE(name.size(), kMaxNameUnits);
  EXPECT_TRUE(IsHiddenNameFor<char>(name, leaf, NameCase::kExact));
  EXPECT_FALSE(
      IsHiddenNameFor<char>(name, std::string(250, 'a'), NameCase::kExact));
  // Ignoring case, the hash is of the name in capitals.
  const std::wstring wide_leaf(250, L'a');
  const std::wstring wide =
      HiddenName<wchar_t>(1, wide_leaf, NameCase::kIgnored);
  EXPECT_EQ(wide, L".bac2stk-00000001-#a86c5eaef2675d8f");
  EXPECT_TRUE(IsHiddenNameFor<wchar_t>(wide, std::wstring(250, L'A'),
                                       NameCase::kIgnored));
  // The longest name that still stands as itself.
  const std::string longest(kMaxNameUnits - kHiddenStemStart, 'B');
  EXPECT_EQ(HiddenName<char>(1, longest, NameCase::kExact).size(),
            kMaxNameUnits);
  EXPECT_EQ(HiddenName<char>(1, longest + "B", NameCase::kExact).size(),
            kHiddenStemStart + 17);
}

}  // namespace
}  // namespace files
