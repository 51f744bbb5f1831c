// SPDX-License-Identifier: MIT
// What the Windows tests need another program for, one mode per use:
//   hold FILE SHARING MS     opens FILE for reading with the sharing mode
//                            SHARING (1 read, 2 write, 4 delete), writes
//                            "held" to standard output, keeps it MS
//                            milliseconds, closes it
//   terminate FOLDER CMD...  starts CMD, ends it with TerminateProcess as
//                            soon as a new file of bac2stk's stands in
//                            FOLDER, and waits for it; 3 when none came
//   new-console [--handles HANDLES] CMD...
//                            starts CMD alone on a console of its own (a
//                            pseudo console, as a terminal window makes
//                            one), as Explorer starts a program; writes
//                            what the console showed, then "waits for a
//                            key" and presses one when CMD shows "Press any
//                            key" and keeps running, and "status N"
//   ctrl-c FOLDER N CMD...   starts CMD on this program's own console, sends
//                            the console Ctrl-C once FOLDER holds N .STK
//                            files, and ends with CMD's status
//   shared CMD...            starts CMD on this program's own console, as
//                            cmd.exe does, and ends with its status
//   alone HANDLES CMD...     (new-console's) starts CMD with standard
//                            input, output and error as HANDLES says, a
//                            letter each: c the console's own, as Explorer
//                            gives them (new-console's default, "ccc"), n
//                            NUL, f a file, p a pipe; and a fourth letter u
//                            for a window station no one sees; leaves the
//                            console to it, and ends with its status
// Pseudo consoles are Windows 10's (1809); a test program may need them.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#undef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// One argument as the C run time splits it back.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() &&
      argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::wstring CommandLine(wchar_t** argv, int from, int argc) {
  std::wstring line;
  for (int i = from; i < argc; ++i) {
    if (!line.empty()) line += L' ';
    line += Quoted(argv[i]);
  }
  return line;
}

int Fail(const char* what) {
  std::fprintf(stderr, "windows_helper: %s failed: %lu\n", what,
               GetLastError());
  return 2;
}

DWORD WaitAndStatus(HANDLE process, DWORD milliseconds = INFINITE) {
  if (WaitForSingleObject(process, milliseconds) != WAIT_OBJECT_0) return 259;
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  return status;
}

int Hold(const wchar_t* name, DWORD sharing, DWORD milliseconds) {
  const HANDLE file = CreateFileW(name, GENERIC_READ, sharing, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail("CreateFileW");
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(milliseconds);
  CloseHandle(file);
  return 0;
}

bool NewFileStands(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  const HANDLE search =
      FindFirstFileW((folder + L"\\.bac2stk-*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// Starts `command` on this program's console, with its handles.
bool Start(std::wstring command, PROCESS_INFORMATION* process) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  return CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, process) != 0;
}

int Terminate(const std::wstring& folder, const std::wstring& command) {
  PROCESS_INFORMATION process;
  if (!Start(command, &process)) return Fail("CreateProcessW");
  bool made = false;
  for (int i = 0; i < 2000 && !made; ++i) {
    made = NewFileStands(folder);
    if (!made) Sleep(10);
  }
  TerminateProcess(process.hProcess, 1);
  WaitAndStatus(process.hProcess);
  return made ? 0 : 3;
}

// What the console sent, its control sequences left out.
std::string Visible(const std::string& sent) {
  std::string text;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1b') {
      size_t end = i + 1;
      if (end < sent.size() && sent[end] == '[') {
        ++end;
        while (end < sent.size() && !(sent[end] >= 0x40 && sent[end] <= 0x7e)) {
          ++end;
        }
      } else if (end < sent.size() && sent[end] == ']') {
        while (end < sent.size() && sent[end] != '\a') ++end;
      }
      // A cursor move to another row starts a line.
      if (end < sent.size() && sent[end] == 'H') text += '\n';
      i = end;
      continue;
    }
    if (sent[i] != '\r') text += sent[i];
  }
  return text;
}

void TakeSent(HANDLE from, std::string* sent) {
  DWORD ready = 0;
  while (PeekNamedPipe(from, nullptr, 0, nullptr, &ready, nullptr) &&
         ready > 0) {
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(from, buffer, sizeof buffer, &got, nullptr)) return;
    sent->append(buffer, got);
  }
}

int NewConsole(const std::wstring& handles, std::wstring command) {
  HANDLE input_read, input_write, output_read, output_write;
  if (!CreatePipe(&input_read, &input_write, nullptr, 0) ||
      !CreatePipe(&output_read, &output_write, nullptr, 0)) {
    return Fail("CreatePipe");
  }
  HPCON console;
  if (CreatePseudoConsole({80, 25}, input_read, output_write, 0, &console) !=
      S_OK) {
    return Fail("CreatePseudoConsole");
  }
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string attributes(size, '\0');
  auto* list =
      reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  InitializeProcThreadAttributeList(list, 1, 0, &size);
  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                            console, sizeof console, nullptr, nullptr);
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION process;
  // Through "alone", so that CMD has the console's handles.
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  command = Quoted(self) + L" alone " + handles + L" " + command;
  // Wine's console host, on a loaded machine, now and then refuses a start
  // with ERROR_INTERNAL_ERROR; a moment later it takes it.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                             EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                             &startup.StartupInfo, &process) != 0;
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!started) return Fail("CreateProcessW");
  std::string sent;
  bool waited = false;
  DWORD status = 259;
  for (int i = 0; i < 3000; ++i) {
    TakeSent(output_read, &sent);
    if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
    if (!waited && Visible(sent).find("Press any key") != std::string::npos) {
      waited = true;
      TakeSent(output_read, &sent);
      DWORD written = 0;
      WriteFile(input_write, "x", 1, &written, nullptr);
    }
  }
  status = WaitAndStatus(process.hProcess, 0);
  TakeSent(output_read, &sent);
  std::printf("%s\n%s\nstatus %lu\n", Visible(sent).c_str(),
              waited ? "waits for a key" : "", status);
  ClosePseudoConsole(console);
  return 0;
}

int Alone(const std::wstring& handles, std::wstring command) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  auto open = [&](const wchar_t* name, DWORD disposition) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                       disposition, 0, nullptr);
  };
  HANDLE given[3];
  for (int i = 0; i < 3; ++i) {
    const bool input = i == 0;
    switch (handles[i]) {
      case L'c':
        given[i] = open(input ? L"CONIN$" : L"CONOUT$", OPEN_EXISTING);
        break;
      case L'n':
        given[i] = open(L"NUL", OPEN_EXISTING);
        break;
      case L'f': {
        std::wstring name = L"alone-" + std::to_wstring(i) + L".txt";
        given[i] = open(name.c_str(), CREATE_ALWAYS);
        break;
      }
      default: {
        // The other end stays here, unread: what CMD writes is short.
        HANDLE read, write;
        if (!CreatePipe(&read, &write, &inherited, 0)) {
          return Fail("CreatePipe");
        }
        given[i] = input ? read : write;
        SetHandleInformation(input ? write : read, HANDLE_FLAG_INHERIT, 0);
        break;
      }
    }
    if (given[i] == INVALID_HANDLE_VALUE) return Fail("CreateFileW");
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = given[0];
  startup.hStdOutput = given[1];
  startup.hStdError = given[2];
  // A window station of its own, which no one sees: a service's, or a
  // scheduled task's that runs whether its user is logged on or not.
  std::wstring desktop = L"bac2stk-unseen\\Default";
  if (handles.size() > 3 && handles[3] == L'u') {
    const HWINSTA shown = GetProcessWindowStation();
    const HWINSTA unseen =
        CreateWindowStationW(L"bac2stk-unseen", 0, WINSTA_ALL_ACCESS, nullptr);
    if (unseen == nullptr || !SetProcessWindowStation(unseen) ||
        CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr) ==
            nullptr ||
        !SetProcessWindowStation(shown)) {
      return Fail("CreateWindowStationW");
    }
    startup.lpDesktop = desktop.data();
  }
  PROCESS_INFORMATION process;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return Fail("CreateProcessW");
  }
  FreeConsole();
  return static_cast<int>(WaitAndStatus(process.hProcess));
}

size_t StkFiles(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((folder + L"\\*.STK").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return 0;
  size_t count = 0;
  do {
    ++count;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return count;
}

int CtrlC(const std::wstring& folder, size_t files,
          const std::wstring& command) {
  PROCESS_INFORMATION process;
  if (!Start(command, &process)) return Fail("CreateProcessW");
  // Only now: CMD would inherit Ctrl-C ignored.
  SetConsoleCtrlHandler(nullptr, TRUE);
  for (int i = 0; i < 3000 && StkFiles(folder) < files; ++i) {
    if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
  }
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    return Fail("GenerateConsoleCtrlEvent");
  }
  return static_cast<int>(WaitAndStatus(process.hProcess, 60000));
}

int Shared(const std::wstring& command) {
  PROCESS_INFORMATION process;
  if (!Start(command, &process)) return Fail("CreateProcessW");
  return static_cast<int>(WaitAndStatus(process.hProcess, 30000));
}

}  // namespace

int main() {
  // Lines end in LF alone, for the shell that reads them.
  _setmode(_fileno(stdout), _O_BINARY);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"hold" && argc == 5) {
    return Hold(argv[2], std::wcstoul(argv[3], nullptr, 10),
                std::wcstoul(argv[4], nullptr, 10));
  }
  if (mode == L"terminate" && argc > 3) {
    return Terminate(argv[2], CommandLine(argv, 3, argc));
  }
  if (mode == L"new-console" && argc > 4 &&
      std::wstring(argv[2]) == L"--handles") {
    return NewConsole(argv[3], CommandLine(argv, 4, argc));
  }
  if (mode == L"new-console" && argc > 2) {
    return NewConsole(L"ccc", CommandLine(argv, 2, argc));
  }
  if (mode == L"ctrl-c" && argc > 4) {
    return CtrlC(argv[2], std::wcstoul(argv[3], nullptr, 10),
                 CommandLine(argv, 4, argc));
  }
  if (mode == L"shared" && argc > 2) return Shared(CommandLine(argv, 2, argc));
  if (mode == L"alone" && argc > 3 && std::wcslen(argv[2]) >= 3) {
    return Alone(argv[2], CommandLine(argv, 3, argc));
  }
  std::fprintf(stderr, "usage: see tests/support/windows_helper_win32.cc\n");
  return 2;
}
