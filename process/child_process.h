// SPDX-License-Identifier: MIT
// Child processes started with no shell between, each with pipes of its own
// for its standard output and error, several at once; and how to find the
// program they run.
#ifndef BAC2STK_PROCESS_CHILD_PROCESS_H_
#define BAC2STK_PROCESS_CHILD_PROCESS_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/status.h"

namespace process {

// What a child wrote and how it ended.
struct ChildEnd {
  // Its exit status; or, when `how` is not empty, how it ended instead ("died
  // of signal 15 (Terminated)"), or that it never started ("not started:
  // REASON", where the start is made on another thread), and `status` is
  // meaningless.
  int status = 0;
  std::string how;
  // What it wrote to its standard output and error, each cut after
  // kChildOutputLimit bytes: what follows is read and dropped, so that the
  // child never waits on a full pipe.
  std::string output;
  std::string errors;
};
inline constexpr size_t kChildOutputLimit = 64 * 1024;

// The children that run at one time. Not for more than one thread.
class Children {
 public:
  Children();
  // Ends the children still running and waits for them.
  ~Children();
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;

  // Starts `program` (a path, not looked up on PATH) with `arguments` after
  // its name, standard input the null device; `tag` comes back with its end.
  // A failure means no child: the status keeps the system's code, and is
  // kTooManyOpenFiles where what runs out comes back as children end (the
  // descriptors, a process limit).
  // On Windows the start is made by a starter thread, several at once,
  // and counts as running from here: a start the system refuses comes
  // back through WaitForEnd.
  // On POSIX, `handed_fd` (where not -1) is the child's descriptor
  // `handed_as`; Windows hands no descriptor on.
  Status Start(const std::string& program,
               const std::vector<std::string>& arguments, size_t tag,
               int handed_fd = -1, int handed_as = -1);
  // Returns how many children were started and their ends not yet taken.
  size_t Running() const;

  // Waits until a child has ended and everything it wrote is read, at most
  // `timeout_ms` or until a signal comes. Returns true when `tag` and `end`
  // were filled.
  bool WaitForEnd(int timeout_ms, size_t* tag, ChildEnd* end);

  // Ends every running child now: on POSIX with SIGTERM, which lets each
  // clean up; on Windows with TerminateProcess. Their ends still come
  // through WaitForEnd.
  void EndAll();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Returns the value of the environment variable `name`; nothing where it is
// not set.
std::optional<std::string> Environment(std::string_view name);
// Sets `name` to `value` for the children started after.
void SetEnvironment(std::string_view name, std::string_view value);

// Returns the folder that holds the running program; empty where it cannot
// be told.
std::string OwnFolder();
// Returns `name` in `folder` (on Windows with ".exe" unless it ends so),
// where it is a file the caller may run there; empty where not.
std::string ProgramIn(std::string_view folder, std::string_view name);
// Returns the first program `name` on PATH; empty when there is none. A name
// with a folder separator is not looked up.
std::string ProgramOnPath(std::string_view name);

}  // namespace process

#endif  // BAC2STK_PROCESS_CHILD_PROCESS_H_
