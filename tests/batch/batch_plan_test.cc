// SPDX-License-Identifier: MIT
#include "batch/batch_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace batch {
namespace {

using files::EntryKind;
using files::FolderEntry;
using Action = Ticker::Action;
using ::testing::ElementsAre;

// Checks how MakePlan turns a listing of .BAC entries, a listing of .STK entries and an update
// flag into a sorted list of tickers and a list of case twins. Entry builds the listings in
// memory, and an entry is a plain file with time 10 unless the test says otherwise. Summary
// flattens the planned tickers into one string, so one comparison covers names, order and actions
// together.
FolderEntry Entry(std::string name, EntryKind kind = EntryKind::kFile,
                  int64_t modified = 10) {
  FolderEntry entry;
  entry.name = std::move(name);
  entry.kind = kind;
  entry.modified = modified;
  return entry;
}

// Keeps the plan's own order, so a wrong sort fails the comparison just as a wrong action does.
std::string Summary(const Plan& plan) {
  std::string summary;
  for (const Ticker& t : plan.tickers) {
    const char* action = t.action == Action::kConvert    ? "convert"
                         : t.action == Action::kUpToDate ? "up to date"
                                                         : "refuse";
    summary += t.name + "=" + t.ticker + " " + action + ";";
  }
  return summary;
}

// Capitals sort before small letters, so of the three spellings IBM.BAC comes first and is
// planned, and the other two become twins. ".BAC" gives an empty ticker and still gets its entry.
TEST(MakePlan, EveryBacFileInByteOrderOneOfEachCase) {
  const Plan plan = MakePlan(
      {Entry("ibm.bac"), Entry("IBM.BAC"), Entry("Ibm.BAC"), Entry("b.Bac"),
       Entry("A.BAC"), Entry("new\nline.BAC"), Entry(".BAC")},
      {}, false);
  EXPECT_EQ(Summary(plan),
            ".BAC= convert;A.BAC=A convert;IBM.BAC=IBM convert;"
            "b.Bac=b convert;new\nline.BAC=new\nline convert;");
  EXPECT_THAT(plan.case_twins,
              ElementsAre("Ibm.BAC not converted: the same ticker as IBM.BAC "
                          "but for letter case",
                          "ibm.bac not converted: the same ticker as IBM.BAC "
                          "but for letter case"));
}

TEST(MakePlan, WhatIsNoFileIsListedNeverDropped) {
  const Plan plan = MakePlan(
      {Entry("F.BAC", EntryKind::kFifo), Entry("S.BAC", EntryKind::kSocket),
       Entry("V.BAC", EntryKind::kDevice), Entry("D.BAC", EntryKind::kFolder),
       Entry("L.BAC", EntryKind::kDanglingLink),
       Entry("U.BAC", EntryKind::kUnknown)},
      {}, true);
  // bac2stk gives its own status to a folder, a dangling link and what
  // cannot be looked at; nothing opens a FIFO, socket or device.
  EXPECT_EQ(Summary(plan),
            "D.BAC=D convert;F.BAC=F refuse;L.BAC=L convert;S.BAC=S refuse;"
            "U.BAC=U convert;V.BAC=V refuse;");
  // Index 1 is F.BAC, since the tickers are sorted and D.BAC comes first.
  EXPECT_EQ(plan.tickers[1].reason, "a FIFO, not a file");
}

TEST(MakePlan, UpdateKeepsWhatIsNewerThanItsBac) {
  // A .STK of the .BAC's own time may be older: its .BAC rewritten within
  // the file system's step.
  const std::vector<FolderEntry> stk = {
      Entry("NEWER.STK", EntryKind::kFile, 11),
      Entry("SAME.STK", EntryKind::kFile, 10),
      Entry("OLDER.STK", EntryKind::kFile, 9),
      Entry("folder.STK", EntryKind::kFolder, 99),
      // bac2stk replaces the exact name, else the first in byte order that
      // matches ignoring case.
      Entry("case.stk", EntryKind::kFile, 99),
      Entry("EXACT.STK", EntryKind::kFile, 99),
      Entry("exact.stk", EntryKind::kFile, 1),
      Entry("first.STK", EntryKind::kFile, 1),
      Entry("First.stk", EntryKind::kFile, 99),
  };
  const std::vector<FolderEntry> bac = {
      Entry("NEWER.BAC"),   Entry("SAME.BAC"),   Entry("OLDER.BAC"),
      Entry("MISSING.BAC"), Entry("folder.BAC"), Entry("CASE.bac"),
      Entry("case.BAC"),    Entry("EXACT.BAC"),  Entry("FIRST.BAC")};
  const Plan plan = MakePlan(bac, stk, true);
  EXPECT_EQ(Summary(plan),
            "CASE.bac=CASE up to date;EXACT.BAC=EXACT up to date;"
            "FIRST.BAC=FIRST up to date;MISSING.BAC=MISSING convert;"
            "NEWER.BAC=NEWER up to date;OLDER.BAC=OLDER convert;"
            "SAME.BAC=SAME convert;folder.BAC=folder convert;");
  EXPECT_EQ(Summary(MakePlan(bac, stk, false)).find("up to date"),
            std::string::npos);
}

FolderEntry Shared(std::string name, bool foreign, bool link = false,
                   EntryKind kind = EntryKind::kFile, int64_t modified = 10) {
  FolderEntry entry = Entry(std::move(name), kind, modified);
  entry.shared = true;
  entry.foreign = foreign;
  entry.link = link;
  return entry;
}

TEST(MakePlan, AStrangersCaseTwinGivesWayInASharedFolder) {
  struct Case {
    std::vector<FolderEntry> bac;
    const char* plan;
    std::vector<std::string> twins;
  } cases[] = {
      // The runner's (or the folder owner's) wins over the first in byte
      // order, another user's.
      {{Shared("ibm.BAC", false), Shared("IBM.BAC", true)},
       "ibm.BAC=ibm convert;",
       {"IBM.BAC not converted: the same ticker as ibm.BAC but for letter "
        "case, and another user's in a shared folder"}},
      {{Shared("Ibm.BAC", true), Shared("IBM.BAC", true),
        Shared("ibm.BAC", false), Shared("iBM.BAC", false)},
       "iBM.BAC=iBM convert;",
       {"IBM.BAC not converted: the same ticker as iBM.BAC but for letter "
        "case, and another user's in a shared folder",
        "Ibm.BAC not converted: the same ticker as iBM.BAC but for letter "
        "case, and another user's in a shared folder",
        "ibm.BAC not converted: the same ticker as iBM.BAC but for letter "
        "case"}},
      // Among strangers' alone, or friends' alone, byte order.
      {{Shared("ibm.BAC", true), Shared("IBM.BAC", true)},
       "IBM.BAC=IBM convert;",
       {"ibm.BAC not converted: the same ticker as IBM.BAC but for letter "
        "case"}},
      // A stranger's only name is read, as bac2stk reads it.
      {{Shared("A.BAC", true)}, "A.BAC=A convert;", {}},
  };
  for (const Case& c : cases) {
    const Plan plan = MakePlan(c.bac, {}, false);
    EXPECT_EQ(Summary(plan), c.plan);
    EXPECT_EQ(plan.case_twins, c.twins) << c.plan;
  }
}

TEST(MakePlan, InASharedStkdirOnlyAFriendsRegularFileIsUpToDate) {
  struct Case {
    FolderEntry stk;
    const char* action;
  } cases[] = {
      {Shared("T.STK", false), "up to date"},
      {Shared("T.STK", true), "convert"},
      // bac2stk follows a friend's link, but another folder's rules decide
      // where it leads; a stranger's it never follows.
      {Shared("T.STK", false, true), "convert"},
      {Shared("T.STK", true, true, EntryKind::kUnknown, 0), "convert"},
      // Not shared: what a link leads to.
      {[] {
         FolderEntry linked = Entry("T.STK", EntryKind::kFile, 20);
         linked.link = true;
         return linked;
       }(),
       "up to date"},
      // A stranger's case twin is not the .STK bac2stk writes.
      {Shared("t.stk", true), "convert"},
      {Shared("t.stk", false), "up to date"},
  };
  for (const Case& c : cases) {
    FolderEntry stk = c.stk;
    if (stk.kind == EntryKind::kFile) stk.modified = 20;
    const Plan plan = MakePlan({Entry("T.BAC")}, {stk}, true);
    EXPECT_EQ(Summary(plan), std::string("T.BAC=T ") + c.action + ";")
        << stk.name << " foreign " << stk.foreign << " link " << stk.link;
  }
}

TEST(TimeStep, TheCoarsestStepOfEveryFilesTime) {
  constexpr int64_t kSecond = 1'000'000'000;
  struct Case {
    std::vector<int64_t> times;
    int64_t step;
  } cases[] = {
      {{}, 0},
      {{1'700'000'000 * kSecond, 1'700'000'002 * kSecond}, 2 * kSecond},
      {{1'700'000'000 * kSecond, 1'700'000'001 * kSecond}, kSecond},
      {{1'700'000'000 * kSecond + 10'000'000}, 10'000'000},
      {{1'700'000'000 * kSecond + 500'000'000, 4'000}, 1'000},
      {{1'700'000'000 * kSecond + 100}, 100},
      {{2 * kSecond, 1'700'000'000 * kSecond + 123'456'789}, 0},
      {{-2 * kSecond}, 2 * kSecond},  // before 1970
  };
  for (const Case& c : cases) {
    std::vector<FolderEntry> entries;
    for (const int64_t t : c.times)
      entries.push_back(Entry("X", EntryKind::kFile, t));
    // What is no file, or a link's target, tells nothing of the folder.
    entries.push_back(Entry("F", EntryKind::kFolder, 3));
    FolderEntry linked = Entry("L", EntryKind::kFile, 7);
    linked.link = true;
    entries.push_back(linked);
    EXPECT_EQ(TimeStep(entries), c.step) << c.step;
  }
}

TEST(MakePlan, UpdateWantsMoreThanTheStepOfEitherFolder) {
  constexpr int64_t kSecond = 1'000'000'000;
  const int64_t bac_time = 1'700'000'000 * kSecond;
  struct Case {
    int64_t bac_extra;  // to the .BAC's time, which makes its step finer
    int64_t stk;
    const char* action;
  } cases[] = {
      // Both on FAT: a .BAC rewritten within 2 s keeps the .STK's time.
      {0, bac_time, "convert"},
      {0, bac_time + 2 * kSecond, "convert"},
      {0, bac_time + 4 * kSecond, "up to date"},
      // A .BAC with exact times and a .STK on FAT: still 2 s.
      {123, bac_time + 2 * kSecond, "convert"},
      // Both exact: strictly newer.
      {123, bac_time + 124, "up to date"},
      {123, bac_time + 123, "convert"},
  };
  for (const Case& c : cases) {
    const Plan plan =
        MakePlan({Entry("T.BAC", EntryKind::kFile, bac_time + c.bac_extra)},
                 {Entry("T.STK", EntryKind::kFile, c.stk)}, true);
    EXPECT_EQ(Summary(plan), std::string("T.BAC=T ") + c.action + ";")
        << c.bac_extra << " " << c.stk;
  }
}

TEST(TickerList, EachNameEndsInANulAndComesBackWhole) {
  const std::string names[] = {
      "IBM",     "a b", "new\nline", "tab\tesc\x1b[2J", "\xc3\xa9t\xc3\xa9",
      "raw\xff", "-x",  ""};
  Plan plan;
  for (const std::string& name : names) {
    Ticker ticker;
    ticker.ticker = name;
    plan.tickers.push_back(ticker);
  }
  const std::string list = TickerList(plan);
  EXPECT_EQ(list, std::string("IBM\0a b\0new\nline\0tab\tesc\x1b[2J\0"
                              "\xc3\xa9t\xc3\xa9\0raw\xff\0-x\0\0",
                              list.size()));
  EXPECT_THAT(SplitTickerList(list), ::testing::ElementsAreArray(names));
  EXPECT_TRUE(TickerList(Plan()).empty());
}

TEST(TickerList, ReadsWhatOtherToolsWrite) {
  using ::testing::IsEmpty;
  EXPECT_THAT(SplitTickerList(""), IsEmpty());
  // The last name without its NUL, as a hand-made list may end.
  EXPECT_THAT(SplitTickerList(std::string("A\0B", 3)), ElementsAre("A", "B"));
  // Newlines are part of names; two NULs hold the empty ticker of ".BAC".
  EXPECT_THAT(SplitTickerList(std::string("A\nB\0\0C\0", 7)),
              ElementsAre("A\nB", "", "C"));
}

TEST(IsTickerName, NoNameReachesOutOfItsFolder) {
  for (const std::string_view name :
       {"IBM", "a b", "..x", "x..", "...", ".hidden", "", "new\nline"}) {
    EXPECT_TRUE(IsTickerName(name)) << name;
  }
  for (const std::string_view name :
       {".", "..", "a/b", "/etc/passwd", "../x", "a\\b", "..\\x", "x/"}) {
    EXPECT_FALSE(IsTickerName(name)) << name;
  }
  EXPECT_FALSE(IsTickerName(std::string_view("a\0b", 3)));
}

std::string Records(const Plan& plan) {
  std::string records;
  for (const Ticker& t : plan.tickers) {
    records += t.ticker + "=" + t.name + " ";
    records += t.action == Action::kConvert    ? "convert"
               : t.action == Action::kUpToDate ? "up to date"
                                               : "refuse: " + t.reason;
    records += ";";
  }
  return records;
}

TEST(PlanOfList, RunsWhatTheListNamesAsTheWholeFolderDecidesIt) {
  const Plan whole =
      MakePlan({Entry("TWIN.BAC"), Entry("twin.bac"), Entry("A.BAC"),
                Entry("b.Bac"), Entry("F.BAC", EntryKind::kFifo),
                Entry("OLD.BAC", EntryKind::kFile, 5), Entry("n\nl.BAC")},
               {Entry("OLD.STK", EntryKind::kFile, 9)}, true);
  const Plan of_list =
      PlanOfList(whole, {"b", "TWIN", "twin", "A", "A", "F", "OLD", "n\nl",
                         "NONE", "a", "../A", "..", "/tmp/A", "sub\\A"});
  EXPECT_EQ(Records(of_list),
            "..= refuse: not a ticker's name;"
            "../A= refuse: not a ticker's name;"
            "/tmp/A= refuse: not a ticker's name;"
            "A=A.BAC convert;"
            "F=F.BAC refuse: a FIFO, not a file;"
            "NONE= refuse: no .BAC file;"
            "OLD=OLD.BAC up to date;"
            "TWIN=TWIN.BAC convert;"
            "a= refuse: the same ticker as A.BAC but for letter case;"
            "b=b.Bac convert;"
            "n\nl=n\nl.BAC convert;"
            "sub\\A= refuse: not a ticker's name;"
            "twin= refuse: the same ticker as TWIN.BAC but for letter case;");
  // The list's maker warned of the twins; its runs do not again.
  EXPECT_TRUE(of_list.case_twins.empty());
  // The whole list of a folder is the folder's plan.
  EXPECT_EQ(Records(PlanOfList(whole, SplitTickerList(TickerList(whole)))),
            Records(whole));
  EXPECT_TRUE(PlanOfList(whole, {}).tickers.empty());
}

}  // namespace
}  // namespace batch
