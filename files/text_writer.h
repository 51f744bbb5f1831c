// SPDX-License-Identifier: MIT
// A text file of CR LF lines, held in a buffer and written out in whole
// buffers to the output file that replaces the named one when it closes
// cleanly.
#ifndef BAC2STK_FILES_TEXT_WRITER_H_
#define BAC2STK_FILES_TEXT_WRITER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "files/output_file.h"
#include "process/status.h"
#include "util/page_buffer.h"

namespace files {

inline constexpr size_t kWriteBufferSize = 128 * 1024;
// How far past End() the characters of a line put straight into the buffer
// may reach (see Tail()).
inline constexpr size_t kWriteSlack = 128;

class TextWriter {
 public:
  explicit TextWriter(size_t buffer_size = kWriteBufferSize);
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void Bind(std::string_view name) { name_ = name; }
  const std::string& name() const { return name_; }
  // Finds the file the name reaches and starts the new file beside it.
  process::Status Create() {
    used_ = 0;
    return file_.Create(name_);
  }
  // Writes to a descriptor that is already open; Close() closes it.
  void Attach(int fd) { file_.Attach(fd); }

  // Adds the text and the .STK line end; a full buffer is written out.
  process::Status AddLine(std::string_view text);

  // Whole lines from the caller's buffer: Write() writes out what is held,
  // then them; Append() adds them to what is held, writing out each buffer
  // it fills, as AddLine() does.
  process::Status Write(const char* data, size_t size);
  process::Status Append(const char* data, size_t size);

  // Lines may also be put straight into the buffer: from Tail() on, any
  // number of them as long as each starts at or before End() and none
  // reaches more than kWriteSlack past it; then Commit() the new tail, which
  // writes out a full buffer.
  char* Tail() { return buffer_ + used_; }
  char* End() { return buffer_ + buffer_size_; }
  process::Status Commit(char* tail) {
    used_ = static_cast<size_t>(tail - buffer_);
    return used_ < buffer_size_ ? process::kOk : WriteFullBuffer();
  }
  // Writes out what is held, then closes the output file (see
  // OutputFile::Close()).
  process::Status Close();

  // See OutputFile::Identity() and LimitModeTo().
  FileIdentity Identity() const { return file_.Identity(); }
  void LimitModeTo(unsigned source_bits) { file_.LimitModeTo(source_bits); }
  // See OutputFile::GiveRoom().
  void GiveRoom(uint64_t size) { file_.GiveRoom(size); }

 private:
  // Writes out the first buffer_size_ characters and keeps the rest.
  process::Status WriteFullBuffer();

  std::string name_;
  OutputFile file_;
  size_t buffer_size_;
  util::PageBuffer storage_;
  char* buffer_;  // storage_.data()
  size_t used_ = 0;
};

}  // namespace files

#endif  // BAC2STK_FILES_TEXT_WRITER_H_
