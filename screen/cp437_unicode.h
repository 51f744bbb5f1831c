// SPDX-License-Identifier: MIT
// Code page 437 as the PC screen shows it, in Unicode: what a console that
// takes UTF-16 cells is given for each character, and the way back. The one
// table of the code page: a fixed fact, like the line format's.
#ifndef BAC2STK_SCREEN_CP437_UNICODE_H_
#define BAC2STK_SCREEN_CP437_UNICODE_H_

namespace screen {

// Every glyph of the code page lies in the Basic Multilingual Plane.
extern const char16_t kCp437ToUnicode[256];

// Returns the code page 437 character for the Unicode code point, the screen
// symbols of the control codes included; '?' where the code page has none.
// The control codes themselves stay what they are.
unsigned char Cp437For(char32_t code_point);

}  // namespace screen

#endif  // BAC2STK_SCREEN_CP437_UNICODE_H_
