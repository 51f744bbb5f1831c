// SPDX-License-Identifier: MIT
// The screen as plain text, for a log where no terminal shows it.
#ifndef BAC2STK_SCREEN_PLAIN_TEXT_H_
#define BAC2STK_SCREEN_PLAIN_TEXT_H_

#include <string>

#include "screen/screen.h"

namespace screen {

// Returns the screen as lines of UTF-8 text: the rows from the first that is
// not blank to the last that is not, without trailing blanks, each ended by LF.
std::string PlainText(const Screen& screen);

}  // namespace screen

#endif  // BAC2STK_SCREEN_PLAIN_TEXT_H_
