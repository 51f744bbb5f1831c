// SPDX-License-Identifier: MIT
// A text file read one line at a time: the bytes of each line are handed
// out in pieces, straight from the read buffer, or, where whole short lines
// lie in the buffer, many lines in one call.
#ifndef BAC2STK_FILES_TEXT_READER_H_
#define BAC2STK_FILES_TEXT_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "files/input_file.h"
#include "process/status.h"
#include "util/page_buffer.h"

namespace files {

inline constexpr size_t kReadBufferSize = 128 * 1024;
// Every piece's text is followed by at least this many characters that may
// be read, so that a reader of the text can take whole words at a time.
// Their values mean nothing.
inline constexpr size_t kPieceSlack = 64;
// Lines that TakeWholeLines() hands out are shorter than this; like pieces,
// each is followed by kPieceSlack characters that may be read.
inline constexpr size_t kWholeLineLimit = 1024;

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

  // CR, LF and CR LF end a line; the data ends at the end of the file or at
  // the first Ctrl-Z. Past the end every piece is empty and complete. The
  // text stays valid until the next call.
  process::Status ReadLinePiece(LinePiece* piece);
  // The whole lines that follow in the buffer, up to `max` of them, without
  // their line ends: each one ended by CR, LF or CR LF and shorter than
  // kWholeLineLimit. Stops before a line that does not qualify (or whose
  // CR ends the buffer), which ReadLinePiece() then reads; returns how many.
  // The texts stay valid until the next call of either.
  size_t TakeWholeLines(std::string_view* lines, size_t max);
  process::Status Close() { return file_.Close(); }

  // The file opened, and its permission bits.
  const FileIdentity& Identity() const { return file_.identity(); }
  unsigned PermissionBits() const { return file_.permission_bits(); }

 private:
  std::string name_;
  InputFile file_;
  size_t buffer_size_;
  util::PageBuffer storage_;
  char* buffer_;  // storage_.data()
  size_t pos_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
  // The last line ended with CR: an LF next belongs to its line end.
  bool skip_lf_ = false;
};

}  // namespace files

#endif  // BAC2STK_FILES_TEXT_READER_H_
