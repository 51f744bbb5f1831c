// The text console: a screen model drawn on the controlling terminal, and
// Ctrl-C (SIGINT) as the PC's Ctrl-Break.
#ifndef BAC2STK_PLATFORM_CONSOLE_H_
#define BAC2STK_PLATFORM_CONSOLE_H_

#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace platform {

// Finds the terminal and its size, and catches Ctrl-C. Draws nothing.
void StartConsole();

void ClearScreen();
// 1-based; outside the screen the call does nothing.
void MoveCursor(uint8_t column, uint8_t row);
uint8_t CursorRow();
void SetTextColor(uint8_t colour);
void SetBackColor(uint8_t colour);

// Writes the text and a line end at the cursor, shows the result, then acts
// on a pending Ctrl-C ("^C", a line end, status 255). Writing to the console
// cannot fail: the status is always 0.
int WriteLine(std::string_view text);

const Screen& ConsoleScreen();

}  // namespace platform

#endif  // BAC2STK_PLATFORM_CONSOLE_H_
