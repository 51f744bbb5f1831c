/*
 * Reads a text file through one buffer and hands out its lines as pieces that point into that
 * buffer, so a piece must be used or copied before the next read refills it. Opening resolves the
 * name and refuses folders; reading refills the buffer once it is used up, then cuts at CR, LF or
 * Ctrl-Z. Two flags last between calls: one drops the LF of a CR LF pair even when a refill
 * separates them, the other stops further reads after the end of data.
 */
#include "platform/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/error_numbers.h"
#include "platform/file_calls.h"
#include "platform/file_names.h"

namespace platform {
namespace {

constexpr char kCtrlZ = 0x1A;

bool IsLineStop(char c) { return c == '\r' || c == '\n' || c == kCtrlZ; }

// The first CR, LF or Ctrl-Z in [p, limit). All three are below a blank, so
// eight characters at a time are passed over while none of them is.
const char* FindLineStop(const char* p, const char* limit) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  while (p != limit) {
    if (limit - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      // A byte below 0x20 underflows and sets its high bit: 0x0D gives 0xED, while 0x41 gives
      // 0x21. Masking with ~word leaves out bytes from 0x80 up. A tab also ends the skip, and the
      // loop below passes over it.
      if (((word - kOnes * 0x20) & ~word & kHighBits) == 0) {
        p += 8;
        continue;
      }
    }
    for (const char* end = std::min(p + 8, limit); p != end; ++p) {
      if (IsLineStop(*p)) return p;
    }
  }
  return limit;
}

}  // namespace

// A size of zero becomes one, since a read of zero bytes returns 0 and would pass for the end of
// the file.
TextReader::TextReader(size_t buffer_size)
    : buffer_size_(std::max<size_t>(buffer_size, 1)),
      buffer_(new char[buffer_size_ + kPieceSlack]) {}

TextReader::~TextReader() = default;

int TextReader::Open() {
  std::string path;
  int search_error = 0;
  switch (ResolveName(name_, &path, &search_error)) {
    case NameState::kPathMissing:
      return kPathNotFound;
    case NameState::kLeafMissing:
      return kFileNotFound;
    case NameState::kSearchFailed:
      return ErrorNumberFor(search_error, IoSide::kRead);
    case NameState::kFound:
    case NameState::kUnknown:
      break;
  }
  const int fd = OpenRetrying(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorNumberFor(errno, IoSide::kRead);
  struct stat st;
  // Opening a folder read-only succeeds, so it has to be refused here, before fd_ takes the
  // descriptor.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  fd_ = fd;
  return 0;
}

int TextReader::ReadLinePiece(LinePiece* piece) {
  for (;;) {
    if (pos_ == end_) {
      if (at_end_) {
        *piece = {{}, true, true};
        return 0;
      }
      ssize_t n;
      do {
        n = ActiveFileCalls().read(fd_, buffer_.get(), buffer_size_);
      } while (n < 0 && errno == EINTR);
      if (n < 0) return ErrorNumberFor(errno, IoSide::kRead);
      pos_ = 0;
      end_ = static_cast<size_t>(n);
      // The slack past the data holds known values, though none that count.
      std::memset(buffer_.get() + end_, 0, kPieceSlack);
      if (n == 0) at_end_ = true;
      continue;
    }
    if (skip_lf_) {
      skip_lf_ = false;
      if (buffer_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    break;
  }
  const char* const start = buffer_.get() + pos_;
  const char* const limit = buffer_.get() + end_;
  const char* const p = FindLineStop(start, limit);
  piece->text = std::string_view(start, static_cast<size_t>(p - start));
  // The line may go on after a refill. A file ending in "ab" without a line end gives "ab" as
  // incomplete, then an empty piece that completes it.
  if (p == limit) {
    pos_ = end_;
    piece->line_complete = false;
    piece->end_of_data = false;
  } else if (*p == kCtrlZ) {
    at_end_ = true;
    pos_ = end_;
    piece->line_complete = true;
    piece->end_of_data = true;
  } else {
    skip_lf_ = *p == '\r';
    pos_ = static_cast<size_t>(p + 1 - buffer_.get());
    piece->line_complete = true;
    piece->end_of_data = false;
  }
  return 0;
}

int TextReader::Close() {
  const int fd = fd_;
  fd_ = -1;
  if (ActiveFileCalls().close(fd) != 0 && errno != EINTR) {
    return ErrorNumberFor(errno, IoSide::kRead);
  }
  return 0;
}

}  // namespace platform
