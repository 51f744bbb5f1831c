// SPDX-License-Identifier: MIT
// bac2stk.exe with failing system calls, the Windows twin of
// fault_harness_posix.cc. BAC2STK_FAULT holds rules separated by commas:
// "N CODE" makes the N-th call of the file layer (counted together) fail
// with the Windows error code CODE, and "NAME K CODE" the K-th call of that
// name ("WriteFile 2 112"). The names are the Windows functions'. The
// harness says on standard error which call it failed, as
// "fault: WriteFile 2". BAC2STK_CALL_LOG=PATH appends the name of every
// call, in order, to the file PATH.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/main_program.h"
#include "files/file_calls_win32.h"
#include "tests/support/fault_rules.h"

namespace {

files::FileCalls g_real;
FILE* g_log = nullptr;

// Counts the call under its name; true, with the last error set, when this
// is the one to fail.
bool Fail(const char* name) {
  int n = 0;
  unsigned long code = 0;
  const bool hit = fault_rules::Count(name, &n, &code);
  if (g_log != nullptr) {
    std::fprintf(g_log, "%s %d\n", name, n);
    std::fflush(g_log);
  }
  if (!hit) return false;
  std::fprintf(stderr, "fault: %s %d\n", name, n);
  std::fflush(stderr);
  SetLastError(code);
  return true;
}

#define FAILING(name, failed, slot, Signature, ...) \
  [] Signature {                                    \
    if (Fail(name)) return failed;                  \
    return g_real.slot(__VA_ARGS__);                \
  }

}  // namespace

int main(int argc, char** argv) {
  if (const char* fault = std::getenv("BAC2STK_FAULT")) {
    fault_rules::Parse(fault);
  }
  if (const char* log = std::getenv("BAC2STK_CALL_LOG")) {
    g_log = std::fopen(log, "ab");
  }
  files::FileCalls& calls = files::ActiveFileCalls();
  g_real = calls;
  calls.create_file = FAILING(
      "CreateFileW", INVALID_HANDLE_VALUE, create_file,
      (const wchar_t* n, DWORD a, DWORD s, DWORD d, DWORD f), n, a, s, d, f);
  calls.read_file = FAILING("ReadFile", FALSE, read_file,
                            (void* f, void* b, DWORD n, DWORD* d), f, b, n, d);
  calls.write_file =
      FAILING("WriteFile", FALSE, write_file,
              (void* f, const void* b, DWORD n, DWORD* d), f, b, n, d);
  calls.flush_file_buffers =
      FAILING("FlushFileBuffers", FALSE, flush_file_buffers, (void* f), f);
  // A failed close still closes, as after a real failure the handle is
  // gone.
  calls.close_handle = [](void* handle) -> BOOL {
    if (Fail("CloseHandle")) {
      const DWORD error = GetLastError();
      g_real.close_handle(handle);
      SetLastError(error);
      return FALSE;
    }
    return g_real.close_handle(handle);
  };
  calls.get_file_type = [](void* file) -> DWORD {
    if (Fail("GetFileType")) return FILE_TYPE_UNKNOWN;
    return g_real.get_file_type(file);
  };
  calls.get_file_information_by_handle = FAILING(
      "GetFileInformationByHandle", FALSE, get_file_information_by_handle,
      (void* f, BY_HANDLE_FILE_INFORMATION* i), f, i);
  calls.get_final_path_name_by_handle = FAILING(
      "GetFinalPathNameByHandleW", DWORD{0}, get_final_path_name_by_handle,
      (void* f, wchar_t* p, DWORD n, DWORD l), f, p, n, l);
  calls.set_file_information_by_handle = FAILING(
      "SetFileInformationByHandle", FALSE, set_file_information_by_handle,
      (void* f, int c, void* i, DWORD n), f, c, i, n);
  calls.get_file_attributes =
      FAILING("GetFileAttributesW", INVALID_FILE_ATTRIBUTES,
              get_file_attributes, (const wchar_t* n), n);
  calls.find_first_file =
      FAILING("FindFirstFileExW", INVALID_HANDLE_VALUE, find_first_file,
              (const wchar_t* p, WIN32_FIND_DATAW* e), p, e);
  calls.find_next_file = FAILING("FindNextFileW", FALSE, find_next_file,
                                 (void* s, WIN32_FIND_DATAW* e), s, e);
  // A failed FindClose has ended the search all the same.
  calls.find_close = [](void* search) -> BOOL {
    if (Fail("FindClose")) {
      const DWORD error = GetLastError();
      g_real.find_close(search);
      SetLastError(error);
      return FALSE;
    }
    return g_real.find_close(search);
  };
  calls.delete_file =
      FAILING("DeleteFileW", FALSE, delete_file, (const wchar_t* n), n);
  calls.get_volume_information_by_handle =
      FAILING("GetVolumeInformationByHandleW", FALSE,
              get_volume_information_by_handle, (void* f, DWORD* l), f, l);
  calls.device_io_control = FAILING(
      "DeviceIoControl", FALSE, device_io_control,
      (void* f, DWORD c, void* i, DWORD in, void* o, DWORD on, DWORD* d), f, c,
      i, in, o, on, d);
  app::RunProgram(argc, argv);
}
