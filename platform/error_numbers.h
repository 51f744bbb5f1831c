// The error numbers of the failure report, from the system's error codes.
#ifndef BAC2STK_PLATFORM_ERROR_NUMBERS_H_
#define BAC2STK_PLATFORM_ERROR_NUMBERS_H_

namespace platform {

inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskFull = 101;

// Whether the failed call read the disk or wrote to it: an I/O error is a
// read fault or a write fault accordingly.
enum class IoSide { kRead, kWrite };

int ErrorNumberFor(int errno_value, IoSide side);

}  // namespace platform

#endif  // BAC2STK_PLATFORM_ERROR_NUMBERS_H_
