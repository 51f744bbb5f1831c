// Code page 437 as the PC screen shows it, in Unicode: what a console that
// takes UTF-16 cells is given for each character.
#ifndef BAC2STK_SCREEN_CP437_UNICODE_H_
#define BAC2STK_SCREEN_CP437_UNICODE_H_

namespace screen {

// Every glyph of the code page lies in the Basic Multilingual Plane.
extern const char16_t kCp437ToUnicode[256];

}  // namespace screen

#endif  // BAC2STK_SCREEN_CP437_UNICODE_H_
