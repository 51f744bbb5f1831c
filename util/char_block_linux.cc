// SPDX-License-Identifier: MIT
#include <features.h>

#include "util/char_block.h"

#if BAC2STK_AVX2_BLOCK
// The header is written in C (_Bool), which clang's C++ does not take.
#if defined(__GLIBC__) && !defined(__clang__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#include <sys/platform/x86.h>
#endif

namespace util {

// The C library asked the processor at load. The compiler's own check would
// link a constructor that asks it again on every run, before main, where
// each question traps to a hypervisor.
bool CpuHasAvx2() {
#ifdef CPU_FEATURE_ACTIVE
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) &&
         CPU_FEATURE_ACTIVE(BMI2);
#else
  return CompilerSeesAvx2();
#endif
}

}  // namespace util
#endif
