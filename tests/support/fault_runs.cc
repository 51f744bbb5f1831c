// SPDX-License-Identifier: MIT
#include "tests/support/fault_runs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace testing_support {

// Sets up a conversion into an existing .STK, runs it under the fault harness and turns the
// harness's call log into steps a test can name. Log runs the harness, puts the .STK folder back
// and hands the log to ReadCallLog; FindSteps then picks out the calls by name and argument. The
// key of a call found this way can make the rule for a second run, whose result ExpectFailure
// checks. Such a key fits because both runs start from the same .STK folder.
std::string History(size_t bytes) {
  std::string bac;
  // 31 is what one line is counted as in the output, not its length here: for 100, `out` runs 0,
  // 31, 62, 93, which gives four lines. Zero gives an empty history.
  for (size_t out = 0; out < bytes; out += 31) {
    bac += "\"01/02/95\",1234,12.500,12.000,0.000,5600\r\n";
  }
  return bac;
}

std::vector<LoggedCall> ReadCallLog(const std::string& path,
                                    const std::string& faults) {
  std::vector<LoggedCall> calls;
  const std::string text = ReadFile(path);
  // Only lines closed by a newline count, so an unfinished last line is dropped.
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
       at = end + 1) {
    std::istringstream line(text.substr(at, end - at));
    LoggedCall call;
    std::string number;
    line >> call.name >> number;
    call.key = call.name + " " + number;
    for (std::string word; line >> word;) call.on.push_back(word);
    // The newline ends the key, so that "read 1" does not match the report of "read 12".
    call.failed = faults.find("fault: " + call.key + "\n") != std::string::npos;
    calls.push_back(call);
  }
  return calls;
}

size_t FindCallOn(const std::vector<LoggedCall>& log, size_t from,
                  const std::string& name, const std::string& what,
                  size_t arg) {
  while (from < log.size() &&
         !(log[from].name == name && log[from].on.size() > arg &&
           log[from].on[arg] == what)) {
    ++from;
  }
  return from;
}

std::string NoUnnamedFileRule(const std::vector<LoggedCall>& log) {
  for (const LoggedCall& call : log) {
    if (call.name == "open" && !call.on.empty() && call.on[0] == "(unnamed)") {
      return call.key + " " + std::to_string(EOPNOTSUPP);
    }
  }
  return "";
}

FaultsTest::FaultsTest() {
  WriteFile(dir_ / "bac/IBM.BAC", History(100));
  WriteFile(dir_ / "stk/IBM.STK", kOld);
}

void FaultsTest::ExpectFailure(const RunResult& result, int number,
                               const char* location, const std::string& what) {
  EXPECT_EQ(result.out, FailureReport(number, location)) << what;
  EXPECT_EQ(result.status, number) << what;
  EXPECT_EQ(ReadFile(dir_ / "stk/IBM.STK"), kOld) << what;
  // A temporary file left behind would show here as a second name.
  EXPECT_EQ(ListDir(dir_ / "stk"), std::vector<std::string>{"IBM.STK"}) << what;
}

RunResult FaultHarnessTest::RunWithRule(const std::string& rule, int uid) {
  RunOptions options;
  options.env = {"BAC2STK_FAULT=" + rule};
  options.uid = uid;
  return RunProgram(Harness(uid), Args(), options);
}

std::string FaultHarnessTest::Harness(int uid) {
  if (uid < 0) return BAC2STK_FAULT_HARNESS;
  // Another user may not reach the build folder (a clone in a 0700 home,
  // a build under umask 077): that user runs a copy.
  if (harness_.empty()) {
    // Copied once per fixture; later calls, for whichever user, get the same path.
    harness_ = testing_support::CopyForEveryUser(BAC2STK_FAULT_HARNESS, bin_);
  }
  return harness_;
}

std::vector<FaultHarnessTest::LoggedCall> FaultHarnessTest::Log(
    const std::string& rule, int uid) {
  const std::string log = dir_ / "calls";
  // Without this, a run that logs nothing would be read as the one before.
  std::filesystem::remove(log);
  if (uid >= 0) {
    // Where the other user may write it.
    WriteFile(log, "");
    // The mode is set afterwards because the umask may have cut it at creation.
    chmod(log.c_str(), 0666);
  }
  const std::string stk = dir_ / "stk";
  const std::string saved = dir_ / "stk.saved";
  // Owners count: a copy must keep them.
  const std::string copy = "cp -a '" + stk + "' '" + saved + "'";
  EXPECT_EQ(std::system(copy.c_str()), 0);
  RunOptions options;
  options.env = {"BAC2STK_CALL_LOG=" + log};
  if (!rule.empty()) options.env.push_back("BAC2STK_FAULT=" + rule);
  options.uid = uid;
  const RunResult result = RunProgram(Harness(uid), Args(), options);
  // A rule given here must be one the program recovers from.
  EXPECT_EQ(result.status, 0);
  // The run has changed this folder. It is removed first, since a rename does not replace a folder
  // that has entries.
  std::filesystem::remove_all(stk);
  std::filesystem::rename(saved, stk);
  return ReadCallLog(log, result.err);
}

std::vector<std::string> FaultHarnessTest::Calls(const std::string& rule) {
  std::vector<std::string> keys;
  for (const LoggedCall& call : Log(rule)) keys.push_back(call.key);
  return keys;
}

bool FaultHarnessTest::Acts(const std::string& call) {
  const std::string name = call.substr(0, call.find(' '));
  for (const char* acting :
       {"open", "read", "write", "fsync", "fdatasync", "syncfs", "close",
        "fchown", "fchmod", "link", "rename", "unlink"}) {
    if (name == acting) return true;
  }
  return false;
}

FaultHarnessTest::Steps FaultHarnessTest::FindSteps(const std::string& rule) {
  Steps s;
  s.log = Log(rule);
  const std::vector<LoggedCall>& log = s.log;
  // The first call from `from` on that `is`, or log.size().
  const auto find = [&](size_t from, auto is) {
    while (from < log.size() && !is(log[from])) ++from;
    return from;
  };
  // The last call before `end` that `is`, or log.size().
  const auto find_last = [&](size_t end, auto is) {
    // `end` itself is left out; where it is log.size(), the mark of a missing step, the whole log
    // is searched.
    for (size_t i = std::min(end, log.size()); i-- > 0;) {
      if (is(log[i])) return i;
    }
    return log.size();
  };
  // A call of `name` whose `arg`-th argument is `what`.
  const auto on = [](const char* name, const std::string& what,
                     size_t arg = 0) {
    return [=](const LoggedCall& c) {
      return c.name == name && c.on.size() > arg && c.on[arg] == what;
    };
  };
  s.look_open = find(0, on("open", "IBM.STK"));
  s.folder_open = find_last(s.look_open, on("open", "stk"));
  s.look_close = find(s.look_open, on("close", "IBM.STK"));
  // An open the rule failed made no file.
  s.new_open = find(s.look_open, [](const LoggedCall& c) {
    return c.name == "open" && !c.failed && !c.on.empty() &&
           (c.on[0] == "(unnamed)" || c.on[0].rfind(".bac2stk-", 0) == 0);
  });
  // Without a new file, the searches from `new_open` on start at log.size() and so end there,
  // which marks those steps as missing too.
  const std::string new_file =
      s.new_open < log.size() ? log[s.new_open].on[0] : "";
  s.new_owner = find(s.new_open, on("fchown", new_file));
  s.new_mode = find(s.new_open, on("fchmod", new_file));
  s.new_lock = find(s.new_open, on("flock", new_file));
  s.new_room = find(s.new_open, on("fallocate", new_file));
  s.bac_open = find(0, on("open", "IBM.BAC"));
  for (size_t i = find(0, on("read", "IBM.BAC")); i < log.size();
       i = find(i + 1, on("read", "IBM.BAC"))) {
    s.bac_reads.push_back(i);
  }
  s.bac_close = find(s.bac_open, on("close", "IBM.BAC"));
  s.new_write = find(s.new_open, on("write", new_file));
  s.new_cut = find(s.new_open, on("ftruncate", new_file));
  s.new_sync = find(s.new_open, on("fsync", new_file));
  s.link = find(s.new_open, on("link", new_file));
  s.new_close = find(s.new_sync, on("close", new_file));
  s.rename = find(0, on("rename", "IBM.STK", 1));
  s.old_open = find_last(s.rename, on("open", "IBM.STK"));
  // The last open before the rename may be the first look itself; then the old file was not opened
  // again.
  if (s.old_open == s.look_open) s.old_open = log.size();
  const std::string hidden = s.rename < log.size() ? log[s.rename].on[0] : "";
  // After an exchange the hidden name holds the old file, so its removal is looked for under the
  // rename's source.
  s.old_unlink = find(s.rename, on("unlink", hidden));
  s.old_close = find(s.rename, on("close", "IBM.STK"));
  s.folder_sync = find(s.rename, on("fsync", "stk"));
  return s;
}

std::string FaultHarnessTest::FailedCall(const RunResult& result) {
  // The report has to open standard error, and its first line counts: "fault: read 2" gives "read
  // 2", 7 being the length of "fault: ".
  if (result.err.rfind("fault: ", 0) != 0) return "";
  return result.err.substr(7, result.err.find('\n') - 7);
}

}  // namespace testing_support
