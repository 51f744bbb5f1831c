// A text file of CR LF lines that replaces its named file only when it
// closes cleanly.
// Every operation returns a status: 0, or the error number of the failure.
#ifndef BAC2STK_PLATFORM_TEXT_WRITER_H_
#define BAC2STK_PLATFORM_TEXT_WRITER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

inline constexpr size_t kWriteBufferSize = 128 * 1024;
// How far past End() the characters of a line put straight into the buffer
// may reach (see Tail()).
inline constexpr size_t kWriteSlack = 128;

class TextWriter {
 public:
  explicit TextWriter(size_t buffer_size = kWriteBufferSize);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void Bind(std::string_view name) { name_ = name; }
  // Starts a new file beside the named one. The named file itself changes
  // only when Close() succeeds; the new one is removed if the program ends
  // before that.
  int Create();
  // Writes to a descriptor that is already open; Close() closes it.
  void Attach(int fd) { fd_ = fd; }

  // The text and CR LF.
  int WriteLine(std::string_view text);

  // Lines may also be put straight into the buffer: from Tail() on, any
  // number of them as long as each starts at or before End() and none
  // reaches more than kWriteSlack past it; then Commit() the new tail, which
  // writes out a full buffer.
  char* Tail() { return buffer_ + used_; }
  char* End() { return buffer_ + buffer_size_; }
  int Commit(char* tail) {
    used_ = static_cast<size_t>(tail - buffer_);
    return used_ < buffer_size_ ? 0 : WriteFullBuffer();
  }
  // Writes out what is held, makes it durable, closes, and puts the new file
  // in place of the named one.
  int Close();

 private:
  struct Syncer;

  // Writes out what is held, and waits for the syncs begun in the
  // background.
  int Flush();
  // Writes out the first buffer_size_ characters and keeps the rest.
  int WriteFullBuffer();
  int WriteOut(size_t size);
  void RequestSync();
  // Waits for the background sync to end; the first failure it had.
  int StopSyncer();

  std::string name_;
  std::string target_;
  int fd_ = -1;
  bool replaces_ = false;
  size_t buffer_size_;
  std::unique_ptr<char[]> storage_;
  char* buffer_;  // in storage_, on a page boundary
  size_t used_ = 0;
  static constexpr size_t kWritebackStep = 8 << 20;
  // From here on what is written is also made durable as it goes, on a
  // thread of its own.
  static constexpr size_t kSyncInBackgroundAfter = 16 << 20;
  size_t written_ = 0;
  size_t synced_ = 0;
  std::unique_ptr<Syncer> syncer_;
};

}  // namespace platform

#endif  // BAC2STK_PLATFORM_TEXT_WRITER_H_
