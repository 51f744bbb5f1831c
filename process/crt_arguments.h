// SPDX-License-Identifier: MIT
// A Windows command line split into arguments the way the C run time splits
// it for main(): blanks and tabs separate, quotation marks group, and
// backslashes escape a quotation mark only when they stand before one; and
// the command line that gives a child process its arguments back that way.
#ifndef BAC2STK_PROCESS_CRT_ARGUMENTS_H_
#define BAC2STK_PROCESS_CRT_ARGUMENTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace process {

// Splits `line` into its arguments; the first is the program's name, which
// takes no escapes.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

// Returns the line that SplitCommandLine splits into `arguments` again. The
// first is the program's name, quoted whole: a Windows name holds no quotation
// mark.
std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments);

}  // namespace process

#endif  // BAC2STK_PROCESS_CRT_ARGUMENTS_H_
