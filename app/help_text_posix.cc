// SPDX-License-Identifier: MIT
#include "app/help_text.h"

namespace app {

const char kStatusListPlace[] = "man bac2stk\nlists them.";

}  // namespace app
