// SPDX-License-Identifier: MIT
#include "files/file_calls_win32.h"

#include <io.h>
#include <windows.h>

#include <type_traits>

namespace files {
namespace {

// Supplies the table of Windows calls and turns a C run time descriptor into a separate handle.
// The small wrappers fix the arguments that do not vary; functions whose signatures already fit a
// slot go in directly. The table is one mutable object for the whole process, so a slot replaced
// through the returned reference changes what later callers reach. The pointers convert to the
// slots' plain types only while this assertion holds.
static_assert(std::is_same_v<HANDLE, void*> &&
              std::is_same_v<DWORD, unsigned long> &&
              std::is_same_v<BOOL, int> && std::is_same_v<WCHAR, wchar_t>);

HANDLE SystemCreateFile(const wchar_t* name, DWORD access, DWORD sharing,
                        DWORD disposition, DWORD flags) {
  // Null security attributes also mean that child processes do not inherit the handle.
  return CreateFileW(name, access, sharing, nullptr, disposition, flags,
                     nullptr);
}
BOOL SystemReadFile(HANDLE file, void* buffer, DWORD size, DWORD* done) {
  // With no overlapped structure the read starts at the handle's own position and moves it; at a
  // file's end it succeeds with `*done` at 0.
  return ReadFile(file, buffer, size, done, nullptr);
}
BOOL SystemWriteFile(HANDLE file, const void* buffer, DWORD size, DWORD* done) {
  return WriteFile(file, buffer, size, done, nullptr);
}
BOOL SystemSetFileInformation(HANDLE file, int info_class, void* info,
                              DWORD size) {
  return SetFileInformationByHandle(
      file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(info_class), info, size);
}
HANDLE SystemFindFirstFile(const wchar_t* pattern, WIN32_FIND_DATAW* entry) {
  // The basic information leaves out the short 8.3 name.
  return FindFirstFileExW(pattern, FindExInfoBasic, entry,
                          FindExSearchNameMatch, nullptr, 0);
}
BOOL SystemVolumeFlags(HANDLE file, DWORD* flags) {
  return GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr,
                                       flags, nullptr, 0);
}
BOOL SystemDeviceIoControl(HANDLE file, DWORD code, void* in, DWORD in_size,
                           void* out, DWORD out_size, DWORD* done) {
  return DeviceIoControl(file, code, in, in_size, out, out_size, done, nullptr);
}

}  // namespace

FileCalls& ActiveFileCalls() {
  // Filled by position, so the order must follow the struct: the flush, close and find-close slots
  // share one signature, and swapping them would still compile.
  static FileCalls calls = {SystemCreateFile,
                            SystemReadFile,
                            SystemWriteFile,
                            FlushFileBuffers,
                            CloseHandle,
                            GetFileType,
                            GetFileInformationByHandle,
                            GetFinalPathNameByHandleW,
                            SystemSetFileInformation,
                            GetFileAttributesW,
                            SystemFindFirstFile,
                            FindNextFileW,
                            FindClose,
                            DeleteFileW,
                            SystemVolumeFlags,
                            SystemDeviceIoControl};
  return calls;
}

void* TakeHandle(int fd) {
  const auto own = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (own == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    // Gives both failures the same result, whatever the failed duplication left in `copy`.
    copy = INVALID_HANDLE_VALUE;
  }
  // Closes the descriptor's own handle too, so the duplicate has to exist first. This runs on
  // failure as well: the caller has given up `fd` either way.
  _close(fd);
  return copy;
}

}  // namespace files
