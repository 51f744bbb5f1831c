// SPDX-License-Identifier: MIT
// Children are started by a few starter threads, since each CreateProcessW
// takes a while (the most under Wine) and one thread alone would start them
// one after another; their pipes are named pipes read overlapped, all
// through one completion port that one thread serves, as ninja does.
#include "process/child_process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>

#include "process/crt_arguments.h"
#include "process/error_table.h"
#include "process/worker_thread.h"
#include "util/utf16.h"

namespace process {
namespace {

// At most this many CreateProcessW calls at a time.
constexpr size_t kMaxStarters = 16;
// A start refused for want of memory, handles or processes waits this long
// before it is tried again, while other children run and give theirs back.
constexpr DWORD kRetryMilliseconds = 50;
// Wine's console host, busy with many starts, now and then refuses one with
// ERROR_INTERNAL_ERROR and takes it a moment later: tried this many times.
constexpr int kInternalErrorTries = 5;

// The pipes' names, unique in the process whatever Children there are.
std::atomic<unsigned> g_pipe_number{0};

struct Child;

struct Pipe {
  OVERLAPPED overlapped = {};  // first: the completion gives it back
  HANDLE handle = INVALID_HANDLE_VALUE;
  Child* child = nullptr;
  std::string* text = nullptr;
  char buffer[16384];
};

struct Child {
  std::wstring application;
  std::wstring command;
  size_t tag = 0;
  HANDLE process = nullptr;
  ChildEnd end;
  Pipe pipes[2];
  // Pipes still open, or 2 while the start is to come; 0 once the child
  // can be reaped (or never started: `end.how` says why).
  int open_pipes = 2;
};

std::wstring Wide(std::string_view text) {
  const std::u16string wide = util::Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const wchar_t* text, size_t size) {
  return util::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text), size));
}

// Call it before anything else that may change the thread's last error, such as CloseHandle.
Status LastError() {
  return StatusFor(static_cast<int>(GetLastError()), IoSide::kRead);
}

// Errors that other children's ends cure.
bool WantsRetry(DWORD error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NOT_ENOUGH_QUOTA:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NO_PROC_SLOTS:
    case ERROR_MAX_THRDS_REACHED:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct Children::State {
  std::mutex mutex;
  std::condition_variable changed;  // a child can be reaped
  std::condition_variable queued;   // a start waits for a starter
  std::list<Child> running;         // queued, starting and running
  std::deque<Child*> to_start;
  size_t starters = 0;
  size_t idle_starters = 0;
  WorkerThread threads[kMaxStarters];
  bool ending = false;    // EndAll: nothing more starts
  bool stopping = false;  // the destructor: the threads end
  HANDLE port = nullptr;
  WorkerThread io;
  bool io_started = false;
  // Every child's standard input, inherited by each.
  HANDLE input = INVALID_HANDLE_VALUE;

  // Makes one pipe: its read end here, overlapped and on the port, its
  // write end for the child (inheritable, in the child's handle list only).
  bool MakePipe(Pipe* pipe, HANDLE* write_end);
  // Starts `child` on this thread; a refused start comes back as its end.
  void StartChild(Child* child);
  void Read(Pipe* pipe);
  void PipeEnded(Pipe* pipe);
  void Serve();
  void Starter();
};

bool Children::State::MakePipe(Pipe* pipe, HANDLE* write_end) {
  wchar_t name[64];
  std::swprintf(name, 64, L"\\\\.\\pipe\\bac2stk-%lu-%u", GetCurrentProcessId(),
                g_pipe_number.fetch_add(1));
  pipe->handle =
      CreateNamedPipeW(name,
                       PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED |
                           FILE_FLAG_FIRST_PIPE_INSTANCE,
                       PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       1, 0, 65536, 0, nullptr);
  if (pipe->handle == INVALID_HANDLE_VALUE) return false;
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  *write_end = CreateFileW(name, GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
                           &inherited, OPEN_EXISTING, 0, nullptr);
  if (*write_end == INVALID_HANDLE_VALUE ||
      CreateIoCompletionPort(pipe->handle, port,
                             reinterpret_cast<ULONG_PTR>(pipe), 0) == nullptr) {
    const DWORD error = GetLastError();
    if (*write_end != INVALID_HANDLE_VALUE) CloseHandle(*write_end);
    CloseHandle(pipe->handle);
    pipe->handle = INVALID_HANDLE_VALUE;
    SetLastError(error);
    return false;
  }
  return true;
}

void Children::State::StartChild(Child* child) {
  DWORD error = ERROR_SUCCESS;
  int internal_errors = 0;
  for (;;) {
    if (std::lock_guard lock(mutex); ending) break;
    HANDLE writes[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
    bool made = MakePipe(&child->pipes[0], &writes[0]) &&
                MakePipe(&child->pipes[1], &writes[1]);
    PROCESS_INFORMATION info = {};
    bool started = false;
    if (made) {
      // Only its own pipes and the input reach the child, whatever the
      // other starters make inheritable at the same time.
      HANDLE handles[3] = {input, writes[0], writes[1]};
      SIZE_T size = 0;
      InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
      std::vector<char> attributes(size);
      auto* list =
          reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
      STARTUPINFOEXW startup = {};
      startup.StartupInfo.cb = sizeof startup;
      startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
      startup.StartupInfo.hStdInput = input;
      startup.StartupInfo.hStdOutput = writes[0];
      startup.StartupInfo.hStdError = writes[1];
      startup.lpAttributeList = list;
      started =
          InitializeProcThreadAttributeList(list, 1, 0, &size) &&
          UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                    handles, sizeof handles, nullptr,
                                    nullptr) &&
          CreateProcessW(child->application.c_str(), child->command.data(),
                         nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                         nullptr, nullptr, &startup.StartupInfo, &info);
      error = started ? ERROR_SUCCESS : GetLastError();
      DeleteProcThreadAttributeList(list);
    } else {
      error = GetLastError();
    }
    for (HANDLE write : writes) {
      if (write != INVALID_HANDLE_VALUE) CloseHandle(write);
    }
    if (started) {
      CloseHandle(info.hThread);
      std::unique_lock lock(mutex);
      child->process = info.hProcess;
      // A second Ctrl-C while it started.
      if (ending) TerminateProcess(info.hProcess, STATUS_CONTROL_C_EXIT);
      lock.unlock();
      for (Pipe& pipe : child->pipes) Read(&pipe);
      return;
    }
    for (Pipe& pipe : child->pipes) {
      if (pipe.handle != INVALID_HANDLE_VALUE) CloseHandle(pipe.handle);
      pipe.handle = INVALID_HANDLE_VALUE;
    }
    std::unique_lock lock(mutex);
    // The others that run give back what this start lacked.
    const bool others = std::any_of(
        running.begin(), running.end(),
        [&](const Child& c) { return &c != child && c.process != nullptr; });
    const bool again = (WantsRetry(error) && others) ||
                       (error == ERROR_INTERNAL_ERROR &&
                        ++internal_errors < kInternalErrorTries);
    if (!again) break;
    lock.unlock();
    Sleep(kRetryMilliseconds);
  }
  std::lock_guard lock(mutex);
  // Not started after EndAll, or refused.
  child->end.how =
      error == ERROR_SUCCESS
          ? "not started"
          : "not started: " +
                ErrorText(StatusFor(static_cast<int>(error), IoSide::kRead));
  child->open_pipes = 0;
  changed.notify_all();
}

void Children::State::Read(Pipe* pipe) {
  pipe->overlapped = {};
  // A read that completes at once is also told through the port.
  if (!ReadFile(pipe->handle, pipe->buffer, sizeof pipe->buffer, nullptr,
                &pipe->overlapped) &&
      GetLastError() != ERROR_IO_PENDING) {
    PipeEnded(pipe);
  }
}

void Children::State::PipeEnded(Pipe* pipe) {
  CloseHandle(pipe->handle);
  pipe->handle = INVALID_HANDLE_VALUE;
  std::lock_guard lock(mutex);
  if (--pipe->child->open_pipes == 0) changed.notify_all();
}

void Children::State::Serve() {
  for (;;) {
    DWORD got = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    const BOOL read =
        GetQueuedCompletionStatus(port, &got, &key, &overlapped, INFINITE);
    if (overlapped == nullptr) {
      if (key == 0) return;  // the destructor's
      continue;
    }
    Pipe* pipe = reinterpret_cast<Pipe*>(overlapped);
    if (!read) {
      PipeEnded(pipe);  // the child closed it: the end, or it broke
      continue;
    }
    std::string* text = pipe->text;
    const size_t room =
        kChildOutputLimit - std::min(kChildOutputLimit, text->size());
    text->append(pipe->buffer, std::min<size_t>(room, got));
    Read(pipe);
  }
}

void Children::State::Starter() {
  std::unique_lock lock(mutex);
  for (;;) {
    ++idle_starters;
    queued.wait(lock, [&] { return stopping || !to_start.empty(); });
    --idle_starters;
    if (stopping) return;
    Child* child = to_start.front();
    to_start.pop_front();
    lock.unlock();
    StartChild(child);
    lock.lock();
  }
}

Children::Children() : state_(std::make_unique<State>()) {}

Children::~Children() {
  EndAll();
  size_t tag;
  ChildEnd end;
  while (Running() > 0) WaitForEnd(1000, &tag, &end);
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.queued.notify_all();
  for (size_t i = 0; i < s.starters; ++i) s.threads[i].Join();
  if (s.io_started) {
    PostQueuedCompletionStatus(s.port, 0, 0, nullptr);
    s.io.Join();
  }
  if (s.port != nullptr) CloseHandle(s.port);
  if (s.input != INVALID_HANDLE_VALUE) CloseHandle(s.input);
}

// Windows hands no descriptor on.
Status Children::Start(const std::string& program,
                       const std::vector<std::string>& arguments, size_t tag,
                       int, int) {
  State& s = *state_;
  if (s.input == INVALID_HANDLE_VALUE) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    s.input =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, nullptr);
    if (s.input == INVALID_HANDLE_VALUE) return LastError();
  }
  if (s.port == nullptr) {
    s.port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (s.port == nullptr) return LastError();
  }
  if (!s.io_started) {
    s.io_started = s.io.Start(
        [](void* state) { static_cast<State*>(state)->Serve(); }, &s);
    // No start without the thread that reads the pipes; a later one may
    // find it.
    if (!s.io_started) return Status(ErrorNumber::kTooManyOpenFiles);
  }

  std::vector<std::u16string> line = {util::Utf8ToUtf16(program)};
  for (const std::string& argument : arguments) {
    line.push_back(util::Utf8ToUtf16(argument));
  }
  const std::u16string joined = JoinCommandLine(line);
  std::unique_lock lock(s.mutex);
  Child& child = s.running.emplace_back();
  child.application = Wide(program);
  child.command.assign(joined.begin(), joined.end());
  child.tag = tag;
  std::string* texts[2] = {&child.end.output, &child.end.errors};
  for (int i = 0; i < 2; ++i) {
    child.pipes[i].child = &child;
    child.pipes[i].text = texts[i];
  }
  s.to_start.push_back(&child);
  if (s.idle_starters >= s.to_start.size()) {
    s.queued.notify_one();
    return kOk;
  }
  // Where none starts, the starters there are take it in turn.
  if (s.starters < kMaxStarters &&
      s.threads[s.starters].Start(
          [](void* state) { static_cast<State*>(state)->Starter(); }, &s)) {
    ++s.starters;
    return kOk;
  }
  if (s.starters > 0) {
    s.queued.notify_one();
    return kOk;
  }
  // No starter thread at all: this one starts it.
  s.to_start.pop_back();
  lock.unlock();
  s.StartChild(&child);
  return kOk;
}

size_t Children::Running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running.size();
}

bool Children::WaitForEnd(int timeout_ms, size_t* tag, ChildEnd* end) {
  std::unique_lock lock(state_->mutex);
  auto& running = state_->running;
  auto done = [&] {
    return std::find_if(running.begin(), running.end(),
                        [](const Child& c) { return c.open_pipes == 0; });
  };
  if (!state_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                [&] { return done() != running.end(); })) {
    return false;
  }
  const auto it = done();
  Child& child = *it;
  lock.unlock();
  if (child.process != nullptr) {
    WaitForSingleObject(child.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.process, &code);
    CloseHandle(child.process);
    // NTSTATUS codes of an exception or a forced end: no exit status.
    if (code == STATUS_CONTROL_C_EXIT) {
      child.end.how = "ended with 0xC000013A (Ctrl-C)";
    } else if (code >= 0xC0000000u) {
      char how[40];
      std::snprintf(how, sizeof how, "ended with 0x%08lX",
                    static_cast<unsigned long>(code));
      child.end.how = how;
    } else {
      child.end.status = static_cast<int>(code);
    }
  }
  *tag = child.tag;
  *end = std::move(child.end);
  lock.lock();
  running.erase(it);
  return true;
}

void Children::EndAll() {
  std::lock_guard lock(state_->mutex);
  state_->ending = true;
  for (Child& child : state_->running) {
    // The status the system gives a process its console's Ctrl-C ends.
    if (child.process != nullptr) {
      TerminateProcess(child.process, STATUS_CONTROL_C_EXIT);
    }
  }
}

std::optional<std::string> Environment(std::string_view name) {
  const std::wstring wide = Wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // Size 0 means either an empty value or no variable; clearing the error first keeps an old
    // code from deciding which.
    SetLastError(0);
    const DWORD size = GetEnvironmentVariableW(
        wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (size == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
      return std::nullopt;
    }
    // A value that fits returns its length without the terminator, otherwise the size needed with
    // it. For 300 characters the first call returns 301, the buffer grows to 301, and the second
    // returns 300.
    if (size < value.size()) return Narrow(value.data(), size);
    value.resize(size);
  }
}

void SetEnvironment(std::string_view name, std::string_view value) {
  SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

std::string OwnFolder() {
  std::wstring path(32768, L'\0');
  const DWORD size =
      GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A result as long as the buffer means the path was cut.
  if (size == 0 || size >= path.size()) return "";
  path.resize(size);
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return "";
  return Narrow(path.data(), slash);
}

std::string ProgramIn(std::string_view folder, std::string_view name) {
  std::string path(folder.empty() ? "." : folder);
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  const std::string_view exe = ".exe";
  // "Tool.EXE" is left as it is, since 0x20 lowers its letters; "tool" becomes "tool.exe". A bare
  // ".exe" has no name before it and gets the suffix too.
  const bool has_exe =
      name.size() > exe.size() &&
      std::equal(exe.begin(), exe.end(), name.end() - exe.size(),
                 [](char a, char b) { return a == (b | 0x20); });
  if (!has_exe) path += exe;
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "";
  }
  return path;
}

std::string ProgramOnPath(std::string_view name) {
  // The colon is refused as well, because "C:tool" names a drive.
  if (name.find_first_of("\\/:") != std::string_view::npos) return "";
  const std::string path = Environment("PATH").value_or("");
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t semicolon = rest.find(';');
    std::string folder(rest.substr(0, semicolon));
    // Quotes around a PATH entry are not part of the folder's name.
    std::erase(folder, '"');
    // Empty parts are skipped; ProgramIn() would take one for the working folder.
    if (!folder.empty()) {
      const std::string found = ProgramIn(folder, name);
      if (!found.empty()) return found;
    }
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return "";
}

}  // namespace process
