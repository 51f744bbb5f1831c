// Writing a whole buffer to a descriptor, from the program or from a signal
// handler.
#ifndef BAC2STK_PLATFORM_WRITE_ALL_H_
#define BAC2STK_PLATFORM_WRITE_ALL_H_

#include <cstddef>

namespace platform {

// Writes until everything is written or the descriptor refuses more; what
// cannot be written is dropped. Async-signal-safe.
void WriteAll(int fd, const char* data, size_t size);

}  // namespace platform

#endif  // BAC2STK_PLATFORM_WRITE_ALL_H_
