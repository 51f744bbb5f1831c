// SPDX-License-Identifier: MIT
// The file a run reads: found by its name, opened for reading, read in
// blocks, closed.
#ifndef BAC2STK_FILES_INPUT_FILE_H_
#define BAC2STK_FILES_INPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/file_identity.h"
#include "process/status.h"

namespace files {

class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens the file the name reaches under the replace rules, which hold for
  // the file read as well: a missing file gives 2, a missing folder on the way
  // 3, a folder 5.
  process::Status Open(std::string_view name);
  // Reads from a descriptor that is already open (on Windows, the C run
  // time's); Close() closes it.
  void Attach(int fd);

  // Reads up to `size` bytes into `buffer`; `*got` is 0 at the end of the
  // file.
  process::Status Read(char* buffer, size_t size, size_t* got);
  process::Status Close();

  const FileIdentity& identity() const { return identity_; }
  unsigned permission_bits() const { return permission_bits_; }
  // The size of a regular file when it was opened; 0 for anything else, or
  // where the system does not say.
  uint64_t size() const { return size_; }

 private:
  intptr_t handle_ = -1;  // a descriptor, or the system's handle
  FileIdentity identity_;
  unsigned permission_bits_ = 0666;
  uint64_t size_ = 0;
};

}  // namespace files

#endif  // BAC2STK_FILES_INPUT_FILE_H_
