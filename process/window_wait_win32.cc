// SPDX-License-Identifier: MIT
#include "process/window_wait.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <string>

namespace process {
namespace {

HANDLE OpenConsoleFile(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}

// Whether a Windows program started this one. Wine starts a program that a
// Unix shell runs with none.
bool HasWindowsParent() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  const DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  bool parent = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID != 0;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

// A service, or a scheduled task run whether its user is logged on or not,
// has a window station no one sees. Where it cannot be told, the other
// signs decide. USER32 is loaded only here, only where the other signs say
// a window closes: every other run starts without it. (It is a known DLL,
// always the system's own.)
bool OnVisibleWindowStation() {
  const HMODULE user = LoadLibraryW(L"user32.dll");
  if (user == nullptr) return true;
  using GetStation = HWINSTA(WINAPI*)();
  using GetInformation = BOOL(WINAPI*)(HANDLE, int, PVOID, DWORD, LPDWORD);
  const auto get_station = reinterpret_cast<GetStation>(
      reinterpret_cast<void*>(GetProcAddress(user, "GetProcessWindowStation")));
  const auto get_information =
      reinterpret_cast<GetInformation>(reinterpret_cast<void*>(
          GetProcAddress(user, "GetUserObjectInformationW")));
  USEROBJECTFLAGS flags = {};
  DWORD size = 0;
  const HWINSTA station = get_station != nullptr ? get_station() : nullptr;
  const bool told =
      station != nullptr && get_information != nullptr &&
      get_information(station, UOI_FLAGS, &flags, sizeof flags, &size);
  FreeLibrary(user);
  return !told || (flags.dwFlags & WSF_VISIBLE) != 0;
}

// Explorer gives a program it starts the handles of its new console; a
// script, a scheduler or a service wrapper that redirects any of them (NUL,
// a file, a pipe) has the output read elsewhere, or by no one.
bool StandardHandlesOnTheConsole() {
  for (const DWORD which :
       {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(which), &mode)) return false;
  }
  return true;
}

bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace

// A console shared with cmd, PowerShell or a script stays after the
// program, and so does the Unix terminal of a program run under Wine.
bool WindowClosesWithProgram() {
  static const bool closes = [] {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1 &&
           StandardHandlesOnTheConsole() && HasWindowsParent() &&
           OnVisibleWindowStation();
  }();
  return closes;
}

void WaitWhereTheWindowCloses() {
  if (!WindowClosesWithProgram()) return;
  const HANDLE input = OpenConsoleFile(L"CONIN$");
  const HANDLE output = OpenConsoleFile(L"CONOUT$");
  DWORD mode = 0;
  if (input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
      GetConsoleMode(input, &mode)) {
    std::wstring prompt = L"Press any key";
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(output, &info) &&
        info.dwCursorPosition.X != 0) {
      prompt.insert(0, L"\r\n");
    }
    DWORD written = 0;
    WriteConsoleW(output, prompt.data(), static_cast<DWORD>(prompt.size()),
                  &written, nullptr);
    // A key typed before the prompt is not the answer to it.
    FlushConsoleInputBuffer(input);
    // Ctrl-C is a key here too.
    SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT |
                                                     ENABLE_LINE_INPUT |
                                                     ENABLE_ECHO_INPUT));
    INPUT_RECORD record;
    DWORD got = 0;
    while (ReadConsoleInputW(input, &record, 1, &got)) {
      if (got == 1 && record.EventType == KEY_EVENT &&
          record.Event.KeyEvent.bKeyDown &&
          !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
        break;
      }
    }
    SetConsoleMode(input, mode);
  }
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
}

}  // namespace process
