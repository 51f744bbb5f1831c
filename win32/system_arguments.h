// The program's arguments from the command line that Windows keeps for the
// process (UTF-16), split as the C run time splits it, in UTF-8.
#ifndef BAC2STK_WIN32_SYSTEM_ARGUMENTS_H_
#define BAC2STK_WIN32_SYSTEM_ARGUMENTS_H_

#include <string>
#include <vector>

namespace process {

// The first is the program's name.
std::vector<std::string> SystemArguments();

}  // namespace process

#endif  // BAC2STK_WIN32_SYSTEM_ARGUMENTS_H_
