// SPDX-License-Identifier: MIT
// Every system call of the Windows file layer that touches a file or a
// folder, reachable through one table so that a test harness can make a
// chosen call fail. Shared by the *_win32.cc files of this folder and the
// harness; the types are spelled without the system's headers (a HANDLE is
// a void*, a DWORD an unsigned long, a BOOL an int), and
// file_calls_win32.cc checks that they match.
#ifndef BAC2STK_FILES_FILE_CALLS_WIN32_H_
#define BAC2STK_FILES_FILE_CALLS_WIN32_H_

struct _BY_HANDLE_FILE_INFORMATION;
struct _WIN32_FIND_DATAW;

namespace files {

// Each slot is the Windows function of its name (in the harness's log and
// rules too), with the arguments this program never varies left out; each
// returns what the function returns and sets the last error likewise.
struct FileCalls {
  // No security attributes, no template file.
  void* (*create_file)(const wchar_t* name, unsigned long access,
                       unsigned long sharing, unsigned long disposition,
                       unsigned long flags);
  int (*read_file)(void* file, void* buffer, unsigned long size,
                   unsigned long* done);
  int (*write_file)(void* file, const void* buffer, unsigned long size,
                    unsigned long* done);
  int (*flush_file_buffers)(void* file);
  int (*close_handle)(void* handle);
  unsigned long (*get_file_type)(void* file);
  int (*get_file_information_by_handle)(void* file,
                                        _BY_HANDLE_FILE_INFORMATION* info);
  unsigned long (*get_final_path_name_by_handle)(void* file, wchar_t* path,
                                                 unsigned long size,
                                                 unsigned long flags);
  // `info_class` is a FILE_INFO_BY_HANDLE_CLASS.
  int (*set_file_information_by_handle)(void* file, int info_class, void* info,
                                        unsigned long size);
  unsigned long (*get_file_attributes)(const wchar_t* name);
  // FindFirstFileExW with the basic information and a name match.
  void* (*find_first_file)(const wchar_t* pattern, _WIN32_FIND_DATAW* entry);
  int (*find_next_file)(void* search, _WIN32_FIND_DATAW* entry);
  int (*find_close)(void* search);
  int (*delete_file)(const wchar_t* name);
  // GetVolumeInformationByHandleW for the file system's flags alone.
  int (*get_volume_information_by_handle)(void* file, unsigned long* flags);
  // DeviceIoControl with no overlapped operation.
  int (*device_io_control)(void* file, unsigned long code, void* in,
                           unsigned long in_size, void* out,
                           unsigned long out_size, unsigned long* done);
};

// Returns the table in use, which starts with the real system calls.
FileCalls& ActiveFileCalls();

// Returns a handle of its own for the file that the C run time descriptor
// `fd` holds, and closes `fd`: a file attached to a descriptor then closes
// all it has. Returns an invalid handle where the descriptor holds nothing.
void* TakeHandle(int fd);

}  // namespace files

#endif  // BAC2STK_FILES_FILE_CALLS_WIN32_H_
