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

FolderEntry Entry(std::string name, EntryKind kind = EntryKind::kFile,
                  int64_t modified = 10) {
  FolderEntry entry;
  entry.name = std::move(name);
  entry.kind = kind;
  entry.modified = modified;
  return entry;
}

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
  EXPECT_EQ(plan.tickers[1].reason, "a FIFO, not a file");
}

TEST(MakePlan, UpdateKeepsWhatIsNotOlderThanItsBac) {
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
            "SAME.BAC=SAME up to date;folder.BAC=folder convert;");
  EXPECT_EQ(Summary(MakePlan(bac, stk, false)).find("up to date"),
            std::string::npos);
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
