// SPDX-License-Identifier: MIT
// A text file read one line at a time: the bytes of each line are handed
// out in pieces, straight from the read buffer, or the buffer itself is lent
// to a caller that takes many whole lines from it at once.
#ifndef BAC2STK_FILES_TEXT_READER_H_
#define BAC2STK_FILES_TEXT_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/input_file.h"
#include "format/line_ends.h"
#include "process/status.h"
#include "util/page_buffer.h"

namespace files {

inline constexpr size_t kReadBufferSize = 128 * 1024;
// Every piece's text is followed by at least this many characters that may
// be read, so that a reader of the text can take whole words at a time.
// Their values mean nothing.
inline constexpr size_t kPieceSlack = 64;

// A piece of the current line. A line may come in several pieces; the last
// one has `line_complete` set, and also `end_of_data` when the data ended
// there (the end of the file or a Ctrl-Z) rather than at a line end.
struct LinePiece {
  std::string_view text;
  bool line_complete = false;
  bool end_of_data = false;
};

class TextReader {
 public:
  explicit TextReader(size_t buffer_size = kReadBufferSize);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Names the file; touches nothing on disk.
  void Bind(std::string_view name) { name_ = name; }
  const std::string& name() const { return name_; }
  process::Status Open() { return file_.Open(name_); }
  // Reads from a descriptor that is already open; Close() closes it.
  void Attach(int fd) { file_.Attach(fd); }

  // Reads the next piece of the current line. Lines end and the data stops
  // as format/line_format.h says. Past the end every piece is empty and
  // complete. The text stays valid until the next call.
  process::Status ReadLinePiece(LinePiece* piece);
  // Returns what the buffer holds that is not read yet, from the start of a
  // line, followed by kPieceSlack characters that may be read; empty where a
  // read is due. A caller may take whole lines from it and Consume() them.
  std::string_view Buffered();
  // REQUIRES: `to` lies in what Buffered() gave, at the start of a line.
  void Consume(const char* to) { pos_ = static_cast<size_t>(to - buffer_); }
  // Tells the reader that the caller met the Ctrl-Z that ends the data.
  void EndData() {
    at_end_ = true;
    pos_ = end_;
  }
  process::Status Close() { return file_.Close(); }

  // The file opened, and its permission bits.
  const FileIdentity& Identity() const { return file_.identity(); }
  unsigned PermissionBits() const { return file_.permission_bits(); }
  uint64_t Size() const { return file_.size(); }

  // Reads the file's next bytes straight into the caller's buffer, for a
  // caller that does its own line work; `*got` is 0 at the end of the file.
  // REQUIRES: nothing was read through the reader's own buffer.
  process::Status ReadInto(char* buffer, size_t size, size_t* got) {
    return file_.Read(buffer, size, got);
  }

 private:
  std::string name_;
  InputFile file_;
  size_t buffer_size_;
  util::PageBuffer storage_;
  char* buffer_;  // storage_.data()
  size_t pos_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  format::CrCarry cr_;  // the buffer ended with a CR

  size_t Offset(const char* p) const {
    return static_cast<size_t>(p - buffer_);
  }
};

}  // namespace files

#endif  // BAC2STK_FILES_TEXT_READER_H_
