// SPDX-License-Identifier: MIT
#include "files/text_writer.h"

#include <algorithm>
#include <cstring>

namespace files {

TextWriter::TextWriter(size_t buffer_size)
    : buffer_size_(std::max(buffer_size, kWriteSlack)),
      storage_(buffer_size_ + kWriteSlack),
      buffer_(storage_.data()) {}

process::Status TextWriter::AddLine(std::string_view text) {
  // A long text in pieces of what the buffer has room for; a short one with
  // its CR LF may reach into the room past the end.
  while (text.size() + 2 > kWriteSlack) {
    const size_t n = std::min(buffer_size_ - used_, text.size());
    std::memcpy(buffer_ + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
    if (used_ == buffer_size_) {
      if (process::Status s = WriteFullBuffer(); !s.ok()) return s;
    }
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
  std::memcpy(buffer_ + used_, kLineEnd, 2);
  used_ += 2;
  return used_ < buffer_size_ ? process::kOk : WriteFullBuffer();
}

process::Status TextWriter::WriteFullBuffer() {
  if (process::Status s = file_.Write(buffer_, buffer_size_); !s.ok()) return s;
  used_ -= buffer_size_;
  std::memmove(buffer_, buffer_ + buffer_size_, used_);
  return process::kOk;
}

process::Status TextWriter::Close() {
  if (process::Status s = file_.Write(buffer_, used_); !s.ok()) return s;
  used_ = 0;
  return file_.Close();
}

}  // namespace files
