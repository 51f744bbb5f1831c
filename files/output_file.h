// SPDX-License-Identifier: MIT
// The file a run writes. It takes the place of the file its name reaches
// only when it closes cleanly, complete and on disk; which file that is, and
// whether it may be replaced, the replace rules decide.
#ifndef BAC2STK_FILES_OUTPUT_FILE_H_
#define BAC2STK_FILES_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "files/file_identity.h"
#include "process/status.h"

namespace files {

class OutputFile {
 public:
  OutputFile();
  // A new file that was never put in place is removed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Finds the file the name reaches and starts the new file beside it. The
  // named file itself changes only when Close() succeeds.
  process::Status Create(std::string_view name);
  // Writes to a descriptor that is already open; Close() closes it.
  void Attach(int fd);

  // Writes all of `size` bytes, or fails: a write that stores nothing is a
  // full disk.
  // REQUIRES: Create() succeeded, or Attach(); Close() not yet called.
  process::Status Write(const char* data, size_t size);
  // Makes what was written durable; a new file then takes the place of the
  // named one, and the folder is synced.
  process::Status Close();

  // Hints that about `size` bytes will be written: a new file is given its
  // blocks at once where the file system can, rather than growing write by
  // write, and cut to what was written before it is synced. A hint that
  // cannot be followed (no room, no such call) changes nothing.
  // REQUIRES: Create() succeeded; nothing written yet.
  void GiveRoom(uint64_t size);

  // Returns the file that is replaced or written in place; not known for a
  // new one.
  FileIdentity Identity() const;
  // Keeps a new file, one that replaces none, from being more open than these
  // bits of the file read (P10 of the replace rules; Windows has no such
  // bits).
  void LimitModeTo(unsigned source_bits);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace files

#endif  // BAC2STK_FILES_OUTPUT_FILE_H_
