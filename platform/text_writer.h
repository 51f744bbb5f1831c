// A text file of CR LF lines that replaces its named file only when it
// closes cleanly.
// Every operation returns a status: 0, or the error number of the failure.
#ifndef BAC2STK_PLATFORM_TEXT_WRITER_H_
#define BAC2STK_PLATFORM_TEXT_WRITER_H_

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/page_buffer.h"

namespace platform {

inline constexpr size_t kWriteBufferSize = 128 * 1024;
// What WriteLine() puts after each line.
inline constexpr char kLineEnd[] = "\r\n";
// How far past End() the characters of a line put straight into the buffer
// may reach (see Tail()).
inline constexpr size_t kWriteSlack = 128;

// The file that is replaced is the one a plain open() of the name reaches,
// links followed as the kernel follows them; the new file is made in that
// file's folder. A link, FIFO, device or file in a sticky, world-writable
// folder that belongs to neither the runner nor the folder's owner is
// refused. A FIFO or device is written in place.
//
// One writer at a time per process may have a named new file pending: a
// signal handler must be able to remove it, so its name lives in a global.
class TextWriter {
 public:
  explicit TextWriter(size_t buffer_size = kWriteBufferSize);
  // A new file that was never put in place is removed.
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void Bind(std::string_view name) { name_ = name; }
  // Finds the file the name reaches and starts the new file beside it. The
  // named file itself changes only when Close() succeeds.
  int Create();
  // Writes to a descriptor that is already open; Close() closes it.
  void Attach(int fd);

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
  // Writes out what is held and makes it durable; a new file is then put in
  // place of the named one and the folder is synced.
  int Close();

 private:
  enum class Kind {
    kAttached,  // a descriptor handed in
    kInPlace,   // an existing FIFO or device, written as it is
    kUnnamed,   // a new file with no name until it is complete
    kNamed,     // a new file under a hidden temporary name
    kDone,      // closed; nothing left to remove
  };

  int FindTarget();
  int OpenFolder(int base_fd, const char* path);
  int OpenInPlace(int entry_folder_fd, const std::string& entry_name);
  int MakeNewFile();
  int KeepOwnerAndMode();
  int NameNewFile();
  int PutInPlace();
  int SyncFolder(int file_fd);
  void Discard();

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
  int fd_ = -1;
  Kind kind_ = Kind::kAttached;
  // The folder of the file that is replaced, and its name there.
  int folder_fd_ = -1;
  bool folder_readable_ = false;
  struct stat folder_stat_ = {};
  std::string leaf_;
  bool target_exists_ = false;
  struct stat target_stat_ = {};

  size_t buffer_size_;
  PageBuffer storage_;
  char* buffer_;  // storage_.data()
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
