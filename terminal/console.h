// SPDX-License-Identifier: MIT
// The text console: a screen model shown on the terminal, and Ctrl-C as the
// PC's Ctrl-Break.
#ifndef BAC2STK_TERMINAL_CONSOLE_H_
#define BAC2STK_TERMINAL_CONSOLE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "process/status.h"
#include "screen/screen.h"

namespace terminal {

// Finds the terminal and its size, and catches Ctrl-C. Draws nothing. At the
// end of the program the console acts on a pending break, gives the terminal
// back, and writes the screen's text to standard error where no terminal
// showed it.
void StartConsole();

void ClearScreen();
// 1-based; outside the screen the call does nothing.
void MoveCursor(uint8_t column, uint8_t row);
uint8_t CursorRow();
void SetTextColor(uint8_t colour);
void SetBackColor(uint8_t colour);

// Writes the text and a line end at the cursor, shows the result, then acts
// on a pending Ctrl-C ("^C", a line end, status 255). Writing to the console
// cannot fail: the status is always ok.
process::Status WriteConsoleLine(std::string_view text);

// Returns the screen model the console shows.
const screen::Screen& ConsoleScreen();

// Returns a text in the locale's charset (an argument, say) as the screen
// shows it: each character in code page 437 where it has it, else "?", as is
// a byte that is no character of the charset. The text itself, as used to
// open files, stays as it is.
std::string ScreenText(std::string_view text);

}  // namespace terminal

#endif  // BAC2STK_TERMINAL_CONSOLE_H_
