// Plain text on file descriptor 1, for the answers to --help and --version.
#ifndef BAC2STK_PLATFORM_STANDARD_OUTPUT_H_
#define BAC2STK_PLATFORM_STANDARD_OUTPUT_H_

#include <string_view>

namespace platform {

// Writes all of `text`; returns 0, or the error number of the failed write.
int WriteStandardOutput(std::string_view text);

}  // namespace platform

#endif  // BAC2STK_PLATFORM_STANDARD_OUTPUT_H_
