// SPDX-License-Identifier: MIT
// The line loop for a large history on worker threads: the main thread
// reads the .BAC in chunks cut just after a line end, the workers convert
// them from memory into memory, and the main thread writes what they give,
// in the order of the chunks. What the program promises holds as on one
// thread: the first Ctrl-Z ends the data, a failed read or write is
// reported at its own check, and a line longer than a chunk is converted
// whole.
#ifndef BAC2STK_APP_PARALLEL_CONVERSION_H_
#define BAC2STK_APP_PARALLEL_CONVERSION_H_

#include <cstddef>
#include <cstdint>

#include "files/text_reader.h"
#include "files/text_writer.h"

namespace app {

// From this size of history on, the workers pay for their start: measured,
// they cost 5 % at 4 MB and gain 5 % at 8 MB. The new file is given its
// room first from here on too.
inline constexpr uint64_t kParallelFrom = 6 << 20;
// The bytes read into each chunk.
inline constexpr size_t kChunkSize = 128 * 1024;

// How many workers this process would use; 0 where one thread is best (on
// one processor, where a worker would only take turns with the main one).
int WorkersToUse();

// Converts every line of `bac` into `stk`, as ConvertLines() does, with
// `workers` threads beside the main one. Returns false, having read
// nothing, where not one worker could be started or the chunks' memory
// could not be had.
// REQUIRES: nothing was read from `bac` yet; workers >= 1.
bool ConvertLinesInParallel(files::TextReader& bac, files::TextWriter& stk,
                            int workers, size_t chunk_size = kChunkSize);

}  // namespace app

#endif  // BAC2STK_APP_PARALLEL_CONVERSION_H_
