// SPDX-License-Identifier: MIT
#include "process/child_process.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

#include "process/crt_arguments.h"
#include "process/error_table.h"
#include "util/utf16.h"

namespace process {
namespace {

// An anonymous pipe has no overlapped reads, so each is read to its end on
// a thread of its own, and the main thread hears when both have ended.
struct Child {
  HANDLE process = nullptr;
  size_t tag = 0;
  ChildEnd end;
  std::thread readers[2];
  int open_pipes = 2;
};

void ReadToEnd(HANDLE pipe, std::string* text) {
  char buffer[16384];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    const size_t room =
        kChildOutputLimit - std::min(kChildOutputLimit, text->size());
    text->append(buffer, std::min<size_t>(room, got));
  }
  CloseHandle(pipe);
}

std::wstring Wide(std::string_view text) {
  const std::u16string wide = util::Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const wchar_t* text, size_t size) {
  return util::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text), size));
}

Status LastError() {
  return StatusFor(static_cast<int>(GetLastError()), IoSide::kRead);
}

}  // namespace

struct Children::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::list<Child> running;
};

Children::Children() : state_(std::make_unique<State>()) {}

Children::~Children() {
  EndAll();
  size_t tag;
  ChildEnd end;
  while (Running() > 0) WaitForEnd(1000, &tag, &end);
}

// Windows hands no descriptor on.
Status Children::Start(const std::string& program,
                       const std::vector<std::string>& arguments, size_t tag,
                       int, int) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE reads[2] = {};
  HANDLE writes[2] = {};
  for (int i = 0; i < 2; ++i) {
    if (!CreatePipe(&reads[i], &writes[i], &inherited, 65536)) {
      const Status status = LastError();
      for (int j = 0; j < i; ++j) {
        CloseHandle(reads[j]);
        CloseHandle(writes[j]);
      }
      return status;
    }
    SetHandleInformation(reads[i], HANDLE_FLAG_INHERIT, 0);
  }
  const HANDLE input =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);

  std::vector<std::u16string> line = {util::Utf8ToUtf16(program)};
  for (const std::string& argument : arguments) {
    line.push_back(util::Utf8ToUtf16(argument));
  }
  const std::u16string joined = JoinCommandLine(line);
  std::wstring command(joined.begin(), joined.end());
  const std::wstring application = Wide(program);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = writes[0];
  startup.hStdError = writes[1];
  PROCESS_INFORMATION info = {};
  // The pipes' write ends are the only inheritable handles while this runs:
  // those of the children before were closed as each started.
  const bool started =
      CreateProcessW(application.c_str(), command.data(), nullptr, nullptr,
                     TRUE, 0, nullptr, nullptr, &startup, &info);
  const Status status = started ? kOk : LastError();
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  CloseHandle(writes[0]);
  CloseHandle(writes[1]);
  if (!started) {
    CloseHandle(reads[0]);
    CloseHandle(reads[1]);
    return status;
  }
  CloseHandle(info.hThread);

  std::lock_guard lock(state_->mutex);
  Child& child = state_->running.emplace_back();
  child.process = info.hProcess;
  child.tag = tag;
  std::string* texts[2] = {&child.end.output, &child.end.errors};
  for (int i = 0; i < 2; ++i) {
    child.readers[i] =
        std::thread([this, &child, pipe = reads[i], text = texts[i]] {
          ReadToEnd(pipe, text);
          std::lock_guard reader_lock(state_->mutex);
          --child.open_pipes;
          state_->changed.notify_all();
        });
  }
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
  for (std::thread& reader : child.readers) reader.join();
  WaitForSingleObject(child.process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.process, &code);
  CloseHandle(child.process);
  // NTSTATUS codes of an exception or a forced end: no exit status.
  if (code >= 0xC0000000u) {
    char how[40];
    std::snprintf(how, sizeof how, "ended with 0x%08lX",
                  static_cast<unsigned long>(code));
    child.end.how = how;
  } else {
    child.end.status = static_cast<int>(code);
  }
  *tag = child.tag;
  *end = std::move(child.end);
  lock.lock();
  running.erase(it);
  return true;
}

void Children::EndAll() {
  std::lock_guard lock(state_->mutex);
  for (Child& child : state_->running) {
    // The status the system gives a process its console's Ctrl-C ends.
    TerminateProcess(child.process, STATUS_CONTROL_C_EXIT);
  }
}

std::optional<std::string> Environment(std::string_view name) {
  const std::wstring wide = Wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(0);
    const DWORD size = GetEnvironmentVariableW(
        wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (size == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
      return std::nullopt;
    }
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
  if (name.find_first_of("\\/:") != std::string_view::npos) return "";
  const std::string path = Environment("PATH").value_or("");
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t semicolon = rest.find(';');
    std::string folder(rest.substr(0, semicolon));
    std::erase(folder, '"');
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
