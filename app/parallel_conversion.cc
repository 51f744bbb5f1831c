// SPDX-License-Identifier: MIT
#include "app/parallel_conversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/line_conversion.h"
#include "app/status_check.h"
#include "files/processors.h"
#include "format/line_ends.h"
#include "format/line_format.h"
#include "format/line_scan.h"
#include "process/program_end.h"
#include "process/worker_thread.h"
#include "util/ordered_ring.h"

namespace app {
namespace {

// Room in front of each chunk's read area for the line the chunk before
// ended in; the reads themselves start on a page. A longer line goes the
// main thread's way. The .STK lines go over the chunk's own .BAC lines,
// from its start, so the room also keeps them behind.
constexpr size_t kCarryRoom = 4096;
constexpr int kMaxWorkers = 4;
// Two workers keep up with the disk on most machines; more start only where
// the main thread finds its next chunk not yet converted.
constexpr int kFirstWorkers = 2;

// A chunk's memory, from malloc rather than new: the new-handler ends the
// run where memory runs out, and a chunk that cannot be had only means the
// main thread converts alone. It starts on a page, as the kernel copies
// fastest into such a buffer.
class ChunkMemory {
 public:
  ChunkMemory() = default;
  ~ChunkMemory() { std::free(storage_); }
  ChunkMemory(const ChunkMemory&) = delete;
  ChunkMemory& operator=(const ChunkMemory&) = delete;

  bool Allocate(size_t size) {
    storage_ = static_cast<char*>(std::malloc(size + kPageSize));
    if (storage_ == nullptr) return false;
    const auto address = reinterpret_cast<uintptr_t>(storage_);
    data_ = storage_ + (kPageSize - address % kPageSize) % kPageSize;
    return true;
  }
  char* data() const { return data_; }

 private:
  static constexpr size_t kPageSize = 4096;
  char* storage_ = nullptr;
  char* data_ = nullptr;
};

// One chunk of the .BAC and what it converts to. The main thread fills it
// and, once a worker has converted it, writes it; the ring passes it
// between them.
struct Chunk {
  ChunkMemory in;
  // The lines to convert: [begin, end) ends where a line ends, or where the
  // data does.
  const char* begin = nullptr;
  const char* end = nullptr;
  // A line longer than a chunk that ended here, converted by the main
  // thread: it is written before the chunk's own lines.
  StkLine line_before;
  bool has_line_before = false;
  bool line_before_ends_data = false;
  // A read that failed where this chunk's data would have started.
  process::Status read_status;
  ChunkResult result{};
};

// The .BAC cut into chunks of whole lines as it is read: the line a chunk
// ends in goes in front of the next, and one longer than the room there is
// converted here, in pieces, to be written before the next chunk's lines.
class ChunkLines {
 public:
  explicit ChunkLines(size_t carry_room) : carry_room_(carry_room) {}

  // Returns where the chunk whose reads go to `area` begins: the line the
  // chunk before ended in, copied in front of `area`.
  const char* PutCarry(char* area) {
    char* const begin = area - carry_size_;
    if (carry_size_ != 0) std::memcpy(begin, carry_, carry_size_);
    carry_size_ = 0;
    return begin;
  }
  // Sets the lines of `chunk`, read into [begin, end) (`data_end`: the file
  // ended), and the long line that ended in it; `*more` where the data goes
  // on. Returns false where all of it went into a long line, and the chunk
  // is read again.
  bool Cut(const char* begin, const char* end, bool data_end, Chunk* chunk,
           bool* more);

 private:
  const size_t carry_room_;
  const char* carry_ = nullptr;  // the start of a line the chunk before ends in
  size_t carry_size_ = 0;
  LineConverter long_line_;  // a line longer than a chunk, in pieces
  bool in_long_line_ = false;
  format::CrCarry cr_;  // the chunk before ended with a CR
};

bool ChunkLines::Cut(const char* begin, const char* end, bool data_end,
                     Chunk* chunk, bool* more) {
  begin = cr_.Settle(begin, end);
  if (in_long_line_) {
    const char* const stop = format::FindLineStop(begin, end);
    long_line_.Feed(std::string_view(begin, size_t(stop - begin)));
    if (stop == end && !data_end) return false;  // all of it in the line
    in_long_line_ = false;
    chunk->has_line_before = long_line_.ShouldWrite();
    if (chunk->has_line_before) chunk->line_before = long_line_.Output();
    if (stop < end && format::EndsData(*stop)) {
      chunk->line_before_ends_data = true;
      begin = end;
    } else if (stop < end) {
      bool cr_at_end;
      begin = format::PastLineEnd(stop, end, &cr_at_end);
      cr_.Set(cr_at_end);
    }
  }
  const char* cut = end;
  *more = !data_end && !chunk->line_before_ends_data;
  if (*more) {
    bool cr_at_end;
    cut = format::LastLineCut(begin, end, &cr_at_end);
    if (cr_at_end) cr_.Set(true);
    const auto rest = static_cast<size_t>(end - cut);
    if (format::HoldsDataEnd(cut, end)) {
      // The data ends in this chunk, where its worker finds the Ctrl-Z.
      cut = end;
      *more = false;
    } else if (rest > carry_room_ - kInPlaceGap) {
      long_line_.Begin();
      long_line_.Feed(std::string_view(cut, rest));
      in_long_line_ = true;
    } else {
      carry_ = cut;
      carry_size_ = rest;
    }
  }
  chunk->begin = begin;
  chunk->end = cut;
  return true;
}

class Pipeline;
Pipeline* g_running = nullptr;

class Pipeline {
 public:
  // REQUIRES: workers >= 1.
  Pipeline(files::TextReader& bac, files::TextWriter& stk, int workers,
           size_t chunk_size)
      : bac_(bac),
        stk_(stk),
        chunk_size_(chunk_size),
        carry_room_(std::max<size_t>(std::min(kCarryRoom, chunk_size),
                                     2 * kInPlaceGap)),
        allowed_(std::min(workers, kMaxWorkers)),
        ring_(static_cast<size_t>(allowed_) + 2, Convert, this),
        lines_(carry_room_) {}
  ~Pipeline() { Stop(); }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // How many started; up to the `workers` given may run in the end.
  int Start();
  // The whole loop; returns when the data has ended and all is written.
  void Run();
  // Stops the workers; each finishes the chunk it converts.
  void Stop();

 private:
  static void Convert(void* self, size_t slot) {
    Chunk& chunk = static_cast<Pipeline*>(self)->chunks_[slot];
    chunk.result =
        ConvertChunk(chunk.begin, chunk.end, true, chunk.in.data(), nullptr);
  }
  // One more worker, where the workers fall behind and more are allowed.
  void AddWorker();
  // Reads the next chunk and hands it to the workers; false once there is
  // nothing more to read.
  bool Fill(Chunk& chunk);
  // Writes the oldest chunk once it is converted; false where the data
  // ended in it. The chunks after which nothing more is read go through the
  // writer's buffer, as on one thread, so that the last bytes are written
  // when the file is closed.
  bool WriteOldest(bool last_reads);

  files::TextReader& bac_;
  files::TextWriter& stk_;
  const size_t chunk_size_;
  const size_t carry_room_;
  Chunk chunks_[kMaxWorkers + 2];  // the ring's slots, in file order
  process::WorkerThread threads_[kMaxWorkers];
  int started_ = 0;
  int allowed_;
  util::OrderedRing ring_;
  // The main thread's own, from one chunk to the next.
  ChunkLines lines_;
};

void StopRunning() {
  if (g_running != nullptr) g_running->Stop();
}

int Pipeline::Start() {
  for (int i = 0; i < allowed_ + 2; ++i) {
    if (!chunks_[i].in.Allocate(carry_room_ + chunk_size_ + util::kBlockSize)) {
      return 0;  // before any thread starts
    }
  }
  while (started_ < std::min(allowed_, kFirstWorkers) &&
         threads_[started_].Start(util::OrderedRing::RunWorker, &ring_)) {
    ++started_;
  }
  if (started_ > 0) {
    g_running = this;
    static bool added = false;
    if (!added) process::AddStopStep(StopRunning);
    added = true;
  }
  return started_;
}

void Pipeline::Stop() {
  ring_.Stop();
  for (int i = 0; i < started_; ++i) threads_[i].Join();
  started_ = 0;
  if (g_running == this) g_running = nullptr;
}

void Pipeline::AddWorker() {
  if (started_ >= allowed_) return;
  if (threads_[started_].Start(util::OrderedRing::RunWorker, &ring_)) {
    ++started_;
  } else {
    allowed_ = started_;  // at a process limit
  }
}

bool Pipeline::Fill(Chunk& chunk) {
  chunk.has_line_before = false;
  chunk.line_before_ends_data = false;
  char* const area = chunk.in.data() + carry_room_;
  for (;;) {
    // The carry lies in the chunk before, which its worker only reads.
    const char* const begin = lines_.PutCarry(area);
    size_t got = 0;
    chunk.read_status = bac_.ReadInto(area, chunk_size_, &got);
    char* const end = area + got;
    if (!chunk.read_status.ok()) {
      chunk.begin = chunk.end = begin;
      ring_.Publish();
      return false;
    }
    // The slack past the data holds known values, though none that count.
    std::memset(end, 0, util::kBlockSize);
    bool more = false;
    if (!lines_.Cut(begin, end, got == 0, &chunk, &more)) continue;
    ring_.Publish();
    return more;
  }
}

bool Pipeline::WriteOldest(bool last_reads) {
  if (!ring_.OldestDone()) AddWorker();
  Chunk& chunk = chunks_[ring_.TakeBackOldest()];
  CheckStatus(chunk.read_status, Check::kReadLine, bac_.name());
  if (chunk.has_line_before) {
    CheckStatus(stk_.AddLine(chunk.line_before.View()), Check::kWriteLine,
                stk_.name());
  }
  if (chunk.line_before_ends_data) return false;
  ChunkResult done = chunk.result;
  for (;;) {
    const auto size = static_cast<size_t>(done.out - chunk.in.data());
    const bool hold = last_reads || done.data_ended;
    CheckStatus(hold ? stk_.Append(chunk.in.data(), size)
                     : stk_.Write(chunk.in.data(), size),
                Check::kWriteLine, stk_.name());
    if (done.data_ended || done.in == chunk.end) return !done.data_ended;
    // Lines whose .STK form is longer than they are caught up with the
    // input: the rest here, again from the start.
    done = ConvertChunk(done.in, chunk.end, true, chunk.in.data(), nullptr);
  }
}

void Pipeline::Run() {
  for (bool more = true; more;) {
    if (ring_.Full()) {
      if (!WriteOldest(false)) return;
      continue;
    }
    more = Fill(chunks_[ring_.NextToFill()]);
  }
  while (!ring_.Empty()) {
    if (!WriteOldest(true)) return;
  }
}

}  // namespace

int WorkersToUse() {
  const int processors = files::UsableProcessors();
  if (processors < 2) return 0;
  return std::clamp(processors - 1, 2, kMaxWorkers);
}

bool ConvertLinesInParallel(files::TextReader& bac, files::TextWriter& stk,
                            int workers, size_t chunk_size) {
  Pipeline pipeline(bac, stk, workers, chunk_size);
  if (pipeline.Start() == 0) return false;
  pipeline.Run();
  return true;
}

}  // namespace app
