// SPDX-License-Identifier: MIT
// Command-line arguments by position: on POSIX as the shell passed them, on
// Windows from the command line the process was given (UTF-16), split as
// the C run time splits it, in UTF-8.
#ifndef BAC2STK_PROCESS_COMMAND_LINE_H_
#define BAC2STK_PROCESS_COMMAND_LINE_H_

#include <string>
#include <string_view>

namespace process {

// Keeps main()'s own arguments for the calls below; Windows reads its
// command line instead.
void StartCommandLine(int argc, const char* const* argv);

// Returns how many arguments there are, the program's name not counted.
// REQUIRES: StartCommandLine() ran (for Argument() too).
int ArgumentCount();
// Returns argument `n`, counted from 1; empty where there is none.
std::string_view Argument(int n);

// Returns the characters of an argument's bytes, read in the charset the
// command line comes in: the locale's on POSIX, UTF-8 on Windows. A byte that
// starts no character is U+FFFD; the bytes themselves stay what opens the
// files.
std::u32string ArgumentCharacters(std::string_view text);

// Takes the locale's character set from the environment, on the first call
// alone: only what decodes or shows characters needs it, and a run that does
// neither (no terminal, no usage report) never reads the locale's files.
// Windows has nothing to take.
void UseLocaleCharset();

}  // namespace process

#endif  // BAC2STK_PROCESS_COMMAND_LINE_H_
