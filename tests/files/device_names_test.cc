// SPDX-License-Identifier: MIT
#include "files/device_names.h"

#include <gtest/gtest.h>

namespace files {
namespace {

// Checks that a name is reserved when the part before its first dot, less closing spaces, is a
// device name in any letter case.
TEST(IsReservedDeviceName, DeviceNamesInAnyCaseWithOrWithoutExtension) {
  for (const char* name :
       {"CON",          "con",      "PRN",     "AUX",        "Nul",
        "COM1",         "com9",     "LPT1",    "lpt9",       "COM0",
        "LPT0",         "CON.BAC",  "nul.stk", "AUX.tar.gz", "COM1.",
        "NUL  ",        "CON .BAC", "CONIN$",  "conout$.x",  "COM\u00B9",
        "LPT\u00B3.STK"}) {
    EXPECT_TRUE(IsReservedDeviceName(name)) << name;
  }
}

// Near misses: COM and LPT need exactly one digit, a leading space or dot makes another name, and
// an extension does not count.
TEST(IsReservedDeviceName, OtherNamesAreFiles) {
  for (const char* name : {"", "IBM", "CONS", "CO", "NULL.BAC", "COM", "COM10",
                           "LPT", "LPTX", "COMA.BAC", "xCON", "ACON.STK",
                           " CON", "COM\u00B4", ".CON", "IBM.CON"}) {
    EXPECT_FALSE(IsReservedDeviceName(name)) << name;
  }
}

}  // namespace
}  // namespace files
