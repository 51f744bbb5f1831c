// SPDX-License-Identifier: MIT
#include "batch/batch_arguments.h"

#include <gtest/gtest.h>

namespace batch {
namespace {

using Kind = BatchArguments::Kind;

// One command line and what ParseArguments should make of it. The rows are filled in field order,
// and what follows the kind has defaults, so a row for help, version or a wrong line can stop
// after its kind. The views point into string literals, which outlive the tables.
struct Case {
  std::vector<std::string_view> arguments;
  Kind kind;
  // 0 stands for no -j given, as -j 0 itself is refused.
  int jobs = 0;
  bool update = false;
  bool quiet = false;
  std::string_view bac = "";
  std::string_view stk = "";
  // Compared in ExpectParsed; the loop of the first test does not look at it.
  std::string_view from = "";
};

TEST(ParseArguments, TakesOptionsBeforeTheFolders) {
  // The rows pin the edges of -j: 9999 is taken, while 0 and 10000 are wrong, and so are a sign or
  // trailing letters. Its value may be joined on, as in -j4, or be the next argument, even after a
  // cluster: -uj 9999 sets update and 9999 jobs.
  const Case cases[] = {
      {{"hist", "stk"}, Kind::kRun, 0, false, false, "hist", "stk"},
      {{"-j", "16", "-u", "-q", "hist", "stk"},
       Kind::kRun,
       16,
       true,
       true,
       "hist",
       "stk"},
      {{"-j4", "-uq", "hist", "stk"}, Kind::kRun, 4, true, true, "hist", "stk"},
      {{"-uj", "9999", "hist", "stk"},
       Kind::kRun,
       9999,
       true,
       false,
       "hist",
       "stk"},
      // After "--", and after the first folder, everything is a folder.
      {{"--", "-delete", "STK"}, Kind::kRun, 0, false, false, "-delete", "STK"},
      {{"--", "-2024", "--"}, Kind::kRun, 0, false, false, "-2024", "--"},
      {{"hist", "-u"}, Kind::kRun, 0, false, false, "hist", "-u"},
      {{"-", "stk"}, Kind::kRun, 0, false, false, "-", "stk"},
      {{"--help"}, Kind::kHelp},
      {{"-h", "hist", "stk"}, Kind::kHelp},
      {{"-u", "--version"}, Kind::kVersion},
      {{}, Kind::kWrong},
      {{"hist"}, Kind::kWrong},
      {{"a", "b", "c"}, Kind::kWrong},
      {{"", "stk"}, Kind::kWrong},
      {{"-delete", "STK"}, Kind::kWrong},
      {{"-2024", "stk"}, Kind::kWrong},
      {{"--jobs=2", "a", "b"}, Kind::kWrong},
      {{"-j", "0", "a", "b"}, Kind::kWrong},
      {{"-j", "10000", "a", "b"}, Kind::kWrong},
      {{"-j", "+4", "a", "b"}, Kind::kWrong},
      {{"-j", "4x", "a", "b"}, Kind::kWrong},
      {{"-j"}, Kind::kWrong},
      {{"--", "a", "b", "c"}, Kind::kWrong},
  };
  for (const Case& c : cases) {
    const BatchArguments parsed = ParseArguments(c.arguments);
    // Adds the arguments to the message of a check that fails further down in this pass, since the
    // rows share the same lines.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(parsed.kind, c.kind);
    // A wrong line has to come with a message; its wording and the other fields are left open.
    if (c.kind == Kind::kWrong) {
      EXPECT_FALSE(parsed.error.empty());
      continue;
    }
    // Help and version win over what else was given, so the folders in "-h hist stk" are not
    // compared.
    if (c.kind != Kind::kRun) continue;
    EXPECT_EQ(parsed.jobs, c.jobs);
    EXPECT_EQ(parsed.update, c.update);
    EXPECT_EQ(parsed.quiet, c.quiet);
    EXPECT_EQ(parsed.bac_folder, c.bac);
    EXPECT_EQ(parsed.stk_folder, c.stk);
  }
}

// Checks one row as the loop above does, but goes on to the fields for kList too and compares the
// --from value. Its checks are not fatal, and an early return leaves just this row, so a caller's
// loop reaches the rows after it.
void ExpectParsed(const Case& c) {
  const BatchArguments parsed = ParseArguments(c.arguments);
  SCOPED_TRACE(testing::PrintToString(c.arguments));
  EXPECT_EQ(parsed.kind, c.kind);
  if (c.kind == Kind::kWrong) {
    EXPECT_FALSE(parsed.error.empty());
    return;
  }
  if (c.kind != Kind::kRun && c.kind != Kind::kList) return;
  EXPECT_EQ(parsed.jobs, c.jobs);
  EXPECT_EQ(parsed.update, c.update);
  EXPECT_EQ(parsed.quiet, c.quiet);
  EXPECT_EQ(parsed.bac_folder, c.bac);
  // A kList row names one folder and leaves stk at its default, so this also checks that listing
  // sets no second folder.
  EXPECT_EQ(parsed.stk_folder, c.stk);
  // Shows whose argument a dash word was: in "--from -- hist stk" the "--" is the value of --from,
  // while in "-- --from x" the option's name is the first folder and this stays empty.
  EXPECT_EQ(parsed.from, c.from);
}

TEST(ParseArguments, ListsOneFolderAndRunsFromAList) {
  const Case cases[] = {
      {{"--list", "hist"}, Kind::kList, 0, false, false, "hist"},
      {{"-q", "--list", "--", "-2024"}, Kind::kList, 0, false, true, "-2024"},
      // A folder named like the option is a folder after "--".
      {{"--list", "--", "--list"}, Kind::kList, 0, false, false, "--list"},
      {{"--from", "-", "hist", "stk"},
       Kind::kRun,
       0,
       false,
       false,
       "hist",
       "stk",
       "-"},
      {{"-j", "2", "--from=shard 1", "-u", "hist", "stk"},
       Kind::kRun,
       2,
       true,
       false,
       "hist",
       "stk",
       "shard 1"},
      // The file may be named like an option, and "--" like a file.
      {{"--from", "--", "hist", "stk"},
       Kind::kRun,
       0,
       false,
       false,
       "hist",
       "stk",
       "--"},
      {{"--from", "-u", "hist", "stk"},
       Kind::kRun,
       0,
       false,
       false,
       "hist",
       "stk",
       "-u"},
      {{"--", "--from", "x"}, Kind::kRun, 0, false, false, "--from", "x"},
      {{"--list", "--help"}, Kind::kHelp},
      {{"--list"}, Kind::kWrong},
      {{"--list", "hist", "stk"}, Kind::kWrong},
      {{"--list", ""}, Kind::kWrong},
      // What is up to date and how many run at once is for each run of the
      // list to say.
      {{"--list", "-u", "hist"}, Kind::kWrong},
      {{"--list", "-j", "4", "hist"}, Kind::kWrong},
      {{"--list", "--from", "-", "hist"}, Kind::kWrong},
      {{"--from"}, Kind::kWrong},
      {{"--from=", "hist", "stk"}, Kind::kWrong},
      {{"--from", "", "hist", "stk"}, Kind::kWrong},
      {{"--from", "a", "--from", "b", "hist", "stk"}, Kind::kWrong},
      {{"--from", "-", "hist"}, Kind::kWrong},
      {{"--lis", "hist"}, Kind::kWrong},
      {{"--fromage", "hist", "stk"}, Kind::kWrong},
  };
  for (const Case& c : cases) ExpectParsed(c);
}

}  // namespace
}  // namespace batch
