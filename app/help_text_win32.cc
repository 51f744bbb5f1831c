// SPDX-License-Identifier: MIT
#include "app/help_text.h"

namespace app {

const char kStatusListPlace[] =
    "README.txt\n(in the zip with bac2stk.exe) lists them.";

}  // namespace app
