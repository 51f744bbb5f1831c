// SPDX-License-Identifier: MIT
#include "process/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "process/descriptor_calls_posix.h"
#include "process/error_table.h"

extern char** environ;

namespace process {
namespace {

// One of a child's two pipes, read end, and what came through it.
struct Pipe {
  // -1 once closed; Done() and WaitForEnd() go by this.
  int fd = -1;
  // Points into the `end` of the Child that owns this pipe, so a Child must stay at one address.
  std::string* text = nullptr;

  // Reads what is there; closes at the end of the data.
  void Read() {
    char buffer[16384];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        // With 60000 bytes held and 16384 just read, room is 5536: that much is kept and 10848
        // bytes are dropped. At the limit room is 0 and reading goes on.
        const size_t room =
            kChildOutputLimit - std::min(kChildOutputLimit, text->size());
        text->append(buffer, std::min(room, static_cast<size_t>(got)));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      // Empty for now but still open at the other end; the descriptor stays for the next poll.
      if (got < 0 && errno == EAGAIN) return;
      // End of data and a failed read both land here, so a broken pipe cannot keep Done() false.
      close(fd);
      fd = -1;
      return;
    }
  }
};

struct Child {
  pid_t pid = -1;
  size_t tag = 0;
  Pipe pipes[2];
  ChildEnd end;
};

bool Done(const Child& child) {
  return child.pipes[0].fd < 0 && child.pipes[1].fd < 0;
}

std::string HowItDied(int signal_number) {
  std::string how = "died of signal " + std::to_string(signal_number);
  const char* name = strsignal(signal_number);
  if (name != nullptr) how += std::string(" (") + name + ")";
  return how;
}

// posix_spawn with standard input the null device, the two pipes' write
// ends as standard output and error, `handed_fd` as `handed_as`, and
// nothing blocked, whatever the parent holds back. Returns 0 or the error
// of the first step that failed; everything it made is destroyed.
int Spawn(const std::string& program, const std::vector<char*>& argv,
          int output, int errors, int handed_fd, int handed_as, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return error;
  }
  posix_spawnattr_t attributes;
  if (const int error = posix_spawnattr_init(&attributes); error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  sigset_t none;
  sigemptyset(&none);
  int error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                               "/dev/null", O_RDONLY, 0);
  if (error == 0) {
    error = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  }
  if (error == 0) {
    error = posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
  }
  if (error == 0 && handed_fd >= 0 && handed_as > STDERR_FILENO) {
    // The copy is not closed on exec, though the original is.
    error = posix_spawn_file_actions_adddup2(&actions, handed_fd, handed_as);
  }
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) {
    error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  }
  if (error == 0) {
    error = posix_spawn(pid, program.c_str(), &actions, &attributes,
                        argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error;
}

}  // namespace

struct Children::State {
  // Held by pointer, so that growing or erasing the vector never moves a Child that its pipes
  // point into.
  std::vector<std::unique_ptr<Child>> running;
};

Children::Children() : state_(std::make_unique<State>()) {}

Children::~Children() {
  EndAll();
  size_t tag;
  ChildEnd end;
  while (Running() > 0) WaitForEnd(1000, &tag, &end);
}

Status Children::Start(const std::string& program,
                       const std::vector<std::string>& arguments, size_t tag,
                       int handed_fd, int handed_as) {
  auto child = std::make_unique<Child>();
  child->tag = tag;
  // Close-on-exec, so that no other child holds a pipe open and its end of
  // data comes when this child ends.
  int output[2];
  int errors[2];
  if (CloseOnExecPipe(output) != 0) return StatusFor(errno, IoSide::kRead);
  if (CloseOnExecPipe(errors) != 0) {
    const int error = errno;
    close(output[0]);
    close(output[1]);
    return StatusFor(error, IoSide::kRead);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  // Room first: a child once started is never lost to a failed push.
  state_->running.reserve(state_->running.size() + 1);
  const int error = Spawn(program, argv, output[1], errors[1], handed_fd,
                          handed_as, &child->pid);
  close(output[1]);
  close(errors[1]);
  if (error != 0) {
    close(output[0]);
    close(errors[0]);
    // A process limit, like the descriptors, comes back as children end.
    if (error == EAGAIN) return {ErrorNumber::kTooManyOpenFiles, error};
    return StatusFor(error, IoSide::kRead);
  }
  // Both read ends wait for nothing; a child that cannot be read so is
  // ended (with SIGTERM, which lets it clean up) and waited for, and the
  // start fails.
  if (fcntl(output[0], F_SETFL, O_NONBLOCK) != 0 ||
      fcntl(errors[0], F_SETFL, O_NONBLOCK) != 0) {
    const int failed = errno;
    close(output[0]);
    close(errors[0]);
    kill(child->pid, SIGTERM);
    while (waitpid(child->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return StatusFor(failed, IoSide::kRead);
  }
  child->pipes[0] = {output[0], &child->end.output};
  child->pipes[1] = {errors[0], &child->end.errors};
  state_->running.push_back(std::move(child));
  return kOk;
}

size_t Children::Running() const { return state_->running.size(); }

// One round: polls the open pipes once, reads what they hold, then reaps at most one child that
// has both pipes closed. False may therefore come before the timeout, when data arrived but no
// child finished; callers loop.
bool Children::WaitForEnd(int timeout_ms, size_t* tag, ChildEnd* end) {
  auto& running = state_->running;
  std::vector<pollfd> polled;
  std::vector<Pipe*> pipes;
  for (auto& child : running) {
    for (Pipe& pipe : child->pipes) {
      if (pipe.fd < 0) continue;
      polled.push_back({pipe.fd, POLLIN, 0});
      pipes.push_back(&pipe);
    }
  }
  // A child whose pipes are both closed needs no wait for data.
  const bool closed = std::any_of(running.begin(), running.end(),
                                  [](const auto& c) { return Done(*c); });
  // With no pipe open there is nothing to poll; when no child runs at all, the call returns false
  // at once.
  if (!polled.empty()) {
    const int ready =
        poll(polled.data(), polled.size(), closed ? 0 : timeout_ms);
    // After a timeout or an interrupted poll `ready` is 0 or -1, and no pipe is read. `polled` and
    // `pipes` share their indexes.
    for (size_t i = 0; ready > 0 && i < polled.size(); ++i) {
      // Any event counts, not just POLLIN: a closed write end can show as POLLHUP alone, and
      // Read() must run to see the end.
      if (polled[i].revents != 0) pipes[i]->Read();
    }
  }
  // Other finished children stay listed; the next call finds them through `closed` and polls
  // without waiting.
  for (auto it = running.begin(); it != running.end(); ++it) {
    Child& child = **it;
    if (!Done(child)) continue;
    // Both pipes closed: it has ended, or is about to.
    int wait_status = 0;
    pid_t got;
    do {
      got = waitpid(child.pid, &wait_status, 0);
    } while (got < 0 && errno == EINTR);
    if (got == child.pid && WIFSIGNALED(wait_status)) {
      child.end.how = HowItDied(WTERMSIG(wait_status));
    } else if (got == child.pid) {
      child.end.status = WEXITSTATUS(wait_status);
    } else {
      // waitpid gave no status, for instance with ECHILD when the process ignores SIGCHLD.
      child.end.how = std::string("lost: ") + strerror(errno);
    }
    *tag = child.tag;
    *end = std::move(child.end);
    // Frees the Child that `child` refers to, so its tag and end are taken first.
    running.erase(it);
    return true;
  }
  return false;
}

void Children::EndAll() {
  // A child is reaped and unlisted within one WaitForEnd() call, so a listed pid has not been
  // given up to another process by this class.
  for (auto& child : state_->running) kill(child->pid, SIGTERM);
}

std::optional<std::string> Environment(std::string_view name) {
  const char* value = getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetEnvironment(std::string_view name, std::string_view value) {
  // The 1 replaces an existing value. Start() hands `environ` to the child, which is how the
  // change reaches it.
  setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

std::string ProgramIn(std::string_view folder, std::string_view name) {
  std::string path(folder.empty() ? "." : folder);
  if (path.back() != '/') path += '/';
  path += name;
  struct stat status;
  // Folders carry execute bits too, so access() alone would accept them; stat() follows links, so
  // a link to a program counts.
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      access(path.c_str(), X_OK) != 0) {
    return "";
  }
  return path;
}

std::string ProgramOnPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return "";
  const char* path = getenv("PATH");
  // The fallback serves only an unset PATH; one set to nothing is a single empty part.
  std::string_view rest =
      path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    // "/a::/b" tries "/a", the working folder, then "/b". Without a colon, substr takes all that
    // is left.
    const size_t colon = rest.find(':');
    // An empty part is the working folder, as for the shell.
    const std::string found = ProgramIn(rest.substr(0, colon), name);
    if (!found.empty()) return found;
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace process
