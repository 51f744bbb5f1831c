// SPDX-License-Identifier: MIT
// The main sequence: the progress screen, the conversion, the final clear.
#ifndef BAC2STK_APP_MAIN_PROGRAM_H_
#define BAC2STK_APP_MAIN_PROGRAM_H_

#include "util/short_text.h"

namespace app {

// Writes the text centred on the cursor's row (as if the screen were 80
// columns wide), then a line end.
void WriteCentered(util::Text255 text);

// Runs bac2stk on main()'s arguments and ends the program.
[[noreturn]] void RunProgram(int argc, const char* const* argv);

}  // namespace app

#endif  // BAC2STK_APP_MAIN_PROGRAM_H_
