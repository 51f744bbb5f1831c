// Command-line arguments by position, as the shell passed them.
#ifndef BAC2STK_PROCESS_COMMAND_LINE_H_
#define BAC2STK_PROCESS_COMMAND_LINE_H_

#include <string_view>

namespace process {

void StartCommandLine(int argc, const char* const* argv);

// Argument `n`, counted from 1; an argument that is not there is empty.
std::string_view Argument(int n);

}  // namespace process

#endif  // BAC2STK_PROCESS_COMMAND_LINE_H_
