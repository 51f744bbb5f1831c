// SPDX-License-Identifier: MIT
#include "util/char_block.h"

#if BAC2STK_AVX2_BLOCK
namespace util {

// Where the C library tells nothing, the compiler's check.
bool CpuHasAvx2() { return CompilerSeesAvx2(); }

}  // namespace util
#endif
