// SPDX-License-Identifier: MIT
// A buffer that starts on a page boundary: the kernel copies into and out of
// such a buffer several times faster than into one a few bytes off.
#ifndef BAC2STK_UTIL_PAGE_BUFFER_H_
#define BAC2STK_UTIL_PAGE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace util {

class PageBuffer {
 public:
  explicit PageBuffer(size_t size)
      : storage_(new char[size + kPageSize]),
        data_(storage_.get() +
              (kPageSize -
               reinterpret_cast<uintptr_t>(storage_.get()) % kPageSize) %
                  kPageSize) {}

  char* data() const { return data_; }

 private:
  static constexpr size_t kPageSize = 4096;

  std::unique_ptr<char[]> storage_;
  char* data_;
};

}  // namespace util

#endif  // BAC2STK_UTIL_PAGE_BUFFER_H_
