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

namespace platform {

inline constexpr size_t kWriteBufferSize = 128 * 1024;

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
  int Flush();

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
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  static constexpr size_t kWritebackStep = 8 << 20;
  size_t written_ = 0;
  size_t synced_ = 0;
};

}  // namespace platform

#endif  // BAC2STK_PLATFORM_TEXT_WRITER_H_
